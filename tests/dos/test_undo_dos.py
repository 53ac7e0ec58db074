"""SFXWRAP.COM /U under DOSBox and under FreeDOS: a program packed right
there by SFXWRAP.COM and LHARC.EXE, results of the host build (a COM from
an EXE program, an EXE stub) and the first archiver's -lz5- results (its
stub in both forms) come back byte for byte under their own names, dated
by their members, and run; a damaged file, one SFXWRAP did not make and
one whose hidden name is taken are refused with exit code 1 and left as
they were."""
import unittest

from tests.support import first_generation
from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper, dos_program
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.kernels import DOSBOX, FREEDOS, expected_failure, path_with
from tests.support.lzh import parse_archive
from tests.support.textgen import program_bytes, random_bytes
from tests.support.trust import archive_offset
from tests.support.undo import hidden_name, result_file

WRAP = PROGRAM_DRIVE + "\\SFXWRAP.COM"
EXE_PROGRAM = b"MZ" + program_bytes(7000, 6)
LARGE_PROGRAM = b"MZ" + random_bytes(8, 70000)


def host_packed(name, program, params):
    """The result the host build makes of `name`: (its name, its bytes)."""
    env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}
    for tool in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
        host_program(tool)
    with Folder({name: program}) as folder:
        code, out, err = run(HOST_BIN / "sfxwrap", [name, *params], folder.path, env)
        assert code == 0, out + err
        results = {k: v for k, v in folder.files().items() if k != "VEDERAZO.BAT"}
        assert len(results) == 1, results
        return next(iter(results.items()))


def member_dates(case, data):
    """{member name: (time, date)} of a self-extracting file or an archive,
    every header field checked by `case`."""
    at = archive_offset(data)
    return {m["name"]: (m["time"], m["date"])
            for m in parse_archive(case, data, 0 if at is None else at)}


class Undo:
    kernel = None

    @classmethod
    def setUpClass(cls):
        cls.params = dos_helper("PARAMS.COM")
        tool_name, tool = host_packed("TOOL.EXE", EXE_PROGRAM, ["-q"])
        large_name, large = host_packed("LARGE.EXE", LARGE_PROGRAM, ["/big"])
        _, packed = host_packed("PROG.COM", program_bytes(3000, 3), [])
        # The first archiver's: -lz5- members and its own stub, both forms.
        cls.lz5 = first_generation.build_result("PROG.COM", program_bytes(6000, 4), ["-a", "%1"])
        cls.lz5_exe = first_generation.build_result("ZAP.EXE", EXE_PROGRAM, ["-z"], stub="exe")
        flipped = bytearray(result_file("PROG.COM", program_bytes(6000, 4), ["-a"]))
        flipped[len(flipped) - 40] ^= 0x40
        cls.packed = {"TOOL": (tool_name, tool), "LARGE": (large_name, large),
                      "LZ5": ("PROG.COM", cls.lz5), "LZ5EXE": ("ZAP.EXE", cls.lz5_exe)}
        cls.cases = {
            # folder: (files, the packed file's name, the program's name, its bytes)
            "TOOL": ({tool_name: tool}, tool_name, "TOOL.EXE", EXE_PROGRAM),
            "LARGE": ({large_name: large}, large_name, "LARGE.EXE", LARGE_PROGRAM),
            "LZ5": ({"PROG.COM": cls.lz5}, "PROG.COM", "PROG.COM", program_bytes(6000, 4)),
            "LZ5EXE": ({"ZAP.EXE": cls.lz5_exe}, "ZAP.EXE", "ZAP.EXE", EXE_PROGRAM),
        }
        cls.refusals = {
            "DAMAGED": ({"PROG.COM": bytes(flipped)}, b"ERROR: PROG.COM is damaged."),
            "PLAIN": ({"PROG.COM": program_bytes(3000, 3)},
                      b"ERROR: PROG.COM was not made by SFXWRAP."),
            "TAKEN": ({"PROG.COM": packed, "QSPH.COM": b"mine"},
                      b"ERROR: QSPH.COM already exists."),
        }
        files = {"TOOLS/LHARC.EXE": dos_program("LHARC.EXE"), "HERE/PROG.COM": cls.params}
        steps = [Step(path_with(cls.kernel, r"C:\TOOLS"), screen=False),
                 # Packed here by the DOS programs, undone, and run.
                 Step(WRAP + " PROG.COM -v 50%", cwd="HERE", screen=False),
                 Step("DEL VEDERAZO.BAT", cwd="HERE", screen=False),
                 Step(WRAP + " /U PROG.COM", cwd="HERE"),
                 Step("LHARC.EXE A DATES PROG.COM", cwd="HERE", screen=False),
                 Step("PROG from the restored copy", cwd="HERE", screen=False)]
        cls.step_of = {"HERE": 3}
        for folder, (case_files, packed_name, _, _) in cls.cases.items():
            files.update({f"{folder}/{k}": v for k, v in case_files.items()})
            cls.step_of[folder] = len(steps)
            steps.append(Step(f"{WRAP} /U {packed_name}", cwd=folder))
            program = cls.cases[folder][2]
            steps.append(Step(f"LHARC.EXE A DATES {program}", cwd=folder, screen=False))
        for folder, (case_files, _) in cls.refusals.items():
            files.update({f"{folder}/{k}": v for k, v in case_files.items()})
            cls.step_of[folder] = len(steps)
            steps.append(Step(f"{WRAP} /U PROG.COM", cwd=folder))
        cls.results, cls.after = cls.kernel.run_dos(
            files, steps, programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")}, timeout=300)

    def folder(self, folder):
        prefix = folder + "/"
        return {k[len(prefix):]: v for k, v in self.after.items() if k.startswith(prefix)}

    def screen(self, folder):
        return self.results[self.step_of[folder]].screen_text

    def test_a_program_packed_here_comes_back_and_runs(self):
        r = self.results[self.step_of["HERE"]]
        self.assertEqual(r.exit_code, 0, r.screen_text)
        got = self.folder("HERE")
        self.assertEqual(got.get("PROG.COM"), self.params)
        self.assertIn("Parameters it was packed with: -v 50%", r.screen_text)
        self.assertTrue(any(line.startswith("Restored PROG.COM, %d bytes, from PROG.COM, "
                                            % len(self.params)) for line in r.screen_text),
                        r.screen_text)
        self.assertNotIn("QSPH.COM", got)
        self.assertEqual(got.get("PARAMS.TXT"), b" from the restored copy")

    def test_results_of_the_host_build_and_of_the_first_archiver(self):
        for folder, (_, packed_name, program_name, program) in self.cases.items():
            with self.subTest(folder):
                r = self.results[self.step_of[folder]]
                self.assertEqual(r.exit_code, 0, r.screen_text)
                packed = self.packed[folder][1]
                self.assertIn("Restored %s, %d bytes, from %s, %d bytes."
                              % (program_name, len(program), packed_name, len(packed)),
                              r.screen_text)
                got = self.folder(folder)
                self.assertEqual(got.get(program_name), program)
                expected = {program_name, "DATES.LZH"}
                self.assertEqual(set(got), expected)
        self.assertIn("Parameters it was packed with: -a %1", self.screen("LZ5"))

    def test_the_restored_program_has_its_members_date(self):
        for folder, (_, _, program_name, _) in self.cases.items():
            with self.subTest(folder):
                packed = self.packed[folder][1]
                hidden = hidden_name(program_name).encode()
                archived = member_dates(self, self.folder(folder)["DATES.LZH"])
                self.assertEqual(archived[program_name.encode()],
                                 member_dates(self, packed)[hidden])

    def test_refusals_exit_1_and_touch_nothing(self):
        for folder, (case_files, line) in self.refusals.items():
            with self.subTest(folder):
                r = self.results[self.step_of[folder]]
                self.assertEqual(r.exit_code, 1, r.screen_text)
                self.assertIn(line.decode(), r.screen_text)
                self.assertEqual(self.folder(folder), case_files)


class UndoUnderDosBox(Undo, unittest.TestCase):
    kernel = DOSBOX
    # DOSBox 0.74 answers INT 21h 5701h and sets no date: the copy keeps the
    # time it was written at.
    test_the_restored_program_has_its_members_date = expected_failure(
        Undo.test_the_restored_program_has_its_members_date)


class UndoUnderFreeDos(Undo, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
