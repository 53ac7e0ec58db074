"""SFXWRAP.COM under an environment of many kilobytes, on FreeDOS (FreeCOM
started with /E:32000): the packer keeps the used part of its environment
in its own segment, between its data and its stack. One that fits (about
7 KB) packs as ever; one that does not (about 14 KB) ends the run before
anything is touched with the I/O failure report of error 8 (not enough
memory) at 000C, the environment's place, never with a variable cut off.
DOSBox's own shell holds no environment that large."""
import unittest

from tests.support.dos_session import Step, dos_program
from tests.support.kernels import FREEDOS
from tests.support.textgen import program_bytes

PROGRAM = program_bytes(3000)


def big_batch(variables):
    """Sets `variables` variables of 115 bytes each, packs, and writes the
    exit code (8, 9 or more, or below 8) to CODE.TXT."""
    lines = ["SET V%03d=%s" % (i, "x" * 110) for i in range(variables)]
    lines += [r"D:\SFXWRAP.COM PROG.COM -v",
              "IF ERRORLEVEL 9 GOTO MORE", "IF ERRORLEVEL 8 GOTO EIGHT",
              "ECHO below 8 >CODE.TXT", "GOTO END",
              ":MORE", "ECHO 9 or more >CODE.TXT", "GOTO END",
              ":EIGHT", "ECHO 8 >CODE.TXT", ":END"]
    return "".join(line + "\r\n" for line in lines).encode()


class BigEnvironmentOnFreeDos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        files = {}
        steps = []
        for folder, variables in (("FITS", 60), ("TOOBIG", 120)):
            files.update({f"{folder}/PROG.COM": PROGRAM, f"{folder}/BIG.BAT": big_batch(variables),
                          f"{folder}/LHARC.EXE": dos_program("LHARC.EXE")})
            steps.append(Step(FREEDOS.comspec + " /E:32000 /C BIG.BAT", cwd=folder))
        cls.results, cls.after = FREEDOS.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=300)

    def folder(self, folder):
        prefix = folder + "/"
        return {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}

    def test_an_environment_that_fits_packs(self):
        got = self.folder("FITS")
        self.assertEqual(got["CODE.TXT"].strip(), b"below 8")
        self.assertIn("Operation complete:",
                      self.results[0].screen_text)
        self.assertNotEqual(got["PROG.COM"], PROGRAM)
        self.assertEqual(got["PROG.COM"][1292:1294], b"-l")

    def test_one_that_does_not_fit_ends_the_run_with_error_8(self):
        got = self.folder("TOOBIG")
        self.assertEqual(got["CODE.TXT"].strip(), b"8")
        self.assertIn("Runtime error 008 at 000C:0000.", self.results[1].screen_text)
        self.assertEqual(got["PROG.COM"], PROGRAM)
        self.assertEqual(sorted(got), ["BIG.BAT", "CODE.TXT", "LHARC.EXE", "PROG.COM"])


if __name__ == "__main__":
    unittest.main()
