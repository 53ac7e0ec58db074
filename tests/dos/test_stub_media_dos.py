"""The self-extractor stub where DOS will not let it write, under DOSBox and
under FreeDOS, in one session per kernel:

- a packed file run from a read-only medium (B:, which the runners make a
  CD-ROM under DOSBox and a write-protected floppy under FreeDOS), its batch
  first as the packer writes it, or another member first: the run ends with
  Error 3 and the text of the code DOS gave, and waits for no answer to a
  critical-error question (under FreeDOS a write-protected floppy raises
  one: with DOS's own handler the run would stop at "Abort, Retry, Ignore,
  Fail?" and the session would time out);
- a read-only launcher of an earlier packing in the way of the batch: the
  code DOS gave, not " exists", and the launcher kept;
- the interpreter the stub starts gets DOS's own critical-error handler
  back (COMSPEC names VEC24.COM, which writes the vector it finds, to
  compare with the vector VEC24.COM finds when the session starts it).

What each kernel answers: DOSBox refuses a file it cannot make on a CD-ROM,
in a folder it cannot write and over a read-only file with error 2, which
has no text; FreeDOS answers 5, access denied (on the write-protected floppy
after the critical error, which the stub fails)."""
import unittest

from tests.dos.stub.sfx_build import RAN_BAT, member
from tests.support.dos_session import MEDIUM_DRIVE, PROGRAM_DRIVE, Step
from tests.support.kernels import DOSBOX, FREEDOS
from tests.support.lzh import STORED, archive, com_form, sfx_stub
from tests.support.tools import ROOT, assemble

VEC24_ASM = ROOT / "tests" / "dos" / "stub" / "helpers" / "vec24.asm"
PROGRAM = b"program\r\n"
LAUNCHER = b"@echo off\r\nrem an earlier packing's\r\n"
OUTSIDE = {"OUTSIDE.TXT": b"not the stub's\r\n"}


def batch_first():
    """As the packer has the archiver write it: the batch, then the program."""
    return archive(member("VEDERAZO.BAT", RAN_BAT, STORED), member("XDPVOU.COM", PROGRAM))


def program_first():
    return archive(member("XDPVOU.COM", PROGRAM), member("VEDERAZO.BAT", RAN_BAT, STORED))


class StubMedia:
    kernel = None
    # what follows "Error 3: NAME" when the kernel refuses a file on B: or
    # over a read-only file
    refused = None

    @classmethod
    def setUpClass(cls):
        stub = sfx_stub()
        cls.sfx = {"BATFIRST": com_form(stub, batch_first()),
                   "PROGFIRST": com_form(stub, program_first())}
        medium = {"X.COM": cls.sfx["BATFIRST"], "PROG/X.COM": cls.sfx["PROGFIRST"]}
        cls.files_before = dict(OUTSIDE, **{
            "ROBAT/X.COM": cls.sfx["PROGFIRST"], "ROBAT/VEDERAZO.BAT": LAUNCHER,
            "VECTOR/X.COM": cls.sfx["PROGFIRST"]})
        steps = [
            Step("X.COM", drive=MEDIUM_DRIVE, stdout=True),
            Step("X.COM", cwd="PROG", drive=MEDIUM_DRIVE, stdout=True),
            Step("X.COM", cwd="ROBAT", screen=False, stdout=True),
            Step(r"%s\VEC24.COM" % PROGRAM_DRIVE, cwd="VECTOR", screen=False, stdout=True),
            Step(r"SET COMSPEC=%s\VEC24.COM" % PROGRAM_DRIVE, screen=False),
            Step("X.COM", cwd="VECTOR", screen=False, stdout=True),
            Step("SET COMSPEC=" + cls.kernel.comspec, screen=False),
        ]
        cls.results, cls.after = cls.kernel.run_dos(
            cls.files_before, steps, programs={"VEC24.COM": assemble(VEC24_ASM)},
            readonly=["ROBAT/VEDERAZO.BAT"], timeout=180, medium=medium)

    def out(self, step):
        return self.results[step].stdout.decode("latin-1").splitlines()

    def test_read_only_medium(self):
        for step, name in ((0, "VEDERAZO.BAT"), (1, "XDPVOU.COM")):
            with self.subTest(name):
                result = self.results[step]
                self.assertEqual(self.out(step), ["Error 3: " + name + self.refused])
                self.assertEqual(result.exit_code, 3)
                screen = "\n".join(result.screen_text)
                for word in ("Abort", "Retry", "Fail?"):
                    self.assertNotIn(word, screen)

    def test_read_only_launcher_in_the_way(self):
        # the program is written first and stays, as a member before a
        # refused one always has; the launcher stays as it was
        self.assertEqual(self.out(2), ["Error 3: VEDERAZO.BAT" + self.refused])
        self.assertEqual(self.results[2].exit_code, 3)
        got = {k: v for k, v in self.after.items() if k.startswith("ROBAT/")}
        self.assertEqual(got, {"ROBAT/X.COM": self.sfx["PROGFIRST"],
                               "ROBAT/VEDERAZO.BAT": LAUNCHER, "ROBAT/XDPVOU.COM": PROGRAM})

    def test_interpreter_gets_dos_handler(self):
        direct = self.results[3].stdout
        self.assertRegex(direct.decode("latin-1"), r"^[0-9A-F]{4}:[0-9A-F]{4}\r\n$")
        self.assertEqual(self.results[5].stdout, direct)
        self.assertEqual(self.results[5].exit_code, 0)

    def test_nothing_else_changes(self):
        self.assertEqual({k: v for k, v in self.after.items()
                          if not k.startswith(("ROBAT/", "VECTOR/"))}, OUTSIDE)
        # VEC24.COM in the interpreter's place runs no batch
        got = {k: v for k, v in self.after.items() if k.startswith("VECTOR/")}
        self.assertEqual(got, {"VECTOR/X.COM": self.sfx["PROGFIRST"],
                               "VECTOR/XDPVOU.COM": PROGRAM, "VECTOR/VEDERAZO.BAT": RAN_BAT})


class StubMediaUnderDosBox(StubMedia, unittest.TestCase):
    kernel = DOSBOX
    refused = ""


class StubMediaUnderFreeDos(StubMedia, unittest.TestCase):
    kernel = FREEDOS
    refused = " access denied"


if __name__ == "__main__":
    unittest.main()
