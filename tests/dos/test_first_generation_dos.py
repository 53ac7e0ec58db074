"""The first archiver's results run as its users run them, under DOSBox and
under FreeDOS: its stub unpacks the two -lz5- members and runs the batch,
which starts the program under its hidden name with the parameters it was
packed with, then erases it and itself. The program is PARAMS.COM (it
writes its command tail to PARAMS.TXT), once bare and once with 50 KB of
code-like bytes behind it, so that the copies run through the 4 KB ring a
dozen times."""
import unittest

from tests.support import first_generation
from tests.support.dos_session import Step, dos_helper
from tests.support.kernels import DOSBOX, FREEDOS
from tests.support.textgen import x86_like

PARAMS = ["-v", "50%", "/x"]
# folder -> (stub, 50 KB behind the program)
CASES = {"COMBARE": ("com", False), "COMBIG": ("com", True), "EXEBIG": ("exe", True)}


class FirstGenerationRuns:
    kernel = None

    @classmethod
    def setUpClass(cls):
        files, steps, cls.step_of, cls.programs = {}, [], {}, {}
        for folder, (stub, big) in CASES.items():
            program = dos_helper("PARAMS.COM") + (x86_like(62, 50 * 1024) if big else b"")
            name = "PROG." + stub.upper()
            files["%s/%s" % (folder, name)] = first_generation.build_result(
                "PROG.COM", program, PARAMS, stub=stub)
            cls.programs[folder] = program
            cls.step_of[folder] = len(steps)
            steps.append(Step(name, cwd=folder, screen=False, stdout=True))
        cls.results, cls.after = cls.kernel.run_dos(files, steps, timeout=300)

    def test_the_batch_runs_the_program_with_its_parameters(self):
        for folder, (stub, _) in CASES.items():
            with self.subTest(folder):
                r = self.results[self.step_of[folder]]
                self.assertEqual(r.exit_code, 0, r.stdout)
                got = {k.split("/", 1)[1]: v for k, v in self.after.items()
                       if k.startswith(folder + "/")}
                # The batch doubled the %: the program sees it once.
                self.assertEqual(got.pop("PARAMS.TXT", None), b" -v 50% /x")
                # The hidden copy and the batch erased themselves.
                self.assertEqual(sorted(got), ["PROG." + stub.upper()])


class FirstGenerationRunsUnderDosBox(FirstGenerationRuns, unittest.TestCase):
    kernel = DOSBOX


class FirstGenerationRunsUnderFreeDos(FirstGenerationRuns, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
