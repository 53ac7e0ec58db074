"""Pack, then run, in the same folder, as a user does, under DOSBox and under
FreeDOS: SFXWRAP.COM and
LHARC.EXE of the DOS build pack PARAMS.COM (it writes its command tail to
PARAMS.TXT); the packer leaves VEDERAZO.BAT behind, and the packed program,
run right there, must replace it and run.  Also: two programs packed in one
folder and both run, the same program run twice, and a file in the way of
the hidden copy (a user's own, or the one an interrupted run left): refused,
named, untouched, and the batch does not run."""
import unittest

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.kernels import DOSBOX, FREEDOS, path_with

MINE = b"my own QSPH.COM\r\n"

# folder -> (programs packed, in order, with their parameters;
#            the steps after packing: (command, name of a copy of
#            PARAMS.TXT to take after it or None))
CASES = {
    "ONE": ([("PROG.COM", "-v /x")], [("PROG", "RUN1.TXT"), ("PROG", "RUN2.TXT")]),
    "TWO": ([("PROG.COM", "-p"), ("ZAP.COM", "-z")],
            [("PROG", "PROG.TXT"), ("ZAP", "ZAP.TXT")]),
    "MINE": ([("PROG.COM", "-m")], [("COPY MINE.BIN QSPH.COM", None), ("PROG", None)]),
    "LEFT": ([("PROG.COM", "-l")], [("COPY PROG.BIN QSPH.COM", None), ("PROG", None)]),
}


class PackThenRun:
    kernel = None

    @classmethod
    def setUpClass(cls):
        cls.params = dos_helper("PARAMS.COM")
        files = {"TOOLS/LHARC.EXE": dos_program("LHARC.EXE")}
        steps = [Step(path_with(cls.kernel, r"C:\TOOLS"), screen=False)]
        cls.step_of = {}
        for folder, (programs, after) in CASES.items():
            for name, _ in programs:
                files["%s/%s" % (folder, name)] = cls.params
            files["%s/MINE.BIN" % folder] = MINE
            files["%s/PROG.BIN" % folder] = cls.params
            for name, args in programs:
                steps.append(Step("%s\\SFXWRAP.COM %s %s" % (PROGRAM_DRIVE, name, args),
                                  cwd=folder))
                cls.step_of[(folder, "pack " + name)] = len(steps) - 1
            for k, (command, copy) in enumerate(after):
                cls.step_of[(folder, k)] = len(steps)
                steps.append(Step(command, cwd=folder, screen=False, stdout=True))
                if copy:
                    steps.append(Step("COPY PARAMS.TXT %s" % copy, cwd=folder, screen=False))
                    steps.append(Step("DEL PARAMS.TXT", cwd=folder, screen=False))
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=300)

    def result(self, folder, key):
        return self.results[self.step_of[(folder, key)]]

    def folder(self, folder):
        prefix = folder + "/"
        return {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}

    def test_packing_leaves_the_batch_each_time(self):
        for folder, (programs, _) in CASES.items():
            for name, _ in programs:
                with self.subTest(folder=folder, program=name):
                    self.assertEqual(self.result(folder, "pack " + name).exit_code, 0)

    def test_pack_then_run_twice(self):
        got = self.folder("ONE")
        for k, copy in enumerate(("RUN1.TXT", "RUN2.TXT")):
            with self.subTest(run=k + 1):
                r = self.result("ONE", k)
                self.assertEqual(r.exit_code, 0, r.stdout)
                self.assertEqual(got.get(copy), b" -v /x")
        # the batch removed the hidden copy and itself
        self.assertEqual(sorted(got), ["MINE.BIN", "PROG.BIN", "PROG.COM", "RUN1.TXT",
                                       "RUN2.TXT"])

    def test_two_packed_in_one_folder_both_run(self):
        got = self.folder("TWO")
        for k, (copy, params) in enumerate((("PROG.TXT", b" -p"), ("ZAP.TXT", b" -z"))):
            with self.subTest(copy):
                r = self.result("TWO", k)
                self.assertEqual(r.exit_code, 0, r.stdout)
                self.assertEqual(got.get(copy), params)
        self.assertNotIn("VEDERAZO.BAT", got)
        self.assertNotIn("QSPH.COM", got)
        self.assertNotIn("ABQ.COM", got)

    def test_a_file_in_the_way_of_the_hidden_copy(self):
        for folder, before in (("MINE", MINE), ("LEFT", self.params)):
            with self.subTest(folder):
                r = self.result(folder, 1)
                got = self.folder(folder)
                self.assertEqual(r.exit_code, 3, r.stdout)
                self.assertIn("Error 3: QSPH.COM exists", r.stdout.decode("latin-1").splitlines())
                self.assertEqual(got.get("QSPH.COM"), before, "the file in the way changed")
                self.assertNotIn("PARAMS.TXT", got, "the batch ran")


class PackThenRunUnderDosBox(PackThenRun, unittest.TestCase):
    kernel = DOSBOX


class PackThenRunUnderFreeDos(PackThenRun, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
