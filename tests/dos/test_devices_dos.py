"""LHARC.EXE under DOSBox refuses an input or an archive that opens as a
device, and never reads it: CON would wait for the keyboard."""
import unittest

from tests.support.dosbox import Step, dos_program, run_dos

# (parameters, console bytes, exit code); none of them writes a file.
RUNS = [
    (["A", "OUT", "A.TXT", "CON"], b"Not a disk file: CON\r\n", 1),
    (["A", "OUT", "NUL.TXT"], b"Not a disk file: NUL.TXT\r\n", 1),
    (["S", "CON"], b"Not a disk file: CON.LZH\r\n", 1),
    (["S", "NUL"], b"Not a disk file: NUL.LZH\r\n", 1),
]


class LharcRefusesDevicesUnderDos(unittest.TestCase):
    def test_runs(self):
        steps = [Step(" ".join([r"D:\LHARC.EXE", *args]), screen=False, stdout=True)
                 for args, _, _ in RUNS]
        results, after = run_dos({"A.TXT": b"a"}, steps,
                                 programs={"LHARC.EXE": dos_program("LHARC.EXE")}, timeout=120)
        for (args, out, code), result in zip(RUNS, results):
            with self.subTest(args=args):
                self.assertEqual((result.exit_code, result.stdout), (code, out))
        self.assertEqual(after, {"A.TXT": b"a"})


if __name__ == "__main__":
    unittest.main()
