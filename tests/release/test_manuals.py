"""The manuals: the man pages render without a warning under groff, mandoc
and man, and say what they must; the texts of the DOS release are CR LF
plain text of at most 79 columns (FILE_ID.DIZ: 10 lines of 45); and the
messages the packer really gives are the ones its manuals explain."""
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.support.host import Folder, host_program, run
from tests.release.release_build import DOS_BIN, DOS_TEXTS, VERSION, install, need

# What each page must name: every switch, the exit codes, the files.
PAGES = {
    "sfxwrap.1": ["/?", "--help", "--version", "EXIT STATUS", "255", "Runtime error NNN",
                  "VEDERAZO.BAT", "NAME.LZH", "COMSPEC", "PATH", "EXAMPLES", "setsid"],
    "sfxprobe.1": ["/C", "-C", "/L", "/T", "/S", "/E", "/J", "files checked", "too deep for DOS",
                   "only the first name is searched", "All N members are sound.", "/?", "--help", "--version", "EXIT STATUS", "255",
                   "Runtime error NNN", "NAME.LZI", "EXAMPLES"],
}
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "NOTES",
            "EXAMPLES", "SEE ALSO"]


def rendered(page):
    proc = subprocess.run([need("man"), "--warnings", "-l", str(page)], capture_output=True,
                          env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat",
                               PAGER="cat"))
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def flat(text):
    """Text with runs of blanks, line ends and hyphenation undone."""
    return " ".join(text.replace("\u2010", "-").replace("\u2212", "-").split())


class ManPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="sfx-man-")
        cls.pages = install(Path(cls.tmp.name), "/usr") / "share" / "man" / "man1"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_groff_mandoc_and_man_render_without_warnings(self):
        for name in PAGES:
            page = self.pages / name
            with self.subTest(name):
                groff = subprocess.run([need("groff"), "-man", "-ww", "-z", str(page)],
                                       capture_output=True, text=True)
                self.assertEqual((groff.returncode, groff.stderr), (0, ""))
                mandoc = subprocess.run([need("mandoc"), "-T", "lint", "-W", "style", str(page)],
                                        capture_output=True, text=True)
                self.assertEqual((mandoc.returncode, mandoc.stdout + mandoc.stderr), (0, ""))
                code, _, err = rendered(page)
                self.assertEqual((code, err), (0, ""))

    def test_each_page_has_its_sections_switches_and_exit_codes(self):
        for name, words in PAGES.items():
            with self.subTest(name):
                _, text, _ = rendered(self.pages / name)
                for section in SECTIONS:
                    self.assertRegex(text, re.compile("^" + section + "$", re.M))
                for word in words:
                    self.assertIn(word, flat(text))
                self.assertIn(f"sfxkit {VERSION}", text)


class DosTexts(unittest.TestCase):
    def test_crlf_plain_text_of_at_most_79_columns_with_the_version(self):
        for name in DOS_TEXTS:
            with self.subTest(name):
                data = (DOS_BIN / name).read_bytes()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertNotRegex(data, rb"[^\r]\n|\r[^\n]|^\n")
                self.assertNotRegex(data, rb"[^\r\n\x20-\x7e]")
                lines = data.split(b"\r\n")[:-1]
                self.assertEqual([l for l in lines if len(l) > 79], [])
                self.assertNotIn(b"@SFXKIT_VERSION@", data)
                self.assertIn(b"sfxkit " + VERSION.encode(), data)

    def test_file_id_diz_fits_a_bulletin_board_listing(self):
        lines = (DOS_BIN / "FILE_ID.DIZ").read_bytes().split(b"\r\n")[:-1]
        self.assertLessEqual(len(lines), 10)
        self.assertEqual([l for l in lines if len(l) > 45], [])

    def test_the_build_refuses_a_long_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            source = Path(tmp) / "LONG.DOC"
            source.write_text("short\n" + "x" * 80 + "\n")
            proc = subprocess.run(
                [need("cmake"), f"-DIN={source}", f"-DOUT={tmp}/OUT.DOC", "-DVERSION=0",
                 "-P", str(Path(__file__).resolve().parents[2] / "cmake" / "dos_text.cmake")],
                capture_output=True, text=True)
            self.assertNotEqual(proc.returncode, 0)
            self.assertIn("longer than 79", proc.stderr)
            self.assertFalse((Path(tmp) / "OUT.DOC").exists())


# The packer's refusals as a user meets them: (files in the folder, command
# line). Each message must be explained in both manuals, word for word.
REFUSALS = [
    ({}, ["PROG.COM"]),
    ({"README.TXT": b"text"}, ["README.TXT"]),
    ({"PROG.COM": b"\xc3"}, ["C:PROG.COM"]),
    ({"PROG.COM": b"\xc3", "PROG.LZH": b""}, ["PROG.COM"]),
    ({"PROG.COM": b"\xc3", "PROG.EXE": b""}, ["PROG.COM"]),
    ({"PROG.COM": b"\xc3", "QSPH.COM": b""}, ["PROG.COM"]),
    ({"A.B.COM": b"\xc3"}, ["A.B.COM"]),
    ({"ZTW.COM": b"\xc3"}, ["ZTW.COM"]),
    ({"QSPH.COM": b"\xc3"}, ["PROG.COM"]),
    ({"GAME.COM": b"\xc3", "game.com": b"notes"}, ["GAME.COM"]),
    ({"PROG.COM": b"\xc3"}, ["PROG.COM", "a>b"]),
]


class PackerMessagesInTheManuals(unittest.TestCase):
    def test_every_refusal_the_packer_gives_is_in_both_manuals(self):
        manuals = {
            "SFXWRAP.DOC": flat((DOS_BIN / "SFXWRAP.DOC").read_text()),
            "sfxwrap.1": flat(re.sub(r"\\f.|\\&|\\\(..|^\.\S+ ?|\"", "",
                                     (Path(__file__).resolve().parents[2] / "man" /
                                      "sfxwrap.1").read_text(), flags=re.M)
                              .replace("\\-", "-").replace("\\e", "\\")),
        }
        lharc = host_program("LHARC.EXE")
        for files, words in REFUSALS:
            with self.subTest(" ".join(words)):
                with Folder(files) as folder:
                    folder.write("LHARC.EXE", lharc.read_bytes()).chmod(0o755)
                    code, out, _ = run(host_program("sfxwrap"), words, folder.path)
                found = re.search(rb"\r\nERROR: (.*?)\r\n\r\nInvoke", out, re.S)
                self.assertIsNotNone(found, out)
                message = flat(found.group(1).decode("cp437"))
                for name, text in manuals.items():
                    self.assertIn(message, text, name)
                self.assertEqual(code, 1, message)


if __name__ == "__main__":
    unittest.main()
