"""The packer's failure roads under DOSBox, with archivers that fail: one
that builds nothing, one that leaves an empty archive. Through
Z:\\COMMAND.COM the runs still count as started, so only the packer's own
checks of the files catch them: the program gets its name back, and the
empty archive, which this run did not write, stays and is named. The DOS screen shows what the host program prints with
equivalent fakes, and both end with exit code 1."""
import shutil
import unittest
from pathlib import Path

from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_program, render_stream, run_dos
from tests.support.host import Folder, host_program, run
from tests.support.tools import assemble

EXIT = "mov ax, 4C00h\nint 21h\n"
# (what, the DOS fake in nasm, the host fake, files afterwards, message)
FAKES = [
    ("builds nothing", EXIT, "#!/bin/sh\nexit 0\n", ["LHARC.EXE", "PROG.COM", "VEDERAZO.BAT"],
     b"Compression not successful."),
    ("leaves an empty archive",
     "mov ah, 3Ch\nxor cx, cx\nmov dx, name\nint 21h\nmov bx, ax\nmov ah, 3Eh\nint 21h\n"
     + EXIT + 'name: db "PROG.LZH", 0\n',
     "#!/bin/sh\n: > PROG.LZH\n", ["LHARC.EXE", "PROG.COM", "PROG.LZH", "VEDERAZO.BAT"],
     b"Compression not successful.\r\nPROG.LZH stays: it is not what this run wrote."),
]
PROGRAM = b"\xb8\x00\x4c\xcd\x21" * 40


def host_output(script):
    with Folder({"PROG.COM": PROGRAM, "LHARC.EXE": script.encode()}) as folder:
        (folder.path / "LHARC.EXE").chmod(0o755)
        tools = Path(str(folder.path) + "-bin")
        tools.mkdir()
        try:
            shutil.copy(host_program("sfxwrap"), tools / "sfxwrap")
            code, out, err = run(tools / "sfxwrap", ["PROG.COM"], folder.path,
                                 {"PATH": f"{folder.path}:/usr/bin:/bin",
                                  "COMSPEC": str(host_program("COMMAND.COM"))})
        finally:
            shutil.rmtree(tools)
        return code, out


class FailureRoadsUnderDosBox(unittest.TestCase):
    def test_program_gets_its_name_back(self):
        files, steps = {}, []
        for index, (_, source, _, _, _) in enumerate(FAKES):
            files[f"CASE{index}/PROG.COM"] = PROGRAM
            files[f"CASE{index}/LHARC.EXE"] = assemble("bits 16\norg 100h\n" + source)
            steps.append(Step(rf"{PROGRAM_DRIVE}\SFXWRAP.COM PROG.COM", cwd=f"CASE{index}"))
        results, after = run_dos(files, steps,
                                 programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")})
        for index, (what, _, script, left, message) in enumerate(FAKES):
            with self.subTest(what):
                code, out = host_output(script)
                self.assertEqual(code, 1)
                self.assertIn(b"\r\nERROR: " + message + b"\r\n", out)
                self.assertEqual(results[index].exit_code, 1)
                self.assertEqual(results[index].screen_text, render_stream(out))
                folder = f"CASE{index}/"
                self.assertEqual(sorted(n[len(folder):] for n in after if n.startswith(folder)),
                                 left)
                self.assertEqual(after[folder + "PROG.COM"], PROGRAM)


if __name__ == "__main__":
    unittest.main()
