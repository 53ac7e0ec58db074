"""The whole cycle under DOSBox and under FreeDOS: SFXWRAP.COM packs a program that records its
parameters; the result, run, unpacks it and the launcher batch starts it with
those parameters and removes it and itself; SFXPROBE.COM flags the result and
turns it back into an LZH archive that lhasa unpacks to the same files. Once
with a COM result, once with a program too large for one (an EXE result)."""
import shutil
import tempfile
import unittest
from pathlib import Path

from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.host import Folder, host_program, run
from tests.support.kernels import DOSBOX, FREEDOS, as_the_kernel_dates, path_with
from tests.support.lzh import exe_header
from tests.support.peers import lhasa_test, lhasa_unpack, seven_zip_test
from tests.support.textgen import random_bytes, x86_like


def exe_around(com_code, overlay):
    """An EXE whose image sits at PSP:0100 like a COM's, followed by bytes
    that are not loaded: large, yet the same small program."""
    return exe_header(len(com_code)) + com_code + overlay


def hidden_name(name):
    """The packer's hidden name: each letter of the name part one higher."""
    stem, extension = name.encode().split(b".")
    return bytes(c + 1 for c in stem) + b"." + extension


def batch(hidden, params):
    return (b"@echo off\r\n" + hidden + params + b"\r\nDEL     " + hidden +
            b"\r\nDEL      VEDERAZO.BAT\r\n")


# (case folder, program name, parameters, archive offset of the result,
#  where the archiver lies: along PATH or in the case folder)
CASES = [
    ("SMALL", "PARAMS.COM", ["-v", "/x"], 1290, "TOOLS"),
    ("LARGE", "PARAMS.EXE", ["-a", "B"], 1322, "LARGE"),
    # A program of 64 KB, packed with the packer resident beside the
    # archiver (test_packing_memory_dos.py: how well).
    ("WIDE", "WIDEPARM.COM", ["/w"], 1290, "WIDE"),
]
STEPS_PER_CASE = 5


class Cycle:
    kernel = None
    cases = CASES

    @classmethod
    def setUpClass(cls):
        code = dos_helper("PARAMS.COM")
        cls.programs = {"PARAMS.COM": code,
                        "PARAMS.EXE": exe_around(code, random_bytes(6, 70000)),
                        # Code that never runs after the program's own.
                        "WIDEPARM.COM": code + x86_like(22, 64_000 - len(code))}
        lharc = dos_program("LHARC.EXE")
        files, steps = {}, []
        for folder, name, params, _, tools in cls.cases:
            files[f"{folder}/{name}"] = cls.programs[name]
            files[f"{tools}/LHARC.EXE"] = lharc
            steps += [
                Step(path_with(cls.kernel, f"C:\\{tools}"), screen=False),
                Step(" ".join([rf"{PROGRAM_DRIVE}\SFXWRAP.COM", name, *params]), cwd=folder),
                # The result runs beside the batch the packing left, as a
                # user's does: it takes that file for its own.
                Step("COPY VEDERAZO.BAT BATCH.TXT", cwd=folder, screen=False),
                Step(name, cwd=folder, screen=False),
                Step(rf"{PROGRAM_DRIVE}\SFXPROBE.COM *.{name[-3:]} /C", cwd=folder,
                     screen=False, stdout=True),
            ]
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={n: dos_program(n) for n in ("SFXWRAP.COM", "SFXPROBE.COM")},
            timeout=300)

    def step(self, case, number):
        return self.results[case * STEPS_PER_CASE + 1 + number]

    def test_packing_reports_and_leaves_the_result_and_the_batch(self):
        for case, (folder, name, params, offset, _) in enumerate(self.cases):
            with self.subTest(name):
                self.assertEqual(self.step(case, 0).exit_code, 0)
                hidden = hidden_name(name)
                self.assertEqual(self.after[f"{folder}/BATCH.TXT"],
                                 batch(hidden, b"".join(b" " + p.encode() for p in params)))
                result = self.after[f"{folder}/{name}"]
                self.assertEqual(result[offset + 2:offset + 4], b"-l")
                screen = "\n".join(self.step(case, 0).screen_text)
                size = len(self.programs[name])
                self.assertIn("   Original Size:   %10d" % size, screen)
                self.assertIn("   Compressed Size: %10d" % len(result), screen)
                self.assertIn("   %d bytes saved." % (size - len(result)), screen)

    def test_result_runs_the_program_with_its_parameters_and_cleans_up(self):
        for case, (folder, name, params, _, _) in enumerate(self.cases):
            with self.subTest(name):
                self.assertEqual(self.after[f"{folder}/PARAMS.TXT"],
                                 b"".join(b" " + p.encode() for p in params))
                left = sorted(n.split("/", 1)[1] for n in self.after if n.startswith(folder))
                expected = ["BATCH.TXT", name, "PARAMS.TXT", name[:-4] + ".LZH"]
                if self.cases[case][4] == folder:
                    expected.append("LHARC.EXE")
                self.assertEqual(left, sorted(expected))

    def test_probe_flags_and_converts_the_result(self):
        for case, (folder, name, params, offset, _) in enumerate(self.cases):
            with self.subTest(name):
                out = self.step(case, 3).stdout
                converted = name[:-4] + ".LZH"
                self.assertIn(b"  Found " + name.encode() + b": \r\n"
                              b"Warning!  VEDERAZO.BAT found in this file!\r\n"
                              b"   Creating " + converted.encode() + b"\r\n", out)
                result = self.after[f"{folder}/{name}"]
                lzh = self.after[f"{folder}/{converted}"]
                self.assertEqual(lzh, result[offset:])
                hidden = hidden_name(name)
                with tempfile.TemporaryDirectory() as work:
                    archive = Path(work) / converted
                    archive.write_bytes(lzh)
                    lhasa_test(self, archive, ["VEDERAZO.BAT", hidden.decode()])
                    seven_zip_test(self, archive, ["VEDERAZO.BAT", hidden.decode()])
                    members = lhasa_unpack(self, archive)
                self.assertEqual(members,
                                 {"vederazo.bat": self.after[f"{folder}/BATCH.TXT"],
                                  hidden.decode().lower(): self.programs[name]})

    def test_dos_result_is_the_hosts_byte_for_byte(self):
        for case, (folder, name, params, _, _) in enumerate(self.cases):
            with self.subTest(name), Folder({name: self.programs[name]}) as work:
                tools = Path(str(work.path) + "-bin")
                tools.mkdir()
                try:
                    for tool in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
                        shutil.copy(host_program(tool), tools / tool)
                    code, _, err = run(tools / "sfxwrap", [name, *params], work.path,
                                       {"PATH": f"{tools}:/usr/bin:/bin"})
                finally:
                    shutil.rmtree(tools)
                self.assertEqual(code, 0, err)
                dos = self.after[f"{folder}/{name}"]
                self.assertEqual(as_the_kernel_dates(self.kernel, dos, work.files()[name]), dos)


class CycleUnderDosBox(Cycle, unittest.TestCase):
    kernel = DOSBOX


class CycleUnderFreeDos(Cycle, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
