"""The archiver's memory when the packer starts it, under DOSBox and under
FreeDOS: SFXWRAP.COM stays resident and the archiver runs through a second
COMMAND.COM in what is left. Two programs that only a working window
compresses: 60,000 bytes made of one 20 KB block three times, and 64,000
bytes of program-like code (a COM program as large as one gets). Each result
must be smaller than its program, hold no stored member, and be the host's
packing byte for byte."""
import shutil
import unittest
from pathlib import Path

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_program
from tests.support.host import Folder, host_program, run
from tests.support.kernels import DOSBOX, FREEDOS, as_the_kernel_dates, path_with
from tests.support.textgen import x86_like

# Where the archive starts in a COM result.
ARCHIVE_AT = 1290

# name -> (program, the most the result may have, a method it must use)
PROGRAMS = {
    # Under half only when the window reaches back 20 KB to the copies.
    "THRICE.COM": (x86_like(31, 20_000) * 3, 30_000, None),
    "WIDE.COM": (x86_like(22, 64_000), 64_000 * 2 // 3, b"-lh7-"),
}


def methods(result):
    """The method of each member of a COM result's archive."""
    found, at = [], ARCHIVE_AT
    while at < len(result) and result[at] != 0:
        found.append(result[at + 2:at + 7])
        at += 2 + result[at] + int.from_bytes(result[at + 7:at + 11], "little")
    return found


class PackingMemory:
    kernel = None

    @classmethod
    def setUpClass(cls):
        files = {"TOOLS/LHARC.EXE": dos_program("LHARC.EXE")}
        steps = [Step(path_with(cls.kernel, r"C:\TOOLS"), screen=False)]
        for name, (data, _, _) in PROGRAMS.items():
            folder = name[:-4]
            files[f"{folder}/{name}"] = data
            steps.append(Step(rf"{PROGRAM_DRIVE}\SFXWRAP.COM {name}", cwd=folder))
        results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=300)
        cls.packing = dict(zip(PROGRAMS, results[1:]))

    def result(self, name):
        result = self.after.get(f"{name[:-4]}/{name}")
        self.assertIsNotNone(result, "no %s after packing:\n%s"
                             % (name, "\n".join(self.packing[name].screen_text)))
        return result

    def test_the_archiver_compresses_beside_the_packer(self):
        for name, (program, most, method) in PROGRAMS.items():
            with self.subTest(name):
                self.assertEqual(self.packing[name].exit_code, 0)
                result = self.result(name)
                screen = "\n".join(self.packing[name].screen_text)
                used = methods(result)
                self.assertNotIn(b"-lh0-", used, screen)
                if method:
                    self.assertIn(method, used, screen)
                self.assertLessEqual(len(result), most, screen)
                self.assertIn("   %d bytes saved." % (len(program) - len(result)), screen)

    def test_same_bytes_as_the_host(self):
        for name, (program, _, _) in PROGRAMS.items():
            with self.subTest(name), Folder({name: program}) as work:
                tools = Path(str(work.path) + "-bin")
                tools.mkdir()
                try:
                    for tool in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
                        shutil.copy(host_program(tool), tools / tool)
                    code, _, err = run(tools / "sfxwrap", [name], work.path,
                                       {"PATH": f"{tools}:/usr/bin:/bin"})
                finally:
                    shutil.rmtree(tools)
                self.assertEqual(code, 0, err)
                dos = self.result(name)
                host = as_the_kernel_dates(self.kernel, dos, work.files()[name])
                self.assertTrue(host == dos, "%s: the DOS result differs from the host's" % name)


class PackingMemoryUnderDosBox(PackingMemory, unittest.TestCase):
    kernel = DOSBOX


class PackingMemoryUnderFreeDos(PackingMemory, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
