"""Names whose hidden copy needs a character of its own: a 9 (which moved up
is ':'), a '-' (a second dot) and a '~' (code 127, which the stub refuses).
Each is packed by the DOS build and run where it was packed, under DOSBox
and under FreeDOS: the result must unpack, start the program with its
parameters and clean up after itself."""
import unittest

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.kernels import DOSBOX, FREEDOS, path_with

# folder -> (program, its hidden name, the result, the name that runs it);
# a small EXE program packs into a COM file
NAMES = {
    "NINE": ("WIN95.COM", "XJO06.COM", "WIN95.COM", "WIN95"),
    "DASH": ("A-B.COM", "B_C.COM", "A-B.COM", "A-B"),
    "TILDE": ("SETUP~1.COM", "TFUVQ_2.COM", "SETUP~1.COM", "SETUP~1"),
    "EXE": ("MAKE9.EXE", "NBLF0.EXE", "MAKE9.COM", "MAKE9"),
}


class HiddenNames:
    kernel = None

    @classmethod
    def setUpClass(cls):
        params = dos_helper("PARAMS.COM")
        files = {"TOOLS/LHARC.EXE": dos_program("LHARC.EXE")}
        steps = [Step(path_with(cls.kernel, r"C:\TOOLS"), screen=False)]
        cls.step_of = {}
        for folder, (name, _, _, command) in NAMES.items():
            files[f"{folder}/{name}"] = params
            cls.step_of[(folder, "pack")] = len(steps)
            steps.append(Step(f"{PROGRAM_DRIVE}\\SFXWRAP.COM {name} -{folder}", cwd=folder))
            cls.step_of[(folder, "run")] = len(steps)
            steps.append(Step(command, cwd=folder, screen=False, stdout=True))
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=300)

    def test_each_packs_and_runs(self):
        for folder, (name, hidden, result, _) in NAMES.items():
            with self.subTest(name):
                packed = self.results[self.step_of[(folder, "pack")]]
                self.assertEqual(packed.exit_code, 0, packed.stdout)
                self.assertIn(f"   DEL     {hidden}", packed.screen_text)
                ran = self.results[self.step_of[(folder, "run")]]
                self.assertEqual(ran.exit_code, 0, ran.stdout)
                prefix = folder + "/"
                left = sorted(k[len(prefix):] for k in self.after if k.startswith(prefix))
                self.assertEqual(self.after.get(prefix + "PARAMS.TXT"), f" -{folder}".encode())
                self.assertEqual(left, sorted([result, "PARAMS.TXT"]))


class HiddenNamesUnderDosBox(HiddenNames, unittest.TestCase):
    kernel = DOSBOX


class HiddenNamesUnderFreeDos(HiddenNames, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
