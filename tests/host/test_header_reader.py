"""The one reader of LZH headers, through the checker's list and test, held
to the peers: archives of header levels 0, 1 and 2 written by jlha are
listed and tested sound as 7-Zip and lhasa test them, with the names and
times those give; and every byte of their headers, damaged in turn,
makes no file that `T` calls sound where 7-Zip rejects it, nor one that it
calls damaged where both 7-Zip and lhasa take it whole.

Set SFX_TRUST_REPORT to a file name to get the mutants' figures."""
import json
import re
import unittest

from tests.support import lzh
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.peers import lhasa_unpack
from tests.support.tools import tool
from tests.support.trust import report

FILES = {"README.TXT": b"hello world\r\n" * 50, "PROG.EXE": bytes((i * 7919) % 251 for i in range(3000))}


def jlha_archive(level):
    """An archive of FILES with headers of `level`, as jlha writes it."""
    with Folder(FILES) as folder:
        code, out, err = run(tool("jlha"), [f"a{level}", "A.LZH", *FILES], folder.path,
                             timeout=120)
        assert code == 0, out + err
        return (folder.path / "A.LZH").read_bytes()


def seven_zip_accepts(folder, archive):
    """7-Zip opens the archive, tests every member and warns of nothing (with
    -tlzh it would step over a broken first header to the next one, with a
    warning and exit code 0: that is a rejection too)."""
    path = folder / "T.LZH"
    path.write_bytes(archive)
    code, out, _ = run(tool("7z"), ["t", str(path)], folder, timeout=60)
    path.unlink()
    return code == 0 and b"Everything is Ok" in out and b"Warning" not in out


def lhasa_lists(folder, archive):
    """How many members lhasa lists (it lists none past a header whose own
    check fails, and exits 0 all the same)."""
    path = folder / "T.LZH"
    path.write_bytes(archive)
    _, out, _ = run(tool("lhasa"), ["l", str(path)], folder, timeout=60)
    path.unlink()
    found = re.search(rb"Total\s+(\d+) files?", out)
    return int(found.group(1)) if found else 0


def header_spans(archive):
    """(start, length) of each header of the chain, by its own sizes (the
    packed size of level 1 counts its extended headers)."""
    spans, at = [], 0
    while at < len(archive) and archive[at] != 0:
        level = archive[at + 20]
        length = (int.from_bytes(archive[at:at + 2], "little") if level == 2
                  else 2 + archive[at])
        packed = int.from_bytes(archive[at + 7:at + 11], "little")
        spans.append((at, length))
        at += length + packed if level != 1 else 2 + archive[at] + packed
    return spans


def records(folder):
    code, out, err = run(HOST_BIN / "sfxprobe", ["*.COM", "/TJ"], folder, timeout=300)
    assert code in (0, 1), out + err
    return {r["file"]: r for r in map(json.loads, out.splitlines()) if "file" in r}


class HeaderLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        host_program("sfxprobe")
        cls.archives = {level: jlha_archive(level) for level in (0, 1, 2)}

    def test_each_level_is_read_as_the_peers_read_it(self):
        stub = lzh.sfx_stub()
        with Folder({f"L{level}.COM": stub + arc for level, arc in self.archives.items()}) as f:
            got = records(f.path)
            for level, archive in self.archives.items():
                with self.subTest(level=level):
                    self.assertTrue(seven_zip_accepts(f.path, archive))
                    unpacked = lhasa_unpack(self, f.path / f"L{level}.COM")
                    self.assertEqual(sorted(unpacked), sorted(n.lower() for n in FILES))
                    record = got[f"L{level}.COM"]
                    self.assertIsNone(record["damage"])
                    self.assertEqual([(m["name"], m["size"], m["sound"]) for m in
                                      record["members"]],
                                     [(n, len(d), True) for n, d in FILES.items()])
                    # Every level carries the same moment (a Unix time or DOS's).
                    self.assertEqual(len({m["time"] for m in record["members"]}), 1)
            times = {got[f"L{level}.COM"]["members"][0]["time"] for level in self.archives}
            self.assertEqual(len(times), 1, times)

    def test_no_header_fault_7zip_rejects_passes_the_test(self):
        stub = lzh.sfx_stub()
        failures, figures = [], {}
        for level, archive in self.archives.items():
            mutants = {}
            for start, length in header_spans(archive):
                for at in range(start, start + length):
                    for flip in (0x01, 0x80):
                        mutant = bytearray(archive)
                        mutant[at] ^= flip
                        mutants[f"M{at:04d}{flip:02X}.COM"] = bytes(mutant)
            with Folder({name: stub + m for name, m in mutants.items()}) as folder:
                got = records(folder.path)
                rejected = sound_anyway = stricter = 0
                for name, mutant in mutants.items():
                    if seven_zip_accepts(folder.path, mutant):
                        record = got.get(name)
                        if record is not None and record.get("damage") is not None:
                            # Stricter than 7-Zip (a level-2 header CRC it does
                            # not check): lhasa must be as strict.
                            stricter += 1
                            if lhasa_lists(folder.path, mutant) == len(FILES):
                                failures.append(f"level {level}, {name}: T calls it damaged, "
                                                f"7-Zip and lhasa take it")
                        continue
                    rejected += 1
                    record = got.get(name)
                    # Where the archive test no longer finds it, nothing is tested.
                    if record is None or record.get("verdict") == "not-sfx":
                        continue
                    if record["damage"] is None:
                        sound_anyway += 1
                        failures.append(f"level {level}, {name}: 7-Zip rejects it, T calls "
                                        f"it sound")
                figures[level] = (len(mutants), rejected, sound_anyway, stricter)
        report("== header mutants (level: mutants, rejected by 7-Zip, of those sound to T, "
               f"accepted by 7-Zip but damaged to T): {figures}")
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()


class UndoAgreesWithTheTest(unittest.TestCase):
    def test_every_header_byte_damaged(self):
        """Every byte of a packed result's two headers flipped in turn: where
        `T` calls the file damaged, `/U` refuses it and leaves it; where `/U`
        gives the program back, `T` called it sound."""
        for name in ("sfxwrap", "sfxprobe", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        program = bytes((i * 31 + i // 7) % 256 for i in range(4000))
        with Folder({"PROG.COM": program}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path,
                               {"PATH": f"{HOST_BIN}:/usr/bin:/bin"})
            self.assertEqual(code, 0, out)
            packed = (folder.path / "PROG.COM").read_bytes()
        archive = packed[1290:]
        failures, agreed = [], 0
        for start, length in header_spans(archive):
            for at in range(start, start + length):
                mutant = bytearray(packed)
                mutant[1290 + at] ^= 0x01
                with Folder({"PROG.COM": bytes(mutant)}) as folder:
                    damaged = records(folder.path)["PROG.COM"].get("damage") is not None
                    code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path,
                                       {"PATH": f"{HOST_BIN}:/usr/bin:/bin"})
                    restored = code == 0 and folder.files().get("PROG.COM") == program
                    if damaged and code == 0:
                        failures.append(f"byte {at}: T calls it damaged, /U restores it")
                    if restored and damaged:
                        failures.append(f"byte {at}: /U restores what T calls damaged")
                    if not damaged and code != 0 and b"damaged" in out:
                        failures.append(f"byte {at}: /U calls damaged what T calls sound")
                    agreed += 1
        report(f"== /U against T over {agreed} header mutants of a packed result: "
               f"{len(failures)} disagreements")
        self.assertEqual(failures, [])
