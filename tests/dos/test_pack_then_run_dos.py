"""Packing and then running the result in the same folder, as a user does,
under DOSBox and under FreeDOS: the batch the packer leaves there must not
stop the result. A program that records its parameters (PARAMS.TXT) is
packed and run: once; two programs packed in one folder, then both run; one
result run twice. After each run the program has run with the parameters
given at packing, and the folder holds the results and what the program
wrote, nothing else."""
import unittest

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.kernels import DOSBOX, FREEDOS, path_with

PACK = PROGRAM_DRIVE + r"\SFXWRAP.COM "

# folder -> the steps in it, in order; the runs keep their output so that a
# refusal shows in a failure.
SCENARIOS = {
    "ONCE": [PACK + "PARAMS.COM -v", "PARAMS"],
    "TWO": [PACK + "PARAMS.COM /a", PACK + "OTHER.COM /b", "PARAMS",
            "COPY PARAMS.TXT FIRST.TXT", "OTHER"],
    "TWICE": [PACK + "PARAMS.COM x", "COPY PARAMS.COM PACKED.BIN", "PARAMS",
              "COPY PARAMS.TXT FIRST.TXT", "DEL PARAMS.TXT", "PARAMS"],
}
RUNS = {"PARAMS", "OTHER"}


# Each test fails today on both kernels, and for one reason: the stub stops
# with "Error 3" at the VEDERAZO.BAT that the packing left in the folder
# (with that file deleted before each run, all three pass on both). The
# three marks go when the stub takes the packer's batch.
class PackThenRun:
    kernel = None

    @classmethod
    def setUpClass(cls):
        code = dos_helper("PARAMS.COM")
        files = {"TOOLS/LHARC.EXE": dos_program("LHARC.EXE")}
        steps = [Step(path_with(cls.kernel, r"C:\TOOLS"), screen=False)]
        cls.runs = {}
        for folder, commands in SCENARIOS.items():
            files[f"{folder}/PARAMS.COM"] = code
            if folder == "TWO":
                files["TWO/OTHER.COM"] = code
            for command in commands:
                if command in RUNS:
                    cls.runs.setdefault(folder, []).append(len(steps))
                steps.append(Step(command, cwd=folder, screen=False, stdout=command in RUNS))
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=240)

    def folder(self, name):
        prefix = name + "/"
        return {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}

    def said(self, folder):
        return "\n".join("%s: %s" % (self.results[n].exit_code,
                                     self.results[n].stdout.decode("latin-1"))
                         for n in self.runs[folder])

    @unittest.expectedFailure
    def test_packed_then_run_with_its_parameters(self):
        got = self.folder("ONCE")
        self.assertEqual(got.get("PARAMS.TXT"), b" -v", self.said("ONCE"))
        self.assertEqual(sorted(got), ["PARAMS.COM", "PARAMS.TXT"], self.said("ONCE"))

    @unittest.expectedFailure
    def test_two_packed_in_one_folder_both_run(self):
        got = self.folder("TWO")
        self.assertEqual((got.get("FIRST.TXT"), got.get("PARAMS.TXT")), (b" /a", b" /b"),
                         self.said("TWO"))
        self.assertEqual(sorted(got), ["FIRST.TXT", "OTHER.COM", "PARAMS.COM", "PARAMS.TXT"],
                         self.said("TWO"))

    @unittest.expectedFailure
    def test_one_result_runs_twice(self):
        got = self.folder("TWICE")
        self.assertEqual((got.get("FIRST.TXT"), got.get("PARAMS.TXT")), (b" x", b" x"),
                         self.said("TWICE"))
        self.assertEqual(got["PARAMS.COM"], got["PACKED.BIN"])
        self.assertEqual(sorted(got), ["FIRST.TXT", "PACKED.BIN", "PARAMS.COM", "PARAMS.TXT"],
                         self.said("TWICE"))


class PackThenRunUnderDosBox(PackThenRun, unittest.TestCase):
    kernel = DOSBOX


class PackThenRunUnderFreeDos(PackThenRun, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
