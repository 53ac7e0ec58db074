"""The DOS platform's services and handlers under DOSBox.

SVCPROBE (built for both targets) prints the answer of every service call;
the DOS run must answer as the host platform does for the same folder.
HNDCHECK drives the Ctrl-C and critical-error handlers, which DOSBox never
calls itself. One DOSBox session runs all of it."""
import os
import tempfile
import unittest

from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_helper, run_dos
from tests.support.host import Folder, host_helper, host_program, run

FILES_CASE = {
    "DATA.BIN": bytes(range(100)),
    "LOCKED.TXT": b"read-only",
    "ERASE.ME": b"gone soon",
    "SUB/A.TXT": b"a",
}
FIND_CASE = {
    "PROG.COM": b"p" * 10,
    "PXOG.EXE": b"q" * 20,
    "NOEXT": b"n",
    "README.TXT": b"r" * 3,
    "SUB/IN.COM": b"i" * 5,
    "SUB/DEEP/X.TXT": b"",
}
# (pattern, attribute mask in hex); run in FIND_CASE's folder
SEARCHES = [
    ("*.*", "0"),
    ("*.*", "10"),
    ("P?OG.*", "0"),
    ("*.", "0"),
    ("*.COM", "10"),
    ("NOPE*.*", "0"),
    ("NOSUCH\\*.*", "0"),
    ("SUB\\*.*", "10"),
    ("SUB\\DEEP\\*.*", "10"),
]
# Two searches side by side (FIND2), in FIND_CASE's folder.
TWO_SEARCHES = ("P*.*", "*.TXT")
CRITICAL_CODES = [0, 2, 9, 12]
REPORTED_CODES = [0, 12]  # through the run time's failure report
TAIL = " TAIL  two  spaces/x\tand a tab"


def probe(*words):
    return " ".join(["%s\\SVCPROBE.COM" % PROGRAM_DRIVE, *words])


class PlatformUnderDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        files = {"F/" + k: v for k, v in FILES_CASE.items()}
        files.update({"G/" + k: v for k, v in FIND_CASE.items()})
        files["R/KEEP.TXT"] = b"k"
        files["P/IN.TXT"] = b"copied by the child"

        def quiet(command, cwd=""):
            return Step(command, cwd=cwd, stdout=True, screen=False)

        named = [("files", quiet(probe("FILES"), "F"))]
        named += [(("find", p, m), quiet(probe("FIND", p, m), "G")) for p, m in SEARCHES]
        named += [
            ("find2", quiet(probe("FIND2", *TWO_SEARCHES), "G")),
            ("tail", quiet("%s\\SVCPROBE.COM%s" % (PROGRAM_DRIVE, TAIL), "G")),
            ("env", quiet(probe("ENV"))),
            ("break", quiet("%s\\HNDCHECK.COM BREAK" % PROGRAM_DRIVE)),
            ("crit", quiet("%s\\HNDCHECK.COM CRIT %s"
                           % (PROGRAM_DRIVE, " ".join(map(str, CRITICAL_CODES))))),
            ("vectors", quiet("%s\\HNDCHECK.COM VECTORS" % PROGRAM_DRIVE)),
            ("missing", quiet("%s\\SHOWFILE.COM MISSING.TXT" % PROGRAM_DRIVE)),
        ]
        named += [(("report", code), quiet("%s\\HNDCHECK.COM REPORT %d" % (PROGRAM_DRIVE, code),
                                           "R"))
                  for code in REPORTED_CODES]
        named += [
            ("started", quiet(probe("RUN", "COPY IN.TXT A.TXT", "+", "COPY IN.TXT B.TXT"), "P")),
            ("set", Step("SET COMSPEC=C:\\NOPE.COM", screen=False)),
            ("not started", quiet(probe("RUN", "COPY IN.TXT C.TXT"), "P")),
            ("reset", Step("SET COMSPEC=Z:\\COMMAND.COM", screen=False)),
            ("memory", quiet(probe("MEMORY", "REM", "quiet"))),
        ]
        programs = {name: dos_helper(name)
                    for name in ("SVCPROBE.COM", "HNDCHECK.COM", "SHOWFILE.COM")}
        results, cls.after = run_dos(files, [step for _, step in named], programs=programs,
                                     readonly=["F/LOCKED.TXT"])
        cls.answers = {key: result for (key, _), result in zip(named, results)}

    def host_probe(self, files, words, readonly=()):
        """Runs the host's svcprobe in a folder of `files`, standard output
        to a file as on DOS; returns (exit code, output, files afterwards)."""
        with Folder(files) as folder, tempfile.TemporaryFile() as out:
            for name in readonly:
                os.chmod(folder.path / name, 0o444)
            code, _, err = run(host_helper("svcprobe"), words, folder.path, stdout=out)
            out.seek(0)
            return code, out.read(), folder.files()

    def test_file_calls_answer_as_on_the_host(self):
        code, out, files = self.host_probe(FILES_CASE, ["FILES"], readonly=["LOCKED.TXT"])
        dos = self.answers["files"]
        self.assertEqual(dos.stdout.decode("ascii").splitlines(),
                         out.decode("ascii").splitlines())
        self.assertEqual((dos.exit_code, code), (0, 0))
        on_dos = {k[2:]: v for k, v in self.after.items() if k.startswith("F/")}
        self.assertEqual(on_dos, files)
        # Not only alike, but right: a write of no bytes kept the length.
        self.assertEqual(on_dos["RENAMED.TXT"], b"hELlo")

    def test_searches_list_what_the_host_lists(self):
        for pattern, mask in SEARCHES:
            with self.subTest(pattern=pattern, mask=mask):
                dos = self.answers["find", pattern, mask]
                code, out, _ = self.host_probe(FIND_CASE, ["FIND", pattern, mask])
                # The order is DOSBox's own (folders came first); the host's by name.
                dos_lines = dos.stdout.decode("ascii").splitlines()
                host_lines = out.decode("ascii").splitlines()
                self.assertEqual(dos_lines[-1], host_lines[-1])  # the ending code
                self.assertEqual(sorted(dos_lines), sorted(host_lines))
                self.assertEqual(dos.exit_code, 0)

    def test_two_searches_keep_apart_as_on_the_host(self):
        dos = self.answers["find2"].stdout.decode("ascii").splitlines()
        _, out, _ = self.host_probe(FIND_CASE, ["FIND2", *TWO_SEARCHES])
        host = out.decode("ascii").splitlines()
        # Each search's own entries, in each kernel's own order.
        for mark, names in (("A", ["PROG.COM", "PXOG.EXE"]), ("B", ["README.TXT"])):
            with self.subTest(search=mark):
                self.assertEqual(sorted(line for line in dos if line.startswith(mark + " ")),
                                 ["%s %s" % (mark, name) for name in names])
                self.assertEqual(sorted(line for line in host if line.startswith(mark + " ")),
                                 ["%s %s" % (mark, name) for name in names])
        self.assertEqual(dos[-2:], ["end A: 18", "end B: 18"])
        self.assertEqual(host[-2:], dos[-2:])

    def test_dot_entries_are_not_reported(self):
        out = self.answers["find", "SUB\\DEEP\\*.*", "10"].stdout
        names = [line.split()[0] for line in out.decode("ascii").splitlines()]
        self.assertEqual(names, ["X.TXT", "end:"])

    def test_command_tail_is_kept_from_the_dta(self):
        # Read at start-up, before a search wrote over PSP:80h.
        self.assertEqual(self.answers["tail"].stdout, b"[" + TAIL.encode("ascii") + b"]\r\n")

    def test_environment_block(self):
        lines = self.answers["env"].stdout.decode("ascii").splitlines()
        self.assertEqual(lines, ["COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\",
                                 "program=%s\\SVCPROBE.COM" % PROGRAM_DRIVE])

    def test_ctrl_c_ends_the_run_with_255(self):
        self.assertEqual(self.answers["break"].exit_code, 255)
        self.assertEqual(self.answers["break"].stdout, b"")

    def test_critical_error_fails_the_call_with_150_plus_its_code(self):
        lines = self.answers["crit"].stdout.decode("ascii").splitlines()
        expected = ["code %d: returned %d, handler answered 3" % (c, 150 + c)
                    for c in CRITICAL_CODES]
        self.assertEqual(lines, expected + ["then a missing file: 2"])
        self.assertEqual(self.answers["crit"].exit_code, 0)

    def test_io_failure_report_as_on_the_host(self):
        with Folder() as folder, tempfile.TemporaryFile() as out:
            code, _, _ = run(host_helper("showfile"), ["MISSING.TXT"], folder.path, stdout=out)
            out.seek(0)
            host_out = out.read()
        self.assertEqual(self.answers["missing"].stdout, host_out)
        self.assertTrue(host_out.startswith(b"Runtime error 002 at "), host_out)
        self.assertEqual((self.answers["missing"].exit_code, code), (2, 2))

    def test_critical_error_ends_the_run_through_the_report(self):
        for code in REPORTED_CODES:
            with self.subTest(code=code):
                result = self.answers["report", code]
                number = 150 + code
                # The location's segment half names the operation: 2, create.
                self.assertEqual(result.stdout, b"creating\r\nRuntime error %03d at 0002:0000.\r\n"
                                 % number)
                self.assertEqual(result.exit_code, number)
        on_dos = {k: v for k, v in self.after.items() if k.startswith("R/")}
        self.assertEqual(on_dos, {"R/KEEP.TXT": b"k"})  # nothing was created

    def test_program_start_runs_the_interpreter_and_comes_back(self):
        lines = self.answers["started"].stdout.decode("ascii").splitlines()
        # What the probe wrote reaches the shared standard output before each
        # child starts, so every child's text follows "run: " in order.
        words = [line.split()[0] for line in lines if line.strip()]
        # "run: ", the child's "1 File(s) copied.", then the status 0.
        self.assertEqual(words, ["run:", "1", "0", "run:", "1", "0", "then"], lines)
        self.assertEqual(sum("1 File(s) copied" in line for line in lines), 2)
        self.assertEqual(lines[-1], "then a search: 0")
        self.assertEqual(self.answers["started"].exit_code, 0)
        on_dos = {k: v for k, v in self.after.items() if k.startswith("P/")}
        made = b"copied by the child"
        self.assertEqual(on_dos, {"P/IN.TXT": made, "P/A.TXT": made, "P/B.TXT": made})

    def test_program_start_of_a_missing_interpreter_fails_with_2(self):
        self.assertEqual(self.answers["not started"].stdout.decode("ascii").splitlines(),
                         ["run: 2", "then a search: 0"])
        self.assertEqual(self.answers["not started"].exit_code, 0)

    def test_far_memory_and_heap_as_on_the_host(self):
        with Folder() as folder, tempfile.TemporaryFile() as out:
            # A child that writes nothing, as REM on DOS.
            program = host_helper("svcprobe")
            # The helpers lie apart from the programs: COMSPEC names the
            # interpreter that would otherwise be found beside them.
            code, _, err = run(program, ["MEMORY", str(program), "EXIT"], folder.path, stdout=out,
                               env={"COMSPEC": str(host_program("COMMAND.COM"))})
            out.seek(0)
            host_lines = out.read().decode("ascii").splitlines()
        dos_lines = self.answers["memory"].stdout.decode("ascii").splitlines()
        self.assertEqual(dos_lines, host_lines)
        self.assertIn("far copy over 32 KB: 0 wrong bytes 0", dos_lines)
        self.assertIn("far put and get: 0 wrong bytes 0", dos_lines)
        # Equal for 0, 2, 255 and 300 bytes; limits 0, 1, 3, 100, 256, 300.
        self.assertIn("far match of 0 0 0 0 0 0 0", dos_lines)
        self.assertIn("far match of 2 0 1 2 2 2 2", dos_lines)
        self.assertIn("far match of 255 0 1 3 100 255 255", dos_lines)
        self.assertIn("far match of 300 0 1 3 100 256 300", dos_lines)
        # The free record survived the start: the block is found again.
        self.assertIn("take again: 0 at 0", dos_lines)
        self.assertEqual((self.answers["memory"].exit_code, code), (0, 0), err)

    def test_vectors_are_put_back_and_taken_again(self):
        self.assertEqual(self.answers["vectors"].stdout.decode("ascii").splitlines(), [
            "running: INT 23h ours, INT 24h ours",
            "swapped: INT 23h not ours, INT 24h not ours",
            "swapped back: INT 23h ours, INT 24h ours",
        ])


if __name__ == "__main__":
    unittest.main()
