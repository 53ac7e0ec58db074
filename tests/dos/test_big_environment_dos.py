"""Large environments on FreeDOS (FreeCOM started with /E:32000): a program
keeps the used part of its environment in its data segment, above its
stack, and never cuts a variable off. SFXWRAP.COM has room for the largest
used part it reads (32,871 bytes), so it packs under one of about 7 KB and
under one of about 29 KB alike. ENVROOM.COM, a program with 40 KB of data
and so about 19 KB of room, reads the first and ends the run under the
second before anything is touched, with the I/O failure report of error 8
(not enough memory) at 000C, the environment's place. DOSBox's own shell
holds no environment that large."""
import unittest

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.kernels import FREEDOS
from tests.support.textgen import program_bytes

PROGRAM = program_bytes(3000)
# name of the folder -> variables of 115 bytes each
SIZES = {"SEVEN": 60, "LARGE": 250}


def exit_code_to(name):
    """Batch lines that write the last exit code (8, 9 or more, or below 8)
    to `name`."""
    label = name[:-4]
    return [f"IF ERRORLEVEL 9 GOTO {label}M", f"IF ERRORLEVEL 8 GOTO {label}E",
            f"ECHO below 8 >{name}", f"GOTO {label}D",
            f":{label}M", f"ECHO 9 or more >{name}", f"GOTO {label}D",
            f":{label}E", f"ECHO 8 >{name}", f":{label}D"]


def big_batch(variables):
    """Sets `variables` variables of 115 bytes each, then packs PROG.COM and
    runs ENVROOM, each exit code to a file of its own."""
    lines = ["SET V%03d=%s" % (i, "x" * 110) for i in range(variables)]
    lines += [rf"{PROGRAM_DRIVE}\SFXWRAP.COM PROG.COM -v"] + exit_code_to("CODE.TXT")
    lines += [rf"{PROGRAM_DRIVE}\ENVROOM.COM V001 >ROOM.TXT"] + exit_code_to("RCODE.TXT")
    return "".join(line + "\r\n" for line in lines).encode()


class BigEnvironmentOnFreeDos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        files = {}
        steps = []
        for folder, variables in SIZES.items():
            files.update({f"{folder}/PROG.COM": PROGRAM, f"{folder}/BIG.BAT": big_batch(variables),
                          f"{folder}/LHARC.EXE": dos_program("LHARC.EXE")})
            steps.append(Step(FREEDOS.comspec + " /E:32000 /C BIG.BAT", cwd=folder))
        programs = {"SFXWRAP.COM": dos_program("SFXWRAP.COM"),
                    "ENVROOM.COM": dos_helper("ENVROOM.COM")}
        cls.results, cls.after = FREEDOS.run_dos(files, steps, programs=programs, timeout=300)

    def folder(self, folder):
        prefix = folder + "/"
        return {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}

    def test_the_packer_packs_under_either(self):
        for n, folder in enumerate(SIZES):
            with self.subTest(folder):
                got = self.folder(folder)
                self.assertEqual(got["CODE.TXT"].strip(), b"below 8")
                self.assertIn("Operation complete:", self.results[n].screen_text)
                self.assertNotEqual(got["PROG.COM"], PROGRAM)
                self.assertEqual(got["PROG.COM"][1292:1294], b"-l")

    def test_a_program_reads_one_that_fits(self):
        got = self.folder("SEVEN")
        self.assertEqual(got["RCODE.TXT"].strip(), b"below 8")
        self.assertEqual(got["ROOM.TXT"], b"length 110\r\n")

    def test_one_that_does_not_fit_ends_the_run_with_error_8(self):
        got = self.folder("LARGE")
        self.assertEqual(got["RCODE.TXT"].strip(), b"8")
        self.assertEqual(got["ROOM.TXT"], b"Runtime error 008 at 000C:0000.\r\n")


if __name__ == "__main__":
    unittest.main()
