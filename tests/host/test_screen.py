"""The screen on the host is the controlling terminal: the packer's text goes
there even when standard output is redirected, and both programs clear it
first; the checker's report still follows standard output."""
import fcntl
import os
import select
import subprocess
import termios
import unittest

from tests.support.host import Folder, host_program

CLEAR_AND_HOME = b"\x1b[H\x1b[2J"


def run_on_terminal(program, args, cwd):
    """Runs `program` with a pseudo-terminal as its controlling terminal and
    standard output to a file; returns (exit code, terminal bytes, stdout)."""
    master, slave = os.openpty()
    out_path = cwd / "stdout.bin"

    def take_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # the terminal bytes as the program wrote them
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    with open(out_path, "wb") as out:
        proc = subprocess.Popen([program, *args], cwd=cwd, stdin=slave, stdout=out,
                                stderr=subprocess.PIPE, preexec_fn=take_terminal,
                                env={"PATH": "/usr/bin:/bin"})
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal closed with the program
            break
        if not chunk:
            break
        seen += chunk
    proc.communicate(timeout=10)
    code = proc.returncode
    os.close(master)
    stdout = out_path.read_bytes()
    out_path.unlink()
    return code, seen, stdout


class ScreenIsTheTerminal(unittest.TestCase):
    def test_packer_text_cannot_be_redirected(self):
        with Folder() as folder:
            code, terminal, stdout = run_on_terminal(host_program("sfxwrap"), [], folder.path)
        self.assertEqual(code, 0)
        self.assertEqual(stdout, b"")
        self.assertTrue(terminal.startswith(CLEAR_AND_HOME + b"SFXWRAP  "), terminal[:40])
        self.assertTrue(terminal.endswith(b"to be expected at the conclusion.\r\n"))

    def test_checker_clears_the_terminal_and_reports_to_stdout(self):
        with Folder() as folder:
            code, terminal, stdout = run_on_terminal(host_program("sfxprobe"), ["*.COM"],
                                                     folder.path)
        self.assertEqual(code, 0)
        self.assertEqual(terminal, CLEAR_AND_HOME)
        self.assertTrue(stdout.startswith(b"SFXPROBE  "))
        self.assertTrue(stdout.endswith(b"\r\nSearching for *.COM\r\n\r\nFile not found.\r\n\r\n"))


if __name__ == "__main__":
    unittest.main()
