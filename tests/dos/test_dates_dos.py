"""Dates under DOSBox: SFXWRAP.COM and LHARC.EXE of the DOS build date the
members as the host build does, through INT 21h 5700h, which DOSBox answers
with the host file's modification time in the host's local time (TZ), the
seconds cut to an even number, as the host build converts it.

DOSBox 0.74 answers 5701h (set a file's date) with success and sets
nothing: there the batch keeps the time it was written at and the result
the time of the run, where the host build (and a DOS that keeps the call)
gives both the program's date."""
import time
import unittest

from tests.support.dates import (BERLIN, FILE_TIME, Zone, batch_dated_as, local_stamp,
                                 packed)
from tests.support.dosbox import Step, dos_program, run_dos
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.lzh import parse_archive
from tests.support.textgen import program_bytes
from tests.support.trust import archive_offset

PROGRAM = program_bytes(5000)


def order(stamp):
    """A DOS (time, date) as a number that grows with the clock."""
    return stamp[1] << 16 | stamp[0]


class DatesUnderDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with Zone(BERLIN):
            cls.before = local_stamp(time.time())
            _, cls.after = run_dos({"WORK/PROG.COM": PROGRAM,
                                    "WORK/LHARC.EXE": dos_program("LHARC.EXE")},
                                   [Step(r"D:\SFXWRAP.COM PROG.COM -v", cwd="WORK")],
                                   programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")},
                                   timeout=120)
            cls.end = local_stamp(time.time() + 2)
            with Folder({"PROG.COM": PROGRAM}) as folder:
                code, out, err = run(host_program("sfxwrap"), ["PROG.COM", "-v"], folder.path,
                                     {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "TZ": BERLIN})
                assert code == 0, out + err
                cls.host = (folder.path / "PROG.COM").read_bytes()
        cls.dos = cls.after["WORK/PROG.COM"]

    def members(self, data):
        return {m["name"]: (m["time"], m["date"])
                for m in parse_archive(self, data, archive_offset(data))}

    def test_the_program_member_carries_the_programs_date(self):
        # FILE_TIME, 10:20:31 UTC in June: 12:20:30 summer time in Berlin.
        self.assertEqual(packed(1994, 6, 15, 12, 20, 30), local_stamp_in_berlin(FILE_TIME))
        self.assertEqual(self.members(self.dos)[b"QSPH.COM"], packed(1994, 6, 15, 12, 20, 30))
        self.assertEqual(self.members(self.host)[b"QSPH.COM"], packed(1994, 6, 15, 12, 20, 30))
        self.assertEqual(self.members(self.host)[b"VEDERAZO.BAT"], packed(1994, 6, 15, 12, 20, 30))

    def test_the_batch_member_is_dated_by_the_set_call_or_dosbox_s_clock(self):
        stamp = self.members(self.dos)[b"VEDERAZO.BAT"]
        if stamp != packed(1994, 6, 15, 12, 20, 30):
            self.assertTrue(order(self.before) <= order(stamp) <= order(self.end),
                            f"{stamp} is neither the program's date nor the run's")

    def test_same_bytes_as_the_host_but_for_that_date(self):
        at = archive_offset(self.dos)
        self.assertEqual(self.dos[at + 22:at + 34], b"VEDERAZO.BAT")
        self.assertTrue(self.dos == batch_dated_as(self.dos, self.host),
                        "the DOS result differs from the host's beyond the batch's date")


def local_stamp_in_berlin(seconds):
    with Zone(BERLIN):
        return local_stamp(seconds)


if __name__ == "__main__":
    unittest.main()
