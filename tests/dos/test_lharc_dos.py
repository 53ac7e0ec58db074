"""The DOS LHARC.EXE under DOSBox writes the same bytes, console text and
exit codes as the host program for the same runs; lhasa reads its archives."""
import unittest

from tests.host.test_lharc import other_peers
from tests.support.dosbox import Step, dos_program, run_dos
from tests.support.host import Folder, host_program, run
from tests.support.peers import lhasa_test
from tests.support.textgen import random_bytes, text_bytes, x86_like

INPUTS = {
    "A.TXT": text_bytes(1, 30_000),
    "B.BIN": random_bytes(2, 20_000),
    # Past 64 KB of positions and of archive: the EXE form, 32-bit sizes.
    "C.DAT": text_bytes(3, 150_000) + random_bytes(4, 60_000),
    "EMPTY.TXT": b"",
    # A program as large as a COM program gets: the DOS build keeps its
    # window, input and chains in far memory.
    "PROG64.COM": x86_like(21, 65_000),
    # Run by the self-extractor once it has unpacked everything.
    "VEDERAZO.BAT": b"@ECHO OFF\r\nECHO ran >RAN.TXT\r\n",
}
TEST_MEMBERS = ["VEDERAZO.BAT", "A.TXT", "B.BIN"]
BIG_MEMBERS = ["VEDERAZO.BAT", "C.DAT", "EMPTY.TXT", "B.BIN"]

# (parameters, files the run writes); run in this order in one folder.
RUNS = [
    (["A", "TEST", "VEDERAZO.BAT", "a.txt", "B.BIN"], ["TEST.LZH"]),
    (["S", "TEST"], ["TEST.COM"]),
    (["A", "BIG", "VEDERAZO.BAT", "C.DAT", "EMPTY.TXT", "B.BIN"], ["BIG.LZH"]),
    (["S", "BIG"], ["BIG.EXE"]),
    (["A", "P64", "PROG64.COM"], ["P64.LZH"]),
    ([], []),
    (["S", "NOPE"], []),
    (["A", "T2", "A.TXT", "MISSING.TXT"], []),
    (["X", "TEST"], []),
]


class LharcUnderDos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dos_lharc = dos_program("LHARC.EXE")
        host_lharc = host_program("LHARC.EXE")
        steps = [Step(" ".join([r"D:\LHARC.EXE", *args]), screen=False, stdout=True)
                 for args, _ in RUNS]
        cls.dos_results, cls.dos_files = run_dos(
            INPUTS, steps, programs={"LHARC.EXE": dos_lharc}, timeout=240)
        with Folder(INPUTS) as folder:
            cls.host_results = [run(host_lharc, args, folder.path)[:2] for args, _ in RUNS]
            cls.host_files = folder.files()

    def test_same_as_the_host(self):
        for (args, _), dos, host in zip(RUNS, self.dos_results, self.host_results):
            with self.subTest(args=args):
                self.assertEqual((dos.exit_code, dos.stdout), host)
        written = [name for _, names in RUNS for name in names]
        self.assertEqual(sorted(self.dos_files), sorted([*INPUTS, *written]))
        self.assertEqual(sorted(self.host_files), sorted(self.dos_files))
        for name in written:
            with self.subTest(name=name):
                self.assertTrue(self.dos_files[name] == self.host_files[name], f"{name} differs")

    def test_packed_with_the_widest_window(self):
        archive = self.dos_files["P64.LZH"]
        self.assertEqual(archive[2:7], b"-lh7-")
        self.assertLess(len(archive), len(INPUTS["PROG64.COM"]) * 2 // 3)

    def test_peers_read_them(self):
        for name, members in [("TEST.LZH", TEST_MEMBERS), ("BIG.LZH", BIG_MEMBERS),
                              ("P64.LZH", ["PROG64.COM"])]:
            with self.subTest(name), Folder({name: self.dos_files[name]}) as folder:
                other_peers(self, folder.path / name, members)

    def test_lhasa_reads_them(self):
        for name, members in [("TEST.LZH", TEST_MEMBERS), ("TEST.COM", TEST_MEMBERS),
                              ("BIG.EXE", BIG_MEMBERS), ("P64.LZH", ["PROG64.COM"])]:
            with self.subTest(name), Folder({name: self.dos_files[name]}) as folder:
                lhasa_test(self, folder.path / name, members)

    def test_results_run_as_programs(self):
        # Each form, started in a folder of its own, unpacks every member and
        # runs the batch: the COM as DOS loads a COM, the EXE through its header.
        files = {"RUNCOM/TEST.COM": self.dos_files["TEST.COM"],
                 "RUNEXE/BIG.EXE": self.dos_files["BIG.EXE"]}
        steps = [Step("TEST.COM", cwd="RUNCOM", screen=False),
                 Step("BIG.EXE", cwd="RUNEXE", screen=False)]
        _, after = run_dos(files, steps, timeout=240)
        for folder, program, members in [("RUNCOM", "TEST.COM", TEST_MEMBERS),
                                         ("RUNEXE", "BIG.EXE", BIG_MEMBERS)]:
            with self.subTest(program):
                expected = {f"{folder}/{name}": INPUTS[name] for name in members}
                expected[f"{folder}/{program}"] = files[f"{folder}/{program}"]
                got = {k: v for k, v in after.items() if k.startswith(folder + "/")}
                self.assertEqual(sorted(got), sorted([*expected, f"{folder}/RAN.TXT"]))
                self.assertEqual(got[f"{folder}/RAN.TXT"].split(), [b"ran"])
                for name, data in expected.items():
                    self.assertTrue(got[name] == data, f"{name} differs")


# DOSBox's LOADFIX -N holds N KB below the program it starts: the archiver's
# block is what DOSBox has (about 634 KB) less that. (N, the member's line):
# enough for the 64 KB window over PROG64.COM, then only for -lh6-'s, then
# only for -lh5-'s, then for none.
SQUEEZES = [
    (290, b" (lh7)"),
    (340, b" (-lh6-, little memory)"),
    (430, b" (-lh5-, little memory)"),
    (500, b" (stored, too little memory)"),
]


class LittleMemoryUnderDos(unittest.TestCase):
    """Short of far memory the archiver packs in a smaller window, or stores,
    and says so; the archive is sound either way. On the screen its line
    shows the progress and ends in the text a file gets."""

    @classmethod
    def setUpClass(cls):
        steps = [Step(rf"LOADFIX -{n} D:\LHARC.EXE A L{n} PROG64.COM", screen=False, stdout=True)
                 for n, _ in SQUEEZES]
        steps.append(Step(r"D:\LHARC.EXE A SCREEN PROG64.COM", screen=True))
        cls.results, cls.files = run_dos({"PROG64.COM": INPUTS["PROG64.COM"]}, steps,
                                         programs={"LHARC.EXE": dos_program("LHARC.EXE")},
                                         timeout=300)
        with Folder({"PROG64.COM": INPUTS["PROG64.COM"]}) as folder:
            run(host_program("LHARC.EXE"), ["A", "HOST", "PROG64.COM"], folder.path)
            run(host_program("LHARC.EXE"), ["A", "TWICE", "PROG64.COM", "PROG64.COM"], folder.path)
            cls.host_archive = folder.files()["HOST.LZH"]
            cls.host_twice = folder.files()["TWICE.LZH"]

    def test_smaller_window_said_and_sound(self):
        for (n, label), result in zip(SQUEEZES, self.results):
            with self.subTest(loadfix=n):
                self.assertEqual(result.exit_code, 0)
                # LOADFIX says what it takes and gives back ("340 kb
                # allocated.", "340 kb freed."), and
                # DOSBox's LOADFIX hands its program the last word twice: two
                # members.
                shown = result.stdout.split(b"\r\n")
                self.assertEqual(shown, [f"{n} kb allocated.".encode(),
                                         f"Creating L{n}.LZH".encode(),
                                         b"  Adding PROG64.COM" + label,
                                         b"  Adding PROG64.COM" + label,
                                         f"{n} kb freed.".encode(), b""], result.stdout)
                archive = self.files[f"L{n}.LZH"]
                method = {b" (lh7)": b"-lh7-", b" (-lh6-, little memory)": b"-lh6-",
                          b" (-lh5-, little memory)": b"-lh5-"}.get(label, b"-lh0-")
                self.assertEqual(archive[2:7], method)
                if method == b"-lh7-":
                    self.assertTrue(archive == self.host_twice)
                with Folder({"X.LZH": archive}) as folder:
                    lhasa_test(self, folder.path / "X.LZH", ["PROG64.COM", "PROG64.COM"])

    def test_progress_ends_in_the_line(self):
        screen = self.results[-1].screen_text
        lines = [row for row in screen if row.startswith("  Adding")]
        self.assertEqual(lines, ["  Adding PROG64.COM (lh7)"])
        self.assertTrue(self.files["SCREEN.LZH"] == self.host_archive)


if __name__ == "__main__":
    unittest.main()
