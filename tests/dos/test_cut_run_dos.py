"""A packing cut short (a reset while the archiver ran) leaves the program
only under its hidden name, beside the batch and NAME.LZH of that run. On
DOS as on the host, SFXWRAP NAME.EXT then names the hidden copy and exits
1, and SFXWRAP /U NAME.EXT gives the program back and erases that run's
batch and archive, under DOSBox and under FreeDOS."""
import unittest

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_program
from tests.support.kernels import DOSBOX, FREEDOS
from tests.support.textgen import program_bytes
from tests.support.undo import cut_run_files

PROGRAM = program_bytes(3000)
# folder -> (what the cut run left, what must stay beside PROG.COM)
CASES = {
    "AFTERA": (cut_run_files("PROG.COM", PROGRAM, ["-v"], "whole"), {}),
    "INA": (cut_run_files("PROG.COM", PROGRAM, [], "cut"), {}),
    "MINE": ({"QSPH.COM": PROGRAM, "PROG.LZH": b"the user's own"}, {"PROG.LZH": b"the user's own"}),
}
SAID = "ERROR: PROG.COM is left as QSPH.COM: SFXWRAP /U PROG.COM gives it back."


class CutRun:
    kernel = None

    @classmethod
    def setUpClass(cls):
        files, steps, cls.step_of = {}, [], {}
        for folder, (left, _) in CASES.items():
            files.update({f"{folder}/{name}": data for name, data in left.items()})
            cls.step_of[(folder, "pack")] = len(steps)
            steps.append(Step(f"{PROGRAM_DRIVE}\\SFXWRAP.COM PROG.COM", cwd=folder))
            cls.step_of[(folder, "undo")] = len(steps)
            steps.append(Step(f"{PROGRAM_DRIVE}\\SFXWRAP.COM /U PROG.COM", cwd=folder))
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM"),
                                    "LHARC.EXE": dos_program("LHARC.EXE")}, timeout=300)

    def test_named_then_given_back(self):
        for folder, (_, stay) in CASES.items():
            with self.subTest(folder):
                packed = self.results[self.step_of[(folder, "pack")]]
                self.assertEqual(packed.exit_code, 1)
                self.assertIn(SAID, packed.screen_text)
                undone = self.results[self.step_of[(folder, "undo")]]
                self.assertEqual(undone.exit_code, 0)
                self.assertIn("Restored PROG.COM from QSPH.COM, where a run cut short had left it.",
                              undone.screen_text)
                prefix = folder + "/"
                after = {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}
                self.assertEqual(after, dict(stay, **{"PROG.COM": PROGRAM}))


class CutRunUnderDosBox(CutRun, unittest.TestCase):
    kernel = DOSBOX


class CutRunUnderFreeDos(CutRun, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
