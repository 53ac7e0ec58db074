"""The self-extractor stub's refusals under DOSBox and under FreeDOS: a file
or a folder in the way, a damaged archive, no archive, a name that leaves
the folder, an unknown method, no interpreter, too little memory; and, to
hold them against, a good archive in both forms. Each case is a folder of its
own on C:, all of them run in one session per kernel; afterwards the folder
must hold what the case says, the file in the way must be untouched, and
nothing outside the case folders may have changed."""
import unittest
from dataclasses import dataclass, field

from tests.dos.stub.sfx_build import RAN_BAT, exe_form, member
from tests.support.dos_session import PROGRAM_DRIVE, Step
from tests.support.kernels import DOSBOX, FREEDOS
from tests.support.lzh import STORED, archive, com_form, sfx_stub
from tests.support.textgen import random_bytes, text_bytes
from tests.support.tools import ROOT, assemble

HOG_ASM = ROOT / "tests" / "dos" / "stub" / "helpers" / "hog.asm"
PROGRAM = b"program\r\n"
OUTSIDE = {"OUTSIDE.TXT": b"not the stub's\r\n"}


@dataclass
class Case:
    folder: str
    exe: bool
    archive: bytes
    code: int
    files: dict = field(default_factory=dict)      # what the run leaves besides `before`
    before: dict = field(default_factory=dict)     # in the folder before, untouched after
    ran: bool = False                               # the batch ran (RAN.TXT)
    pre: tuple = ()                                 # commands before the run
    command: str = None                             # instead of running the file itself

    @property
    def name(self):
        return "X.EXE" if self.exe else "X.COM"


def good_archive(*before):
    return archive(*before, member("P.TXT", PROGRAM),
                   member("VEDERAZO.BAT", RAN_BAT, STORED))


def cases():
    bat = member("VEDERAZO.BAT", RAN_BAT, STORED)
    damaged = text_bytes(3, 20_000)
    cut = good_archive(member("BIG.BIN", random_bytes(4, 9000)))[:5000]
    return [
        Case("GOODCOM", False, good_archive(), 0, files={"P.TXT": PROGRAM}, ran=True),
        Case("GOODEXE", True, good_archive(), 0, files={"P.TXT": PROGRAM}, ran=True),
        # A file, and a folder, of a member's name: refused, left as it was.
        Case("INWAY", False, good_archive(), 3, before={"P.TXT": b"mine\r\n"}),
        Case("DIRWAY", True, good_archive(), 3, before={"P.TXT/KEEP.TXT": b"keep\r\n"}),
        # Damaged: a CRC that does not match (the bad file is not left), and
        # a file that ends inside a member's data.
        Case("CRC", False, archive(member("GOOD.TXT", b"good\r\n"),
                                   member("BAD.TXT", damaged, crc=0x1234), bat), 1,
             files={"GOOD.TXT": b"good\r\n"}),
        Case("CUT", False, cut, 1),
        # A stored member whose original size is less than its packed size
        # (its CRC that of the bytes it claims): not written, the batch not run.
        Case("SIZES", False, archive(member("S.TXT", b"abc", STORED, packed=b"abcdef"), bat), 1),
        Case("NOARC", True, b"junk" * 10, 2),
        Case("NAME", False, archive(member("..\\EVIL.TXT", b"evil\r\n"), bat), 5),
        Case("METHOD", False, archive(member("M.BIN", b"m", method=b"-lh9-"), bat), 6),
        Case("NOCS", False, good_archive(), 4, files={"P.TXT": PROGRAM}, pre=("SET COMSPEC=",)),
        # HOG.COM leaves 90 KB free and starts the file in it.
        Case("MEMORY", False, good_archive(), 8,
             command=r"%s\HOG.COM 90 X.COM" % PROGRAM_DRIVE),
    ]


class StubRefusals:
    kernel = None

    @classmethod
    def setUpClass(cls):
        stub = sfx_stub()
        cls.cases = {c.folder: c for c in cases()}
        files = dict(OUTSIDE)
        steps, cls.step_of = [], {}
        for c in cls.cases.values():
            c.sfx = (exe_form if c.exe else com_form)(stub, c.archive)
            files[f"{c.folder}/{c.name}"] = c.sfx
            files.update({f"{c.folder}/{name}": data for name, data in c.before.items()})
            steps += [Step(line, cwd=c.folder, screen=False) for line in c.pre]
            cls.step_of[c.folder] = len(steps)
            # Only a refusal's output is kept: under FreeDOS, a second FreeCOM
            # whose standard output is a file loses the batch's own
            # redirections (RAN.TXT would be empty), as in
            # COMMAND /C COMMAND /C B.BAT >OUT.TXT.
            steps.append(Step(c.command or c.name, cwd=c.folder, screen=False,
                              stdout=c.code != 0))
            if c.pre:
                steps.append(Step("SET COMSPEC=" + cls.kernel.comspec, screen=False))
        cls.files_before = files
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"HOG.COM": assemble(HOG_ASM)}, timeout=240)

    def test_each_case(self):
        for folder, c in self.cases.items():
            with self.subTest(folder):
                result = self.results[self.step_of[folder]]
                out = (result.stdout or b"").decode("latin-1")
                prefix = folder + "/"
                got = {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}
                self.assertEqual(result.exit_code, c.code, out)
                if c.code:
                    self.assertIn("Error %d" % c.code, out)
                expected = dict(c.before, **c.files, **{c.name: c.sfx})
                if c.ran:
                    expected["RAN.TXT"] = b"ran\r\n"
                if c.ran or c.code == 4:
                    expected["VEDERAZO.BAT"] = RAN_BAT
                self.assertEqual(sorted(got), sorted(expected), out)
                for name, data in expected.items():
                    self.assertTrue(got[name] == data, "%s: %s differs" % (folder, name))

    def test_nothing_outside_the_cases_changes(self):
        folders = tuple(c + "/" for c in self.cases)
        self.assertEqual({k: v for k, v in self.after.items() if not k.startswith(folders)},
                         OUTSIDE)


class StubRefusalsUnderDosBox(StubRefusals, unittest.TestCase):
    kernel = DOSBOX


class StubRefusalsUnderFreeDos(StubRefusals, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
