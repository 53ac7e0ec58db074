"""The programs' own switches: "/?" on both targets, "--help" and
"--version" on the host, show the usage text (the version adds the
program's and the project's version) and exit with 0; the same words
anywhere else, or the host's switches on DOS, change nothing."""
import re
import unittest

from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_program, run_dos
from tests.support.host import Folder, host_program, run
from tests.release.release_build import VERSION

USAGE = {"sfxwrap": b"Usage:  SFXWRAP somefile.ext [command line parameters for your program]",
         "sfxprobe": b"Usage:  SFXPROBE somefile.ext [/C]"}
# What the help switch shows behind the usage text that a run without
# parameters shows: the packer adds its undo.
HELP_ADDS = {"sfxwrap": b"\r\nSFXWRAP /U somefile.ext gives back the program that SFXWRAP packed "
                        b"into\r\nsomefile.ext, under its own name, and shows the parameters it "
                        b"was packed with.\r\n",
             "sfxprobe": b""}
VERSION_LINE = {"sfxwrap": b"\r\n\r\nSFXWRAP version 1.0, sfxkit %s\r\n" % VERSION.encode(),
                "sfxprobe": b"unique name.\r\n\r\nSFXPROBE version 1.2, sfxkit %s\r\n"
                            % VERSION.encode()}


def host_run(program, words):
    with Folder() as folder:
        return run(host_program(program), words, folder.path)


class HostSwitches(unittest.TestCase):
    def test_help_switches_show_what_no_parameters_show(self):
        for program in USAGE:
            _, plain, _ = host_run(program, [])
            self.assertIn(USAGE[program], plain)
            self.assertNotIn(b"/U", plain)
            for switch in ("/?", "--help"):
                with self.subTest(program=program, switch=switch):
                    code, out, err = host_run(program, [switch])
                    self.assertEqual((code, out, err), (0, plain + HELP_ADDS[program], b""))

    def test_version_adds_the_program_and_project_version(self):
        for program in USAGE:
            with self.subTest(program):
                _, plain, _ = host_run(program, [])
                code, out, _ = host_run(program, ["--version"])
                self.assertEqual(code, 0)
                self.assertTrue(out.startswith(plain.rstrip(b"\r\n")), out)
                self.assertTrue(out.endswith(VERSION_LINE[program]), out[-120:])

    def test_the_switches_count_only_as_the_first_word_and_only_exactly(self):
        cases = [
            ("sfxprobe", ["*.COM", "--version"], b"Searching for *.COM"),
            ("sfxprobe", ["*.COM", "/?"], b"Searching for *.COM"),
            ("sfxprobe", ["--HELP"], b'Must check either "EXE" or "COM" files'),
            ("sfxprobe", ["/??"], b'Must check either "EXE" or "COM" files'),
            ("sfxwrap", ["NONE.COM", "--help"], b"ERROR: "),
            ("sfxwrap", ["-?"], b"ERROR: "),
        ]
        for program, words, expected in cases:
            with self.subTest(" ".join([program, *words])):
                _, out, _ = host_run(program, words)
                self.assertIn(expected, out)
                self.assertNotIn(b"sfxkit", out)
                self.assertNotIn(USAGE[program], out)


class DosSwitches(unittest.TestCase):
    """Under DOS, /? is the only switch; the host's words are file names."""

    @classmethod
    def setUpClass(cls):
        programs = {n: dos_program(n) for n in ("SFXWRAP.COM", "SFXPROBE.COM")}
        cls.words = ["", " /?", " --help", " --version"]
        steps = [Step(rf"{PROGRAM_DRIVE}\{name}{w}", stdout=name == "SFXPROBE.COM")
                 for name in programs for w in cls.words]
        cls.results, cls.after = run_dos({}, steps, programs=programs, timeout=60)

    def result(self, program, word):
        index = ["SFXWRAP.COM", "SFXPROBE.COM"].index(program) * len(self.words)
        return self.results[index + self.words.index(word)]

    def test_slash_question_mark_shows_the_usage_as_no_parameters_do(self):
        wrap = self.result("SFXWRAP.COM", " /?")
        self.assertEqual(wrap.exit_code, 0)
        bare = self.result("SFXWRAP.COM", "").screen_text
        while bare and not bare[-1]:
            bare = bare[:-1]
        added = HELP_ADDS["sfxwrap"].decode().split("\r\n")[:-1]
        self.assertEqual(wrap.screen_text[:len(bare) + len(added)], bare + added)
        self.assertFalse(any(wrap.screen_text[len(bare) + len(added):]))
        self.assertIn(USAGE["sfxwrap"].decode(), wrap.screen_text)
        probe = self.result("SFXPROBE.COM", " /?")
        self.assertEqual(probe.exit_code, 0)
        self.assertEqual(probe.stdout, self.result("SFXPROBE.COM", "").stdout)
        self.assertIn(USAGE["sfxprobe"], probe.stdout)

    def test_the_hosts_switches_are_no_switches_on_dos(self):
        for word in (" --help", " --version"):
            with self.subTest(word):
                wrap = "\n".join(self.result("SFXWRAP.COM", word).screen_text)
                self.assertRegex(wrap, re.compile(r"^ERROR: ", re.M))
                self.assertNotIn("Usage:", wrap)
                probe = self.result("SFXPROBE.COM", word).stdout
                self.assertIn(b'Must check either "EXE" or "COM" files', probe)
                self.assertNotIn(b"sfxkit", probe)
        self.assertEqual(self.after, {})


if __name__ == "__main__":
    unittest.main()
