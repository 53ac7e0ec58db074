#!/usr/bin/env python3
"""Self-extractor stub under DOSBox.

Builds level-0 LZH archives (stored and -lh5- members), puts the stub in
front in the COM form and behind a 32-byte EXE header, runs every case in one
DOSBox session and checks what landed on the disk, the messages and the exit
codes.  Peers (lhasa, 7-Zip, bsdtar) check that the stub does not hide the
archive from them.

STUB_BIN=path/to/sfxstub.bin uses a built stub; without it the stub is built
with nasm.  KEEP_DOS_TMP=1 keeps the DOSBox folder (outputs, exit codes,
unpacked files) for a look afterwards.

    python3 -m unittest -v tests/dos/stub/test_stub.py
"""
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

from tests.dos.stub.sfx_build import GO_BAT, RAN_BAT
from tests.support.dosbox import Step, run_dos
from tests.support.lzh import (LH5, LZ4, LZ5, STORED, archive, com_form, crc16, exe_form,
                               lz5_decode, lz5_pack_items, member, sfx_stub, with_batch_field)
from tests.support.peers import bsdtar_list, lhasa_print, lhasa_test, seven_zip_test
from tests.support.textgen import random_bytes, text_bytes
from tests.support.tools import ROOT

STUB_DIR = ROOT / "standins" / "sfxstub"
DOSBOX_TIMEOUT = 240

sys.path.insert(0, str(STUB_DIR))
import check_patterns  # noqa: E402  (lives next to the stub)


def preset_stream():
    """A hand-made -lz5- stream that copies out of every preset region and
    across the ring's end; any encoder may do this, ours never does.
    Returns the stream and the length it decodes to."""
    items = [
        ("ref", 0xFF0, 16),            # the last 18 zeros, before they are overwritten
        ("lit", ord("<")),
        ("ref", 0x000, 13),            # 13 x 00h
        ("ref", 13 * 0x41, 13),        # 13 x 'A'
        ("ref", 13 * 0xFF, 13),        # 13 x FFh, the end of the repeated run
        ("ref", 3328 + 0x30, 10),      # ascending: "0123456789"
        ("ref", 3328 + 0xF0, 16),      # ascending up to FFh
        ("ref", 3584 + (255 - ord("z")), 18),  # descending from 'z'
        ("ref", 3584 + 240, 16),       # descending down to 00h
        ("ref", 3840, 18),             # 128 zeros
        ("ref", 3968, 18),             # 110 blanks
        ("ref", 3968 + 100, 12),       # blanks into the 18 zeros
        ("lit", ord(">")),
        ("ref", 0xFF8, 18),            # wraps from FFFh to 000h
    ]
    size = sum(1 if it[0] == "lit" else it[2] for it in items)
    return lz5_pack_items(items), size


def preset_member(name):
    stream, size = preset_stream()
    data = lz5_decode(stream, size)
    return member(name, data, method=LZ5, packed=stream), data


# --------------------------------------------------------------------------
# the cases


class Case:
    """One self-extracting file, run in its own folder C:\\<folder>."""

    def __init__(self, folder, sfx_name, sfx, expect_files=(), expect_absent=(),
                 expect_rc=0, expect_ran=True, expect_out=(), run_dir=None, pre=(), post=(),
                 extra_files=None):
        self.folder = folder
        self.sfx_name = sfx_name
        self.sfx = sfx
        self.expect_files = dict(expect_files)
        self.expect_absent = list(expect_absent)
        self.expect_rc = expect_rc
        self.expect_ran = expect_ran
        self.expect_out = list(expect_out)
        # the sfx lives in run_dir (a folder of its own) when given, so the
        # stub must find itself by its full path, not in the current folder
        self.run_dir = run_dir
        self.pre = list(pre)
        self.post = list(post)
        self.extra_files = extra_files or {}

    def steps(self):
        """The steps before, the run itself (returned second), the steps after."""
        where = self.run_dir or self.folder
        run = Step("C:\\%s\\%s" % (where, self.sfx_name), cwd=self.folder, screen=False,
                   stdout=True)
        return ([Step(line, cwd=self.folder, screen=False) for line in self.pre], run,
                [Step(line, cwd=self.folder, screen=False) for line in self.post])


class StubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="sfxstub-")
        cls.stub = sfx_stub()
        cls.cases = {c.folder: c for c in cls.make_cases()}
        files, steps, runs = {}, [], {}
        for c in cls.cases.values():
            files[c.folder + "/"] = None
            for name, data in c.extra_files.items():
                files["%s/%s" % (c.folder, name)] = data
            files["%s/%s" % (c.run_dir or c.folder, c.sfx_name)] = c.sfx
            before, run, after = c.steps()
            steps += before
            runs[c.folder] = len(steps)
            steps += [run, *after]
        results, cls.after = run_dos(files, steps, timeout=DOSBOX_TIMEOUT)
        cls.results = {folder: results[index] for folder, index in runs.items()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    # ---- the cases ----

    @classmethod
    def make_cases(cls):
        stub = cls.stub
        cases = []

        # mixed members, COM form; sizes straddle 64 KB and the 8 KB buffers
        big_text = text_bytes(1, 150000)
        big_rand = random_bytes(2, 70000)
        stored_big = random_bytes(3, 200000)
        small = b"hello hello hello world\r\n"
        com_files = {
            "EMPTY0.TXT": b"",
            "EMPTY5.TXT": b"",
            "SMALL.TXT": small,
            "BUF.BIN": random_bytes(6, 8192),
            "TEXT.TXT": big_text,
            "RAND.BIN": big_rand,
            "STORED.BIN": stored_big,
            "VEDERAZO.BAT": RAN_BAT,
        }
        cls.com_archive = archive(
            member("EMPTY0.TXT", b""),
            member("EMPTY5.TXT", b"", method=LH5),
            member("SMALL.TXT", small, method=LH5),
            member("BUF.BIN", com_files["BUF.BIN"]),
            member("TEXT.TXT", big_text, method=LH5),
            member("RAND.BIN", big_rand, method=LH5),
            member("STORED.BIN", stored_big),
            member("VEDERAZO.BAT", RAN_BAT),
        )
        cases.append(Case("COMMIX", "X.COM", com_form(stub, cls.com_archive),
                          expect_files=com_files))

        # the same kind of archive in the EXE form, started from another folder
        exe_files = {
            "A.TXT": text_bytes(7, 90000),
            "B.BIN": random_bytes(8, 66000),
            "C.TXT": b"",
            "D.TXT": small,
            "VEDERAZO.BAT": RAN_BAT,
        }
        cls.exe_archive = archive(
            member("A.TXT", exe_files["A.TXT"], method=LH5),
            member("B.BIN", exe_files["B.BIN"]),
            member("C.TXT", b"", method=LH5),
            member("D.TXT", small),
            member("VEDERAZO.BAT", RAN_BAT),
        )
        cases.append(Case("EXEMIX", "Y.EXE", exe_form(stub, cls.exe_archive),
                          expect_files=exe_files, run_dir="BIN"))

        # all stored, EXE form: also what 7-Zip and bsdtar get to see
        stored_files = {"S1.TXT": text_bytes(9, 4000), "S2.BIN": random_bytes(10, 100),
                        "VEDERAZO.BAT": RAN_BAT}
        cls.stored_exe = exe_form(stub, archive(*[member(n, d) for n, d in stored_files.items()]))
        cases.append(Case("EXESTO", "Z.EXE", cls.stored_exe, expect_files=stored_files))

        # names that would leave the current folder; SUB exists so a
        # folder name would succeed if it were let through
        evil = [b"..\\EVIL.TXT", b"C:EVIL.TXT", b"SUB\\EVIL.TXT", b"SUB/EVIL.TXT",
                b"\\EVIL.TXT", b"C:\\EVIL.TXT", b"..", b"EVIL..TXT", b"EVIL\x07.TXT"]
        safe = {"OK1.TXT": b"first\r\n", "OK2.TXT": text_bytes(11, 2000), "VEDERAZO.BAT": RAN_BAT}
        members = [member("OK1.TXT", safe["OK1.TXT"])]
        members += [member(n, b"evil %d\r\n" % k, method=LH5 if k % 2 else STORED)
                    for k, n in enumerate(evil)]
        members += [member("OK2.TXT", safe["OK2.TXT"], method=LH5), member("VEDERAZO.BAT", RAN_BAT)]
        cls.evil_names = evil
        # the first name the stub will not write ends the run, without the batch
        cases.append(Case("UNSAFE", "U.COM", com_form(stub, archive(*members)),
                          expect_files={"OK1.TXT": safe["OK1.TXT"]},
                          expect_absent=["OK2.TXT", "VEDERAZO.BAT"], expect_rc=5,
                          expect_ran=False, expect_out=["Error 5: ..\\EVIL.TXT"],
                          extra_files={"SUB/KEEP.TXT": b"keep\r\n"}))

        # a method the stub does not unpack ends the run, without the batch
        other = {"K1.TXT": b"kept 1\r\n", "K2.TXT": b"kept 2\r\n", "VEDERAZO.BAT": RAN_BAT}
        cases.append(Case("METHOD", "M.COM", com_form(stub, archive(
            member("K1.TXT", other["K1.TXT"]),
            member("LZS.BIN", b"y" * 50, method=b"-lzs-", packed=b"\x00" * 10),
            member("LH5.BIN", b"x" * 50, method=b"-lh5-", packed=b"\x00" * 10),
            member("ODD.BIN", b"z" * 50, method=b"-xx0-"),
            member("LEVEL1.BIN", b"w" * 50, level=1),
            member("K2.TXT", other["K2.TXT"], method=LH5),
            member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"K1.TXT": other["K1.TXT"]},
            expect_absent=["LH5.BIN", "LZS.BIN", "ODD.BIN", "LEVEL1.BIN", "K2.TXT"],
            expect_rc=6, expect_ran=False, expect_out=["Error 6: LZS.BIN"]))

        # a CRC mismatch: the bad file is erased, the run stops there, no batch
        for folder, form, name, bad in (
                ("CRCLZ5", com_form, "C.COM",
                 member("BAD.TXT", text_bytes(12, 20000), method=LH5,
                        crc=crc16(text_bytes(12, 20000)) ^ 0x0100)),
                ("CRCSTO", exe_form, "C.EXE",
                 member("BAD.TXT", random_bytes(13, 9000), crc=crc16(random_bytes(13, 9000)) ^ 1))):
            cases.append(Case(folder, name, form(stub, archive(
                member("GOOD.TXT", b"good\r\n"), bad, member("AFTER.TXT", b"after\r\n"),
                member("VEDERAZO.BAT", RAN_BAT))),
                expect_files={"GOOD.TXT": b"good\r\n"},
                expect_absent=["BAD.TXT", "AFTER.TXT", "VEDERAZO.BAT"],
                expect_rc=1, expect_ran=False, expect_out=["Error 1: BAD.TXT"]))

        # data cut short at the end of the file: treated like a CRC error
        cut = member("CUT.BIN", random_bytes(14, 30000), method=LH5)[:-5000]
        cases.append(Case("CUT", "T.COM", com_form(stub, archive(
            member("VEDERAZO.BAT", RAN_BAT), member("FIRST.TXT", b"1\r\n"), cut, end=False)),
            expect_files={"FIRST.TXT": b"1\r\n", "VEDERAZO.BAT": RAN_BAT},
            expect_absent=["CUT.BIN"], expect_rc=1, expect_ran=False,
            expect_out=["Error 1: CUT.BIN"]))

        # the header checksum is not read, as the checker does not read it:
        # the walk goes on
        cases.append(Case("HDRSUM", "H.COM", com_form(stub, archive(
            member("ONE.TXT", b"one\r\n"),
            member("TWO.TXT", b"two\r\n", bad_checksum=True),
            member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"ONE.TXT": b"one\r\n", "TWO.TXT": b"two\r\n"}))

        # no archive at all behind the stub, in both forms
        cases.append(Case("NOARC", "N.COM", com_form(stub, b""), expect_rc=2,
                          expect_ran=False, expect_out=["Error 2"]))
        cases.append(Case("NOARCX", "N.EXE", exe_form(stub, b"junk" * 10), expect_rc=2,
                          expect_ran=False, expect_out=["Error 2"]))

        # an end mark alone: no "-l" at 1292 nor at 1324, so no archive, as
        # the checker sees it (exit code 2), and a batch that was there
        # already does not run; the EXE form must not take its own padding
        # at 1290 for it
        for folder, form, name in (("EMPTYC", com_form, "E.COM"), ("EMPTYX", exe_form, "E.EXE")):
            cases.append(Case(folder, name, form(stub, b"\0"), expect_rc=2, expect_ran=False,
                              extra_files={"VEDERAZO.BAT": RAN_BAT}))

        # the batch name comes from the field at offset 98
        two_bats = archive(member("GO.BAT", GO_BAT), member("VEDERAZO.BAT", RAN_BAT))
        cases.append(Case("FIELD", "F.COM", com_form(with_batch_field(stub, b"GO.BAT"), two_bats),
                          expect_files={"GO.TXT": b"go\r\n"}, expect_ran=False))
        # the name is cut three characters after the dot: the rest would
        # redirect the batch
        cases.append(Case("FIELDX", "F.EXE",
                          exe_form(with_batch_field(stub, b"GO.BAT >X.TXT"), two_bats),
                          expect_files={"GO.TXT": b"go\r\n"}, expect_absent=["X.TXT"],
                          expect_ran=False))
        cases.append(Case("NOBAT", "F.COM", com_form(with_batch_field(stub, b""), two_bats),
                          expect_files={"GO.BAT": GO_BAT}, expect_absent=["GO.TXT"],
                          expect_rc=7, expect_ran=False))

        # a member that cannot be created (a folder of that name is there:
        # DOSBox's "create new" answers error 2, which has no text)
        cases.append(Case("CREATE", "W.COM", com_form(stub, archive(
            member("FIRST.TXT", b"1\r\n"), member("TAKEN", b"x\r\n"),
            member("LATER.TXT", b"2\r\n"), member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"FIRST.TXT": b"1\r\n"}, expect_absent=["LATER.TXT", "VEDERAZO.BAT"],
            expect_rc=3, expect_ran=False, expect_out=["Error 3: TAKEN"],
            extra_files={"TAKEN/KEEP.TXT": b"keep\r\n"}))

        # without COMSPEC the batch cannot start
        cases.append(Case("NOCS", "Q.COM", com_form(stub, archive(
            member("Q.TXT", b"q\r\n"), member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"Q.TXT": b"q\r\n"}, expect_rc=4, expect_ran=False,
            expect_out=["Error 4"],
            pre=["SET COMSPEC="], post=["SET COMSPEC=Z:\\COMMAND.COM"]))
        return cases

    # ---- helpers ----

    def output(self, c):
        return self.results[c.folder].stdout.decode("latin-1")

    def exit_code(self, c):
        return self.results[c.folder].exit_code

    def listing(self, folder):
        """The files in C:\\<folder> itself, by upper-case name."""
        prefix = folder + "/"
        return {name[len(prefix):].upper(): data for name, data in self.after.items()
                if name.startswith(prefix) and "/" not in name[len(prefix):]}

    def check_case(self, folder):
        c = self.cases[folder]
        out = self.output(c)
        self.assertEqual(self.exit_code(c), c.expect_rc, "%s exit code; output:\n%s" % (folder, out))
        files = self.listing(folder)
        for name, data in c.expect_files.items():
            self.assertIn(name, files, "%s: %s missing; output:\n%s" % (folder, name, out))
            got = files[name]
            self.assertTrue(got == data, "%s: %s differs (%d bytes, expected %d)"
                            % (folder, name, len(got), len(data)))
        for name in c.expect_absent:
            self.assertNotIn(name, files, "%s: %s should not exist" % (folder, name))
        self.assertEqual("RAN.TXT" in files, c.expect_ran, "%s: batch ran? output:\n%s" % (folder, out))
        if c.expect_ran:
            self.assertEqual(files["RAN.TXT"], b"ran\r\n")
        lines = [ln.rstrip() for ln in out.splitlines()]
        for want in c.expect_out:
            self.assertIn(want, lines, "%s: line %r missing; output:\n%s" % (folder, want, out))
        return files, out

    # ---- tests ----

    def test_stub_image(self):
        self.assertEqual(check_patterns.problems(self.stub), [])

    def test_pattern_checker_sees_planted_ids(self):
        for planted in (b"-lh0-", b"-lh5-", b"-lhd-", b"-lz4-", b"-lz5-", b"-lzs-"):
            bad = self.stub[:600] + planted + self.stub[605:]
            self.assertTrue(check_patterns.problems(bad), planted)

    def test_com_mixed(self):
        files, out = self.check_case("COMMIX")
        # no stray files: exactly the members, the batch's marker, nothing else
        self.assertEqual(set(files), set(self.cases["COMMIX"].expect_files) | {"RAN.TXT", "X.COM"})

    def test_exe_mixed_from_other_folder(self):
        self.check_case("EXEMIX")

    def test_exe_stored(self):
        self.check_case("EXESTO")

    def test_unsafe_names_written_nowhere(self):
        files, out = self.check_case("UNSAFE")
        leaked = [name for name in self.after if "EVIL" in name.upper()]
        self.assertEqual(leaked, [])
        self.assertEqual([n for n in self.after if n.startswith("UNSAFE/SUB/")],
                         ["UNSAFE/SUB/KEEP.TXT"])
        self.assertEqual(out.count("Error"), 1)

    def test_unknown_method_ends_the_run(self):
        self.check_case("METHOD")

    def test_crc_error_lz5(self):
        self.check_case("CRCLZ5")

    def test_crc_error_stored_exe(self):
        self.check_case("CRCSTO")

    def test_truncated_data(self):
        self.check_case("CUT")

    def test_bad_header_checksum(self):
        self.check_case("HDRSUM")

    def test_no_archive(self):
        self.check_case("NOARC")
        self.check_case("NOARCX")

    def test_empty_archive(self):
        for folder in ("EMPTYC", "EMPTYX"):
            files, out = self.check_case(folder)
            self.assertNotIn("Extracting", out)
            self.assertIn("Error 2", out)

    def test_batch_name_from_field(self):
        self.check_case("FIELD")
        self.check_case("FIELDX")
        self.check_case("NOBAT")

    def test_member_cannot_be_created(self):
        self.check_case("CREATE")
        self.assertEqual([n for n in self.after if n.startswith("CREATE/TAKEN")],
                         ["CREATE/TAKEN/KEEP.TXT"])

    def test_no_comspec(self):
        self.check_case("NOCS")

    # ---- peers: the stub must not hide the archive ----

    def test_lhasa_tests_both_forms(self):
        for label, case in (("com", self.cases["COMMIX"]), ("exe", self.cases["EXEMIX"])):
            with self.subTest(label):
                path = Path(self.tmp) / ("peer-%s.bin" % label)
                path.write_bytes(case.sfx)
                lhasa_test(self, path, list(case.expect_files))

    def test_lhasa_agrees_on_preset_stream(self):
        # lhasa reads the hand-made stream the same way as the reference model
        m, data = preset_member("PRESET.BIN")
        path = Path(self.tmp) / "preset.lzh"
        path.write_bytes(archive(m))
        self.assertEqual(lhasa_print(path), data)

    def test_7z_tests_stored_exe_form(self):
        path = Path(self.tmp) / "stored.exe"
        path.write_bytes(self.stored_exe)
        seven_zip_test(self, path, ["S1.TXT", "S2.BIN", "VEDERAZO.BAT"])

    def test_bsdtar_lists_stored_exe_form(self):
        path = Path(self.tmp) / "stored2.exe"
        path.write_bytes(self.stored_exe)
        bsdtar_list(self, path, ["S1.TXT", "S2.BIN", "VEDERAZO.BAT"])


class EncoderTest(unittest.TestCase):
    """The archive writer above is itself checked against lhasa."""

    def test_crc_known_value(self):
        self.assertEqual(crc16(b"hello hello hello world\r\n"), 0x603A)

    def test_lz5_round_trip_through_lhasa(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = {"a.txt": text_bytes(20, 40000), "b.bin": random_bytes(21, 5000),
                     "c.txt": b"ab" * 3000, "d.txt": b"x"}
            path = Path(tmp) / "t.lzh"
            path.write_bytes(archive(*[member(n, d, method=LZ5) for n, d in cases.items()]))
            for n, d in cases.items():
                self.assertEqual(lhasa_print(path, n), d, n)
            self.assertLess(len(path.read_bytes()), 40000, "the encoder does not compress")


if __name__ == "__main__":
    unittest.main()
