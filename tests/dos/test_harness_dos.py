"""The harness itself, under DOSBox and under FreeDOS: its rendering of a
byte stream against what the BIOS teletype really leaves on the screen, the
exit codes read through the ERRORLEVEL chain, the files returned, and the
time limit."""
import time
import unittest

from tests.support.dos_session import (COLUMNS, PROGRAM_DRIVE, ROWS, DosRunError, Step,
                                       dos_helper, render_stream)
from tests.support.kernels import DOSBOX, FREEDOS

# Byte streams whose rendering has a rule to get right.
STREAMS = [
    ("lines", b"first line\r\nsecond line\r\n"),
    ("carriage return overwrites", b"overwritten\rOVER"),
    ("line feed keeps the column", b"down\nacross\r\n"),
    ("79 columns and a line end", b"x" * 79 + b"\r\nnext"),
    ("80 columns wrap before the line end", b"y" * 80 + b"\r\nafter a blank row"),
    ("long line wraps", bytes(range(65, 91)) * 5),
    ("scrolls after 25 rows", b"".join(b"row %d\r\n" % n for n in range(1, 31))),
    ("scroll on a wrapped last row", b"\r\n" * 24 + b"z" * 85),
    ("backspace", b"abc\b\bX\r\n\bstart"),
    ("tab to the next multiple of 8", b"a\tbc\tdefghij\tk\r\n\t\tl"),
    ("bell is silent", b"bell\x07here"),
    ("control bytes are glyphs", b"\x01\x02\x1b[2J\x1b[H\x7f\xff\xb0"),
]
# Each digit's edges; past 255 the shells' numbers wrap.
EXIT_CODES = [0, 1, 2, 9, 10, 99, 100, 101, 150, 162, 199, 200, 209, 249, 250, 251, 254, 255]


class Harness:
    kernel = None
    # Time enough for the first step, with room for a busy machine.
    hang_timeout = 4

    @classmethod
    def setUpClass(cls):
        files = {"S%d.TXT" % n: data for n, (_, data) in enumerate(STREAMS, 1)}
        steps = [Step("%s\\SHOWFILE.COM S%d.TXT" % (PROGRAM_DRIVE, n))
                 for n in range(1, len(STREAMS) + 1)]
        steps += [Step("%s\\SVCPROBE.COM EXIT %d" % (PROGRAM_DRIVE, code), screen=False)
                  for code in EXIT_CODES]
        steps += [
            # Read-only for the session: not written over. (DOSBox's read-only
            # is the host's permission, which does not keep DEL off.)
            Step("ECHO over>KEEP.TXT", cwd="RO", screen=False),
            Step("ECHO made here>MADE.TXT", cwd="SUB", screen=False),
            Step("%s\\SVCPROBE.COM EXIT 0" % PROGRAM_DRIVE, screen=False, stdout=True),
        ]
        files["SUB/OLD.TXT"] = b"old"
        files["RO/KEEP.TXT"] = b"keep"
        programs = {name: dos_helper(name) for name in ("SHOWFILE.COM", "SVCPROBE.COM")}
        cls.given = files
        cls.results, cls.after = cls.kernel.run_dos(files, steps, programs=programs,
                                                    readonly=["RO/KEEP.TXT"])

    def test_render_stream_is_the_bios_teletype(self):
        for n, (what, data) in enumerate(STREAMS):
            with self.subTest(what):
                screen = self.results[n]
                self.assertEqual(len(screen.screen), ROWS)
                self.assertTrue(all(len(row) == COLUMNS for row in screen.screen))
                self.assertEqual(screen.screen_text,
                                 render_stream(data, tabs=self.kernel.teletype_tabs))
                self.assertEqual(screen.exit_code, 0)

    def test_exit_codes_come_through_errorlevel(self):
        codes = [r.exit_code for r in self.results[len(STREAMS):len(STREAMS) + len(EXIT_CODES)]]
        self.assertEqual(codes, EXIT_CODES)

    def test_files_come_back_with_what_the_steps_made(self):
        expected = dict(self.given, **{"SUB/MADE.TXT": b"made here\r\n"})
        self.assertEqual(self.after, expected)

    def test_silent_program_redirected_gives_empty_output(self):
        self.assertEqual(self.results[-1].stdout, b"")

    def test_hung_session_ends_at_the_time_limit(self):
        started = time.monotonic()
        with self.assertRaises(DosRunError) as caught:
            self.kernel.run_dos({}, [Step("%s\\SVCPROBE.COM EXIT 3" % PROGRAM_DRIVE),
                                     Step("PAUSE")],
                                programs={"SVCPROBE.COM": dos_helper("SVCPROBE.COM")},
                                timeout=self.hang_timeout)
        self.assertLess(time.monotonic() - started, self.hang_timeout + 6)
        self.assertIn("1 of 2 steps", str(caught.exception))
        self.assertIn("PAUSE", str(caught.exception))


class HarnessUnderDosBox(Harness, unittest.TestCase):
    kernel = DOSBOX


class HarnessUnderFreeDos(Harness, unittest.TestCase):
    kernel = FREEDOS
    # The boot and the disks' making take about 1.5 s of it.
    hang_timeout = 8


if __name__ == "__main__":
    unittest.main()
