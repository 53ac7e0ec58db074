"""SFXPROBE on the host where only the host can set the case up: a full
output device, permission bits, a failed create of a free name, folders it
may not read, and when console text reaches a device."""
import os
import pty
import re
import shutil
import tempfile
import unittest
from pathlib import Path

from tests.fixtures.checker_scenarios import (BANNER, FLAG, NOT_FOUND, NOT_SFX, creating,
                                              found, searching)
from tests.fixtures.make_fixtures import GROUPS
from tests.support.host import Folder, host_program, run
from tests.support.tools import tool

ALPHA = GROUPS["conversion"]["ALPHA.COM"]
PLAIN = GROUPS["layout"]["PLAIN.COM"]
# LeakSanitizer cannot run under ptrace.
NO_LEAK_CHECK = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))


class FullOutputDevice(unittest.TestCase):
    def test_every_road_ends_with_101(self):
        program = host_program("sfxprobe")
        for args in ([], ["*.BAT"], ["*.COM"], ["*.COM", "/C"]):
            with self.subTest(args), Folder({"ALPHA.COM": ALPHA}) as folder:
                with open("/dev/full", "wb") as full:
                    code, _, err = run(program, args, folder.path, stdout=full)
                self.assertEqual(code, 101)
                self.assertEqual(err, b"")


class PermissionBits(unittest.TestCase):
    def test_read_only_files_are_examined_and_converted(self):
        with Folder({"ALPHA.COM": ALPHA, "PLAIN.COM": PLAIN}) as folder:
            for name in ("ALPHA.COM", "PLAIN.COM"):
                (folder.path / name).chmod(0o444)
            code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/C"], folder.path)
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                             + creating(b"ALPHA.LZH") + found(b"PLAIN.COM", NOT_SFX))
            self.assertEqual(code, 0)
            self.assertEqual(folder.files(), {"ALPHA.COM": ALPHA, "PLAIN.COM": PLAIN,
                                              "ALPHA.LZH": ALPHA[1290:]})

    def test_a_read_only_lzh_counts_as_present(self):
        with Folder({"ALPHA.COM": ALPHA, "ALPHA.LZH": b"kept"}) as folder:
            (folder.path / "ALPHA.LZH").chmod(0o444)
            code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/C"], folder.path)
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                             + creating(b"ALPHA.LZI"))
            self.assertEqual(code, 0)
            self.assertEqual(folder.files(), {"ALPHA.COM": ALPHA, "ALPHA.LZH": b"kept",
                                              "ALPHA.LZI": ALPHA[1290:]})


class FailedCreate(unittest.TestCase):
    """/C takes a name as free only when creating it anew succeeds: a create
    that fails otherwise than "file exists" is the I/O failure report, and
    the user's ALPHA.LZH is neither opened nor passed over for ALPHA.LZJ."""

    def test_a_failed_create_is_the_report(self):
        files = {"ALPHA.COM": ALPHA, "ALPHA.LZH": b"the user's archive"}
        program = host_program("sfxprobe")
        with Folder(files) as folder:
            log = folder.path.parent / (folder.path.name + ".log")
            self.addCleanup(lambda: log.unlink(missing_ok=True))
            run(program, ["*.COM", "/C"], folder.path,
                env={"SFX_FAULT": "count", "SFX_FAULT_LOG": str(log)})
            creates = [line.split()[2] for line in log.read_text().splitlines()
                       if line.split()[3:5] == ["Create", "ALPHA.LZI"]]
            self.assertEqual(len(creates), 1, log.read_text())
        for error in (4, 5, 31):
            with self.subTest(error=error), Folder(files) as folder:
                code, out, err = run(program, ["*.COM", "/C"], folder.path,
                                     env={"SFX_FAULT": f"call={creates[0]},error={error}"})
                self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                                 + b"Runtime error %03d at 0002:0000.\r\n" % error)
                self.assertEqual((code, err), (error, b""))
                self.assertEqual(folder.files(), files)


NOBODY = "65534"


def run_as_nobody(args, cwd):
    """sfxprobe run by an unprivileged user, for whom permission bits hold."""
    return run(tool("setpriv"), ["--reuid", NOBODY, "--regid", NOBODY, "--clear-groups",
                                 str(host_program("sfxprobe")), *args], cwd,
               env={"ASAN_OPTIONS": NO_LEAK_CHECK})


def cannot_search(pattern, reason):
    return b"\r\nCannot search " + pattern + b": " + reason + b".\r\n\r\n"


class SearchThatCannotLook(unittest.TestCase):
    """A search that could not look is never "File not found." with exit 0:
    it names the pattern and the reason, the run goes on, and ends with 1."""

    def folder(self, mode):
        folder = Folder({"SUB/ALPHA.COM": ALPHA, "SUB/PLAIN.COM": PLAIN})
        self.addCleanup(folder.remove)
        folder.path.chmod(0o755)
        (folder.path / "SUB").chmod(mode)
        return folder

    def test_a_folder_it_may_not_list(self):
        folder = self.folder(0o711)
        for args, out in (
                (["SUB/*.COM"], searching(b"SUB/*.COM") + cannot_search(b"SUB/*.COM",
                                                                      b"access denied")),
                (["SUB/*.CE"], searching(b"SUB/*.COM") + cannot_search(b"SUB/*.COM",
                                                                     b"access denied")
                 + searching(b"SUB/*.EXE") + cannot_search(b"SUB/*.EXE", b"access denied")),
                # A folder that is not there still found nothing.
                (["NONE/*.COM"], searching(b"NONE/*.COM") + NOT_FOUND)):
            with self.subTest(args):
                code, stdout, err = run_as_nobody(args, folder.path)
                self.assertEqual((stdout, err), (BANNER + out, b""))
                self.assertEqual(code, 0 if args[0].startswith("NONE") else 1)

    def test_the_current_folder_it_may_not_list(self):
        folder = self.folder(0o711)
        code, out, _ = run_as_nobody(["*.COM"], folder.path / "SUB")
        self.assertEqual(out, BANNER + searching(b"*.COM") + cannot_search(b"*.COM",
                                                                         b"access denied"))
        self.assertEqual(code, 1)

    def test_an_entry_it_cannot_look_at_is_not_dropped(self):
        # Listed but not searchable: each entry's details cannot be read.
        # The first one is still reported, and its opening fails the run.
        folder = self.folder(0o744)
        code, out, _ = run_as_nobody(["SUB/*.COM"], folder.path)
        self.assertEqual(out, BANNER + searching(b"SUB/*.COM") + b"  Found SUB\\ALPHA.COM: "
                         + b"Runtime error 005 at 0001:0000.\r\n")
        self.assertEqual(code, 5)

    def test_failed_finds_by_code(self):
        # The first search call is FindFirst, the second FindNext.
        for call, error, out, code in (
                (1, 5, cannot_search(b"*.COM", b"access denied"), 1),
                (1, 152, cannot_search(b"*.COM", b"drive not ready"), 1),
                (1, 161, cannot_search(b"*.COM", b"read error"), 1),
                (1, 31, cannot_search(b"*.COM", b"error 31"), 1),
                (1, 2, NOT_FOUND, 0),
                (1, 3, NOT_FOUND, 0),
                (1, 18, NOT_FOUND, 0),
                # After the entries found so far.
                (2, 5, found(b"ALPHA.COM", FLAG) + cannot_search(b"*.COM", b"access denied"), 1),
                (2, 18, found(b"ALPHA.COM", FLAG), 0)):
            with self.subTest(call=call, error=error), \
                    Folder({"ALPHA.COM": ALPHA, "PLAIN.COM": PLAIN}) as folder:
                log = folder.path.parent / (folder.path.name + ".log")
                self.addCleanup(lambda log=log: log.unlink(missing_ok=True))
                run(host_program("sfxprobe"), ["*.COM"], folder.path,
                    env={"SFX_FAULT": "count", "SFX_FAULT_LOG": str(log)})
                finds = [line.split()[2] for line in log.read_text().splitlines()
                         if line.split()[3].startswith("Find")]
                got, stdout, err = run(host_program("sfxprobe"), ["*.COM"], folder.path,
                                       env={"SFX_FAULT": f"call={finds[call - 1]},error={error}"})
                self.assertEqual((stdout, err), (BANNER + searching(b"*.COM") + out, b""))
                self.assertEqual(got, code)


class ConversionInAFolderItMayNotWrite(unittest.TestCase):
    def test_the_create_reports_access_denied(self):
        # Not 002: the refused create is not a missing file.
        with Folder({"ALPHA.COM": ALPHA}) as folder:
            folder.path.chmod(0o555)
            code, out, _ = run_as_nobody(["*.COM", "/C"], folder.path)
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                             + b"Runtime error 005 at 0002:0000.\r\n")
            self.assertEqual(code, 5)
            self.assertEqual(folder.files(), {"ALPHA.COM": ALPHA})


class ConsoleWrites(unittest.TestCase):
    """On a character device each line goes out as soon as it is complete,
    in one write; to a file the text is gathered into 1,024-byte blocks."""

    def trace(self, folder, stdout):
        log = Path(tempfile.mkdtemp(prefix="sfx-trace-")) / "log"
        try:
            code, _, err = run(tool("strace"), ["-f", "-qq", "-o", str(log), "-s", "200", "-e",
                                        "trace=openat,write", str(host_program("sfxprobe")),
                                        "*.COM"], folder.path, stdout=stdout,
                             env={"ASAN_OPTIONS": NO_LEAK_CHECK})
            self.assertEqual(code, 0, err)
            return log.read_text(errors="replace").splitlines()
        finally:
            shutil.rmtree(log.parent)

    @staticmethod
    def events(lines):
        """('write', text) for writes to handle 1, ('open', name) for the files."""
        out = []
        for line in lines:
            m = re.search(r'write\(1, "((?:[^"\\]|\\.)*)"', line)
            if m:
                out.append(("write", m.group(1)))
            m = re.search(r'openat\([^,]+, "[^"]*?([A-Z]\.COM)"', line)
            if m:
                out.append(("open", m.group(1)))
        return out

    def test_a_device_gets_the_found_text_before_the_examination(self):
        with Folder({"A.COM": PLAIN, "B.COM": ALPHA}) as folder:
            master, slave = pty.openpty()
            try:
                with os.fdopen(slave, "wb", closefd=False) as device:
                    events = self.events(self.trace(folder, device))
            finally:
                os.close(slave)
                os.close(master)
        # What reached the device before each file was opened.
        before, written = {}, ""
        for kind, text in events:
            if kind == "write":
                written += text
            else:
                before.setdefault(text, written)
        self.assertTrue(before["A.COM"].endswith("\\r\\nSearching for *.COM\\r\\n"))
        self.assertTrue(before["B.COM"].endswith(
            "\\r\\n  Found A.COM: Not a LHARC self-extracting file.\\r\\n"))
        writes = [text for kind, text in events if kind == "write"]
        self.assertTrue(all(text.endswith("\\n") for text in writes), writes)

    def test_a_file_gets_blocks(self):
        with Folder({f"{c}{n}.COM": PLAIN for c in "ABCDEFGH" for n in range(8)}) as folder:
            with tempfile.TemporaryFile() as report:
                events = self.events(self.trace(folder, report))
                report.seek(0)
                size = len(report.read())
        writes = [e for e in events if e[0] == "write"]
        block = 1536  # the checker's report buffer
        self.assertGreater(size, 2 * block)
        self.assertEqual(len(writes), (size + block - 1) // block, writes)


if __name__ == "__main__":
    unittest.main()
