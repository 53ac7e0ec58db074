"""SFXPROBE's scan goes to its end whatever fails: a file that opens and then
cannot be read, a conversion that cannot be made, a pattern whose folder is
not there. Each is reported on its line (J: in a record of its own, whole),
counted, and passed over; T refuses a member that claims more than DOS
unpacks; /C makes its LZH anew and erases only what it made."""
import json
import struct
import subprocess
import unittest

from tests.fixtures.checker_scenarios import BANNER, FLAG, NOT_FOUND, found, searching, summary
from tests.fixtures.make_fixtures import GROUPS, sfx
from tests.host.test_checker_failures import run_as_nobody
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.lzh import BATCH, member
from tests.support.trust import calls

ALPHA = GROUPS["conversion"]["ALPHA.COM"]
FILES = {"A.COM": ALPHA, "B.COM": ALPHA}


def lines_as_json(test, out):
    """Every line of J's standard output is one whole JSON record."""
    test.assertTrue(out == b"" or out.endswith(b"\n"), out[-60:])
    return [json.loads(line) for line in out.splitlines()]


def keep_only(folder, files):
    for name in folder.files():
        if name not in files:
            (folder.path / name).unlink()


def logged_calls(folder, args):
    log = folder.path.parent / (folder.path.name + ".log")
    try:
        run(host_program("sfxprobe"), args, folder.path,
            env={"SFX_FAULT": "count", "SFX_FAULT_LOG": str(log)})
        return calls(log.read_text(), "sfxprobe")
    finally:
        log.unlink(missing_ok=True)


class ReadErrors(unittest.TestCase):
    """Every read of A.COM fails in turn (a DOS read fault, 162, and access
    denied): A.COM is reported as unread, B.COM as ever, and the summary
    ends the run."""

    def test_each_read_of_the_first_file(self):
        for letters in ("L", "T", "S", "E", "LT", "J", "LTJ", "CTJ", "CLS"):
            with self.subTest(letters), Folder(FILES) as folder:
                args = ["*.COM", "/" + letters]
                _, clean, _ = run(host_program("sfxprobe"), args, folder.path)
                counted = logged_calls(folder, args)
                keep_only(folder, FILES)
                # A.COM's handle: the one its DeviceInfo asks of, right after its Open.
                opened = next(i for i, (_, c) in enumerate(counted) if c == "Open A.COM")
                handle = counted[opened + 1][1].split()[1]
                ended = next(n for n, c in counted if c.startswith("FindNext"))
                reads = [n for n, c in counted[opened:] if n < ended
                         and c.split()[0] in ("Read", "ReadAt") and c.split()[1] == handle]
                self.assertTrue(reads)
                for n in reads:
                    for error, reason in ((162, b"read error"), (5, b"access denied")):
                        code, out, err = run(host_program("sfxprobe"), args, folder.path,
                                             env={"SFX_FAULT": f"call={n},error={error}"})
                        where = f"/{letters}, call {n}, error {error}"
                        self.assertEqual(err, b"", where)
                        # B.COM is flagged: 1 with E, and 2 for A.COM.
                        self.assertEqual(code, 3 if "E" in letters else 0, where)
                        self.assertEqual(sorted(folder.files()),
                                         ["A.COM", "B.COM"] + (["B.LZH"] if "C" in letters
                                                               else []), where)
                        keep_only(folder, FILES)
                        if "J" in letters:
                            got = lines_as_json(self, out)
                            want = lines_as_json(self, clean)
                            self.assertEqual(got[0]["verdict"], "unreadable", where)
                            self.assertEqual(got[0]["reason"], reason.decode(), where)
                            self.assertEqual(got[1], want[1], where)
                            self.assertEqual(got[2]["summary"]["unreadable"], 1, where)
                            self.assertEqual(got[2]["summary"]["checked"], 2, where)
                            continue
                        b_part = clean[clean.index(b"  Found B.COM"):clean.rindex(b"\r\n\r\n")]
                        a_part = out[:out.index(b"  Found B.COM")]
                        self.assertTrue(a_part.endswith(b"Could not be read: " + reason
                                                        + b".\r\n"), (where, a_part[-200:]))
                        # On the Found line, or on a line of its own once the verdict is out.
                        self.assertTrue(a_part.endswith(b"A.COM: Could not be read: " + reason
                                                        + b".\r\n")
                                        or a_part.endswith(b"\r\n   Could not be read: "
                                                           + reason + b".\r\n"), where)
                        self.assertIn(b_part, out, where)
                        self.assertTrue(out.endswith(b" could not be read.\r\n"), where)
                        self.assertIn(b"1 could not be read.", out, where)


class ConversionFailures(unittest.TestCase):
    """In a scan a conversion that cannot be made is a line of its own and
    the run goes on; without the scan's letters the run ends as ever."""

    def test_a_folder_it_may_not_write(self):
        with Folder(FILES) as folder:
            folder.path.chmod(0o555)
            for letters, code in (("CS", 0), ("CSE", 3)):
                with self.subTest(letters):
                    got, out, err = run_as_nobody(["*.COM", "/" + letters], folder.path)
                    line = b"   Not converted: access denied.\r\n"
                    self.assertEqual(out, BANNER + searching(b"*.COM")
                                     + found(b"A.COM", FLAG) + line + found(b"B.COM", FLAG)
                                     + line + summary(2, 2, 2))
                    self.assertEqual((got, err), (code, b""))
            got, out, err = run_as_nobody(["*.COM", "/CJ"], folder.path)
            records = lines_as_json(self, out)
            self.assertEqual([r.get("not_converted") for r in records[:2]],
                             ["access denied"] * 2)
            self.assertEqual([r["converted"] for r in records[:2]], [None, None])
            self.assertEqual(folder.files(), FILES)

    def test_the_names_used_up(self):
        taken = {f"A.LZ{c}": b"old" for c in "HIJKLMNOPQRSTUVWXYZ["}
        with Folder(dict(FILES, **taken)) as folder:
            code, out, _ = run(host_program("sfxprobe"), ["A.COM", "/CE"], folder.path)
            self.assertEqual(out, BANNER + searching(b"A.COM") + found(b"A.COM", FLAG)
                             + b"   Not converted: no free name.\r\n" + summary(1, 1, 1))
            self.assertEqual(code, 3)
            # Without the letters the run ends, as a failed create always ended it.
            code, out, _ = run(host_program("sfxprobe"), ["A.COM", "/C"], folder.path)
            self.assertTrue(out.endswith(FLAG + b"Runtime error 080 at 0002:0000.\r\n"), out)
            self.assertEqual(code, 80)
            self.assertEqual(folder.files(), dict(FILES, **taken))

    def test_a_cut_conversion_goes_and_the_scan_goes_on(self):
        # Each call of the conversion fails in turn; only B.LZH may remain.
        with Folder(FILES) as folder:
            counted = logged_calls(folder, ["*.COM", "/CS"])
            for name in ("A.LZH", "B.LZH"):
                (folder.path / name).unlink()
            first = next(n for n, c in counted if c.startswith("Open A.COM"))
            second = next(n for n, c in counted if n > first and c.startswith("Open A.COM"))
            end = next(n for n, c in counted if c.startswith("FindNext") and n > second)
            for n in (n for n, c in counted[second - 1:end - 1] if "handle=1 " not in c + " "):
                with self.subTest(call=counted[n - 1][1]):
                    code, out, err = run(host_program("sfxprobe"), ["*.COM", "/CS"],
                                         folder.path, env={"SFX_FAULT": f"call={n},error=5"})
                    self.assertEqual((code, err), (0, b""))
                    self.assertIn(b"   Not converted: access denied.\r\n", out)
                    self.assertTrue(out.endswith(summary(2, 2, 2, converted=1)), out[-200:])
                    self.assertEqual(folder.files(), dict(FILES, **{"B.LZH": ALPHA[1290:]}))
                    (folder.path / "B.LZH").unlink()


class CaseVariantsAndSecondWriters(unittest.TestCase):
    """/C never opens, replaces or erases a file it did not make: a name any
    spelling holds is taken, and two conversions at once never share one."""

    def test_no_name_is_opened_to_see_whether_it_is_free(self):
        # A.LZH is taken, and a.lzi, a case variant of A.LZI, takes that one.
        mine = {"A.LZH": b"mine", "a.lzi": b"mine too"}
        with Folder(dict(FILES, **mine)) as folder:
            counted = logged_calls(folder, ["A.COM", "/C"])
            self.assertEqual([c for _, c in counted if ".LZ" in c.upper()],
                             ["Create A.LZH", "Create A.LZI", "Create A.LZJ"])
            self.assertEqual(folder.files(), dict(FILES, **mine, **{"A.LZJ": ALPHA[1290:]}))

    def test_two_conversions_at_once(self):
        flagged = {f"F{i:02d}.COM": ALPHA for i in range(40)}
        collisions = []
        for trial in range(5):
            with Folder(flagged) as folder:
                runs = [subprocess.Popen([HOST_BIN / "sfxprobe", "*.COM", "/C"], cwd=folder.path,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE) for _ in range(3)]
                outs = [p.communicate(timeout=120)[0] for p in runs]
                self.assertEqual([p.returncode for p in runs], [0, 0, 0])
                made = [line.split(b"Creating ")[1] for out in outs
                        for line in out.split(b"\r\n") if b"   Creating " in line]
                if len(made) != len(set(made)):
                    collisions.append(f"trial {trial}: {len(made) - len(set(made))} names twice")
                files = folder.files()
                self.assertEqual(len(files), 40 + len(made))
                self.assertTrue(all(files[name.decode()] == ALPHA[1290:] for name in made))
        self.assertEqual(collisions, [])


class MissingFolder(unittest.TestCase):
    """A pattern whose folder is not there: "File not found." in the text as
    ever, a folder unsearched for E (+2) and for J (its record)."""

    def test_codes_and_records(self):
        with Folder(FILES) as folder:
            for args, code in ((["NOSUCH/*.COM"], 0), (["NOSUCH/*.COM", "/E"], 2),
                               (["NOSUCH/*.COM", "/SE"], 2), (["NOSUCH/*.COM", "/S"], 0),
                               (["NOSUCH/*.CE", "/J"], 1), (["NOSUCH/*.COM", "/JE"], 2),
                               (["A.COM/*.COM", "/JE"], 2), (["*.COM", "/JE"], 1)):
                with self.subTest(args):
                    got, out, err = run(host_program("sfxprobe"), args, folder.path)
                    self.assertEqual((got, err), (code, b""))
                    if "J" not in args[-1]:
                        self.assertTrue(out.startswith(BANNER + searching(args[0].encode())
                                                       + NOT_FOUND), out)
                        continue
                    records = lines_as_json(self, out)
                    if args[0] == "*.COM":
                        self.assertEqual(records[-1]["summary"]["folders_unsearched"], 0)
                        continue
                    patterns = [args[0].replace(".CE", ".COM"), args[0].replace(".CE", ".EXE")]
                    want = [{"folder": p, "verdict": "unsearchable", "reason": "path not found"}
                            for p in dict.fromkeys(patterns)]
                    self.assertEqual(records[:-1], want)
                    self.assertEqual(records[-1]["summary"]["folders_unsearched"], len(want))


def zero_bit_lh5(blocks):
    """-lh5- data of `blocks` blocks, each 65,535 codes of no bits: a match of
    256 bytes at distance 1, 16.7 MB a block from a few bytes."""
    bits = ""
    for _ in range(blocks):
        bits += format(65535, "016b")
        bits += format(0, "05b") + format(0, "05b")         # pre-tree: one symbol, no bits
        bits += format(0, "09b") + format(510 - 3 - 1, "09b")  # C: one symbol, the longest match
        bits += format(0, "04b") + format(0, "04b")          # P: one symbol, distance 1
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def claiming(original, name, packed):
    """A -lh5- member whose header claims `original` bytes."""
    raw = bytearray(member(name, b"", method=b"-lh5-", packed=packed))
    raw[11:15] = struct.pack("<I", original)
    raw[1] = sum(raw[2:2 + raw[0]]) & 0xFF
    return bytes(raw)


class LyingSizes(unittest.TestCase):
    """T refuses a member that claims more than 1 MB before decoding it; a
    member within it decodes no further than its data."""

    def test_a_member_that_claims_a_gigabyte(self):
        data = zero_bit_lh5(1000)
        lying = sfx([claiming(1 << 30, b"BIG.DAT", data), member(BATCH, b"@ECHO OFF\r\n")])
        just = sfx([claiming(1 << 20, b"MB.DAT", zero_bit_lh5(1)),
                    member(BATCH, b"@ECHO OFF\r\n")])
        with Folder({"BIG.COM": lying, "MB.COM": just}) as folder:
            code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/TE"], folder.path,
                               timeout=30)
            self.assertIn(found(b"BIG.COM", FLAG)
                          + b"   Damaged: BIG.DAT: over 1 MB, more than DOS unpacks.\r\n", out)
            # 1 MB is a size DOS unpacks: decoded, and its CRC is wrong.
            self.assertIn(b"   Damaged: MB.DAT: CRC error.\r\n", out)
            self.assertEqual(code, 3)
            code, out, _ = run(host_program("sfxprobe"), ["BIG.COM", "/TJ"], folder.path,
                               timeout=30)
            record = lines_as_json(self, out)[0]
            self.assertEqual(record["damage"], "BIG.DAT: over 1 MB, more than DOS unpacks.")
            self.assertEqual(record["members"][0]["sound"], False)


if __name__ == "__main__":
    unittest.main()
