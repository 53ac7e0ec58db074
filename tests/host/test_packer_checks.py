"""The packer's start: banner, usage and the refusals, in their order."""
import os
import shutil
import unittest

from tests.support.host import Folder, host_program, run
from tests.support.textgen import with_marks

USAGE = (
    b"Usage:  SFXWRAP somefile.ext [command line parameters for your program]\r\n"
    b"\r\n"
    b"The purpose of this program is to turn a normal COM or EXE program file\r\n"
    b"into a self-extracting and **SELF-EXECUTING** file using LHARC.  When\r\n"
    b"later invoked, the new file will self-extract together with an VEDERAZO.BAT\r\n"
    b"batch file which will automatically invoke the original program, then erase\r\n"
    b"both the batch file and the original program.  \"Bad command or file name\"\r\n"
    b"and \"Batch file missing\" are messages to be expected at the conclusion.\r\n"
)


def error_block(line1, line2=b""):
    block = b"\r\nERROR: " + line1 + b"\r\n"
    if line2:
        block += line2 + b"\r\n"
    return block + b"\r\nInvoke SFXWRAP without parameters for brief instructions.\r\n\r\n"


SMALL_COM = b"\xb4\x4c\xcd\x21" * 75          # a 300-byte program
SFX_AT_1290 = with_marks(1400, [(1292, b"-l")])
SFX_AT_1322 = with_marks(1400, [(1324, b"-l")])
ALREADY = b" is already a self-extracting, self-executing LHARC file."
NOT_HERE = (b"To run SFXWRAP, the program you want to run must be in your current",
            b"subdirectory.  Do not specify a drive or path.")

# (what, files in the current folder, parameters, output after the banner)
REFUSALS = [
    ("no archiver, missing file", {}, ["NOPE.COM"],
     error_block(b"LHARC.EXEnot found on path.")),
    ("missing file, typed in small letters", {"LHARC.EXE": b"x"}, ["prog.com"],
     error_block(b"PROG.COM not found.")),
    ("missing file with a path", {"LHARC.EXE": b"x"}, ["C:\\BIN\\PROG.COM"],
     error_block(b"C:\\BIN\\PROG.COM not found.")),
    ("text file", {"LHARC.EXE": b"x", "README.TXT": b"hello\r\n"}, ["readme.txt"],
     error_block(b"SFXWRAP works only with COM or EXE files.")),
    ("two-letter name", {"LHARC.EXE": b"x", "AB": b"x"}, ["ab"],
     error_block(b"SFXWRAP works only with COM or EXE files.")),
    ("archive at 1290 under another extension", {"LHARC.EXE": b"x", "X.TXT": SFX_AT_1290},
     ["x.txt"], error_block(b"X.TXT" + ALREADY)),
    ("archive at 1322 in a COM", {"LHARC.EXE": b"x", "X.COM": SFX_AT_1322}, ["X.COM"],
     error_block(b"X.COM" + ALREADY)),
    ("already packed wins over the path check", {"LHARC.EXE": b"x", "X.COM": SFX_AT_1290},
     ["C:X.COM"], error_block(b"C:X.COM" + ALREADY)),
    ("drive in the name", {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM}, ["c:prog.com"],
     error_block(*NOT_HERE)),
    ("folder in the name", {"LHARC.EXE": b"x", "SUB/PROG.COM": SMALL_COM}, ["sub\\prog.com"],
     error_block(*NOT_HERE)),
    ("host folder separator", {"LHARC.EXE": b"x", "SUB/PROG.COM": SMALL_COM}, ["sub/prog.com"],
     error_block(*NOT_HERE)),
    ("file that ends one byte short of the header test",
     {"LHARC.EXE": b"x", "S.TXT": with_marks(1293, [(1292, b"-")])}, ["S.TXT"],
     error_block(b"SFXWRAP works only with COM or EXE files.")),
    # Refused before anything is touched: the names the run would use, the
    # parameters its batch would hold, the files that stand in the way.
    ("the archive name is in the way",
     {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM, "PROG.LZH": b"mine"}, ["PROG.COM"],
     error_block(b"PROG.LZH already exists.")),
    ("a folder has the archive's name",
     {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM, "PROG.LZH/KEEP": b"k"}, ["PROG.COM"],
     error_block(b"PROG.LZH already exists.")),
    ("the COM result of an EXE program is in the way",
     {"LHARC.EXE": b"x", "PROG.EXE": b"MZ" + SMALL_COM, "PROG.COM": b"unrelated"}, ["PROG.EXE"],
     error_block(b"PROG.COM already exists.")),
    ("the EXE result of a COM program is in the way",
     {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM, "prog.exe": b"unrelated"}, ["PROG.COM"],
     error_block(b"PROG.EXE already exists.")),
    ("the hidden name is taken", {"LHARC.EXE": b"x", "HELLO.COM": SMALL_COM, "IFMMP.COM": b"x"},
     ["HELLO.COM"], error_block(b"IFMMP.COM already exists.")),
    ("a hidden name the stub does not write (a device)",
     {"LHARC.EXE": b"x", "ZTW.COM": SMALL_COM}, ["ZTW.COM"],
     error_block(b"ZTW.COM would hide as AUX.COM, a name the self-extractor does not write.")),
    ("a hidden name of the stub's device hash", {"LHARC.EXE": b"x", "BKNBJ#.EXE": SMALL_COM},
     ["BKNBJ#.EXE"],
     error_block(b"BKNBJ#.EXE would hide as CLOCK$.EXE, a name the self-extractor does not "
                 b"write.")),
    ("a 9 hides as a 0, and that name is in the way",
     {"LHARC.EXE": b"x", "MAKE9.EXE": b"MZ" + SMALL_COM, "NBLF0.EXE": b"mine"}, ["MAKE9.EXE"],
     error_block(b"NBLF0.EXE already exists.")),
    ("a minus hides as an underscore, and that name is in the way",
     {"LHARC.EXE": b"x", "X-RAY.COM": SMALL_COM, "Y_SBZ.COM": b"mine"}, ["X-RAY.COM"],
     error_block(b"Y_SBZ.COM already exists.")),
    ("a program name with two dots", {"LHARC.EXE": b"x", "A.B.COM": SMALL_COM}, ["A.B.COM"],
     error_block(b"A.B.COM is not a valid DOS file name.")),
    ("an empty base name", {"LHARC.EXE": b"x", ".COM": SMALL_COM}, [".COM"],
     error_block(b".COM is not a valid DOS file name.")),
    ("a parameter with an output redirection", {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM},
     ["PROG.COM", "-o", ">NUL"], error_block(b"Parameters may not contain <, > or |.")),
    ("a parameter with an input redirection", {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM},
     ["PROG.COM", "a<b"], error_block(b"Parameters may not contain <, > or |.")),
    ("a parameter with a pipe", {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM},
     ["PROG.COM", "x|y"], error_block(b"Parameters may not contain <, > or |.")),
]


class PackerChecks(unittest.TestCase):
    def setUp(self):
        # A copy of the packer alone, so that no archiver sits beside it.
        self.bin = Folder()
        self.packer = self.bin.path / "sfxwrap"
        shutil.copy(host_program("sfxwrap"), self.packer)
        self.env = {"PATH": "/usr/bin:/bin", "COMSPEC": "/bin/false"}

    def tearDown(self):
        self.bin.remove()

    def banner(self):
        with Folder() as folder:
            code, out, _ = run(self.packer, [], folder.path, self.env)
        self.assertEqual(code, 0)
        return out

    def test_banner_layout_and_usage(self):
        out = self.banner()
        self.assertTrue(out.endswith(USAGE))
        lines = out[:-len(USAGE)].split(b"\r\n")
        self.assertEqual(lines[-1], b"")  # the banner's last line has its line end
        lines = lines[:-1]
        self.assertEqual(len(lines), 10)
        self.assertTrue(lines[0].startswith(b"SFXWRAP") and b"1989" in lines[0])
        self.assertTrue(lines[1].startswith(b"Version 1.0" + b" " * 19))
        for row in lines[1:4]:
            self.assertEqual(row[:30].strip(), row[:11].strip())  # blanks up to column 30
            self.assertNotEqual(row[30:31], b" ")                 # text from column 31
        for row in lines[4:6]:
            self.assertTrue(row.startswith(b"   ") and row[3:4] != b" ")
        for row in lines[6:9]:
            self.assertNotEqual(row[:1], b" ")
        self.assertEqual(lines[9], b"")
        self.assertTrue(all(len(row) < 80 for row in lines))

    def test_refusals(self):
        banner = self.banner()[:-len(USAGE)]
        for what, files, args, after_banner in REFUSALS:
            with self.subTest(what), Folder(files) as folder:
                code, out, err = run(self.packer, args, folder.path, self.env)
                self.assertEqual(out, banner + after_banner)
                self.assertEqual(code, 1, err)
                self.assertEqual(folder.files(), files)  # nothing renamed or written

    def test_archiver_found_along_path_and_beside_the_program(self):
        with Folder({"tools/LHARC.EXE": b"x"}) as folder:
            env = dict(self.env, PATH=f"/nonexistent:{folder.path}/tools")
            code, out, _ = run(self.packer, ["MISSING.COM"], folder.path, env)
            self.assertEqual(code, 1)
            self.assertTrue(out.endswith(error_block(b"MISSING.COM not found.")))
        (self.bin.path / "lharc.exe").write_bytes(b"x")  # found case-insensitively
        with Folder() as folder:
            code, out, _ = run(self.packer, ["MISSING.COM"], folder.path, self.env)
            self.assertTrue(out.endswith(error_block(b"MISSING.COM not found.")))

    def test_read_only_program_is_said_to_be_read_only(self):
        with Folder({"LHARC.EXE": b"x", "PROG.COM": SMALL_COM}) as folder:
            os.chmod(folder.path / "PROG.COM", 0o444)
            code, out, _ = run(self.packer, ["prog.com"], folder.path, self.env)
            self.assertEqual(code, 1)
            self.assertTrue(out.endswith(error_block(b"PROG.COM is read-only.")), out)
            self.assertEqual(folder.files(), {"LHARC.EXE": b"x", "PROG.COM": SMALL_COM})

    def test_screen_on_a_full_device_is_an_io_failure(self):
        with Folder() as folder, open("/dev/full", "wb") as full:
            code, _, _ = run(self.packer, [], folder.path, self.env, stdout=full)
        self.assertEqual(code, 101)


if __name__ == "__main__":
    unittest.main()
