"""Host: a name that opens as anything but a regular file (a FIFO, a
character device) is a device. The checker reports it as no self-extracting
file and never reads it; the archiver refuses it as an input or an archive.
A FIFO holds a self-extracting file's bytes, so that a read would change the
verdict and leave the FIFO short; a terminal with nothing typed would make a
read wait. Every run has a time limit."""
import os
import pty
import unittest
from contextlib import ExitStack

from tests.fixtures.checker_scenarios import (BANNER, FLAG, NOT_SFX, creating, found,
                                              searching)
from tests.fixtures.make_fixtures import GROUPS
from tests.support.host import HOST_BIN, Folder, host_helper, host_program, run
from tests.support.trust import snapshot

ALPHA = GROUPS["conversion"]["ALPHA.COM"]
PLAIN = GROUPS["layout"]["PLAIN.COM"]


class Devices(ExitStack):
    """A folder of regular files, FIFOs that hold ALPHA (a writer is kept
    open), FIFOs that nobody writes, and character devices: a terminal that
    nobody types on (a link to it) and a node of /dev/null."""

    def __init__(self, files=(), held=(), idle=(), terminals=(), nulls=()):
        super().__init__()
        self.folder = self.enter_context(Folder(dict(files)))
        self.held = {}
        for name in (*held, *idle):
            os.mkfifo(self.folder.path / name)
        for name in held:
            fd = os.open(self.folder.path / name, os.O_RDWR | os.O_NONBLOCK)
            self.callback(os.close, fd)
            os.write(fd, ALPHA)
            self.held[name] = fd
        for name in terminals:
            master, slave = pty.openpty()
            self.callback(os.close, master)
            self.callback(os.close, slave)
            # A terminal opens only through its own node: a link to it.
            os.symlink(os.ttyname(slave), self.folder.path / name)
        for name in nulls:
            os.mknod(self.folder.path / name, 0o020666, os.stat("/dev/null").st_rdev)

    def unread(self, name):
        """What the FIFO still holds (read without blocking)."""
        data = b""
        while True:
            try:
                chunk = os.read(self.held[name], 65536)
            except BlockingIOError:
                return data
            data += chunk


class UndoNeverReadsADevice(unittest.TestCase):
    """`sfxwrap /U` named a FIFO that holds a result, one that nobody writes,
    a terminal or a null device: not made by SFXWRAP, nothing read."""

    def test_each_kind(self):
        from tests.support.undo import result_file
        packed = result_file("PROG.COM", PLAIN, ["-v"])
        # The terminal is reached through a link, which the host never opens
        # for writing: the undo, which must erase the file, says read-only.
        not_made = " was not made by SFXWRAP."
        for name, kind, says in (("PROG.COM", "held", not_made), ("IDLE.COM", "idle", not_made),
                                 ("CON.COM", "terminals", " is read-only."),
                                 ("NUL.COM", "nulls", not_made)):
            with self.subTest(kind), Devices(**{kind: [name]}) as devices:
                if kind == "held":
                    os.write(devices.held[name], packed)
                before = snapshot(devices.folder.path)
                code, out, _ = run(host_program("sfxwrap"), ["/U", name], devices.folder.path,
                                   timeout=20)
                self.assertEqual(code, 1)
                self.assertIn(b"ERROR: " + (name + says).encode(), out)
                self.assertEqual(snapshot(devices.folder.path), before)
                if kind == "held":
                    self.assertEqual(devices.unread(name), ALPHA + packed)


class CheckerNeverReadsADevice(unittest.TestCase):
    def probe(self, devices, args):
        return run(host_program("sfxprobe"), args, devices.folder.path, timeout=20)

    def test_fifos_among_files(self):
        with Devices({"Z.COM": ALPHA}, held=["X.COM"], idle=["Y.COM"]) as devices:
            before = snapshot(devices.folder.path)
            code, out, err = self.probe(devices, ["*.COM", "/C"])
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"X.COM", NOT_SFX)
                             + found(b"Y.COM", NOT_SFX) + found(b"Z.COM", FLAG)
                             + creating(b"Z.LZH"))
            self.assertEqual((code, err), (0, b""))
            self.assertEqual(snapshot(devices.folder.path),
                             {**before, "Z.LZH": ALPHA[1290:]})
            self.assertEqual(devices.unread("X.COM"), ALPHA)

    def test_character_devices(self):
        with Devices({"A.COM": PLAIN}, terminals=["CON.COM"], nulls=["NUL.EXE"]) as devices:
            code, out, err = self.probe(devices, ["*.CE"])
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"A.COM", NOT_SFX)
                             + found(b"CON.COM", NOT_SFX) + searching(b"*.EXE")
                             + found(b"NUL.EXE", NOT_SFX))
            self.assertEqual((code, err), (0, b""))

    def test_a_fifo_where_the_lzh_would_go_is_present(self):
        with Devices({"ALPHA.COM": ALPHA}, held=["ALPHA.LZH"]) as devices:
            code, out, err = self.probe(devices, ["*.COM", "/C"])
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                             + creating(b"ALPHA.LZI"))
            self.assertEqual((code, err), (0, b""))
            self.assertEqual(devices.unread("ALPHA.LZH"), ALPHA)


class ArchiverRefusesADevice(unittest.TestCase):
    def lharc(self, devices, *args):
        return run(HOST_BIN / "LHARC.EXE", list(args), devices.folder.path, timeout=20)

    def test_inputs(self):
        for name, kind in [("X.COM", "held"), ("Y.COM", "idle"), ("CON.COM", "terminals"),
                           ("NUL.EXE", "nulls")]:
            with self.subTest(name), Devices({"A.TXT": b"a"}, **{kind: [name]}) as devices:
                before = snapshot(devices.folder.path)
                code, out, _ = self.lharc(devices, "A", "OUT", "A.TXT", name)
                self.assertEqual((code, out), (1, b"Not a disk file: " + name.encode() + b"\r\n"))
                self.assertEqual(snapshot(devices.folder.path), before)
                if kind == "held":
                    self.assertEqual(devices.unread(name), ALPHA)

    def test_archives(self):
        for name, kind in [("X.LZH", "held"), ("Y.LZH", "idle"), ("CON.LZH", "terminals")]:
            with self.subTest(name), Devices(**{kind: [name]}) as devices:
                before = snapshot(devices.folder.path)
                code, out, _ = self.lharc(devices, "S", name[:-4])
                self.assertEqual((code, out), (1, b"Not a disk file: " + name.encode() + b"\r\n"))
                self.assertEqual(snapshot(devices.folder.path), before)


if __name__ == "__main__":
    unittest.main()
