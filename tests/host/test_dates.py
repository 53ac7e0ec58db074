"""Dates kept: the archiver dates each member by its file, and the packer
gives the batch and the result the program's own date, so that one program
packs to the same bytes wherever and whenever it is packed. DOS's form is
local time in two-second steps, held to 1980 ... 2107; lhasa and 7-Zip read
the members' dates, the result's is its modification time. Every new file
call takes the I/O failure road, and the program comes back."""
import calendar
import os
import subprocess
import time
import unittest

from tests.support.dates import (BERLIN, Zone, local_stamp, packed, set_file_time, stamp_text)
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.lzh import parse_archive
from tests.support.textgen import program_bytes
from tests.support.tools import tool
from tests.support.trust import archive_offset, calls

PROGRAM = program_bytes(5000)
UTC = "UTC0"


def utc(*clock):
    return calendar.timegm(clock + (0, 0, 0))


# (what, the program's modification time, time zone, the members' DOS clock)
CASES = [
    ("an odd second goes down to the even one", utc(2001, 2, 3, 4, 5, 7), UTC,
     (2001, 2, 3, 4, 5, 6)),
    ("winter in Berlin: local time, one hour on", utc(2001, 2, 3, 4, 5, 7), BERLIN,
     (2001, 2, 3, 5, 5, 6)),
    ("summer in Berlin: two hours on", utc(2001, 7, 1, 12, 0, 1), BERLIN,
     (2001, 7, 1, 14, 0, 0)),
    ("before 1980: the first moment DOS holds", utc(1975, 5, 5, 5, 5, 5), UTC,
     (1980, 1, 1, 0, 0, 0)),
    ("after 2107: the last moment DOS holds", utc(2110, 1, 1, 0, 0, 0), UTC,
     (2107, 12, 31, 23, 59, 58)),
]


def seven_zip_dates(path):
    """7-Zip's 'Modified' of each member: name -> text."""
    listing = subprocess.run([tool("7z"), "l", "-slt", str(path)], capture_output=True,
                             timeout=60, check=True).stdout.decode("latin-1")
    members = listing.split("\n----------\n", 1)[1]
    found, name = {}, None
    for line in members.splitlines():
        if line.startswith("Path = "):
            name = line[len("Path = "):]
        elif line.startswith("Modified = ") and name:
            found[name] = line[len("Modified = "):]
    return found


def lhasa_dates(path):
    """lhasa's date column of each member ('Feb  3  2001' for an old one):
    name -> text."""
    listing = subprocess.run([tool("lhasa"), "v", str(path)], capture_output=True,
                             timeout=60, check=True).stdout.decode("latin-1")
    found = {}
    for line in listing.splitlines():
        if line.startswith("[generic]"):
            words = line.split()
            found[words[-1]] = " ".join(words[-4:-1])
    return found


class Packed:
    """One packing of PROGRAM as PROG.COM dated `mtime`, in a folder of its
    own, under `zone`."""

    def __init__(self, case, mtime, zone, name="PROG.COM", folder_name=None):
        self.folder = Folder()
        case.addCleanup(self.folder.remove)
        work = self.folder.path / folder_name if folder_name else self.folder.path
        self.work = work
        path = self.folder.write(f"{folder_name}/{name}" if folder_name else name, PROGRAM)
        set_file_time(path, mtime)
        env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "TZ": zone}
        self.code, self.out, self.err = run(HOST_BIN / "sfxwrap", [name, "-v"], work, env)
        case.assertEqual(self.code, 0, self.out + self.err)
        self.result = work / name
        self.data = self.result.read_bytes()
        self.members = parse_archive(case, self.data, archive_offset(self.data))


class MembersAndResultCarryTheProgramsDate(unittest.TestCase):
    def setUp(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)

    def test_each_case(self):
        for what, mtime, zone, clock in CASES:
            with self.subTest(what):
                p = Packed(self, mtime, zone)
                stamp = packed(*clock)
                self.assertEqual([(m["name"], stamp_text((m["time"], m["date"])))
                                  for m in p.members],
                                 [(b"VEDERAZO.BAT", stamp_text(stamp)),
                                  (b"QSPH.COM", stamp_text(stamp))])
                self.assertEqual(seven_zip_dates(p.result),
                                 {"VEDERAZO.BAT": stamp_text(stamp),
                                  "QSPH.COM": stamp_text(stamp)})
                with Zone(zone):
                    # The result and the batch left beside it: the same local
                    # time, to the second, as the host's modification time.
                    expected = time.mktime((*clock, 0, 0, -1))
                    t = time.localtime(expected)
                    day = f"{time.strftime('%b', t)} {t.tm_mday} {t.tm_year}"
                if clock[0] < 2038:  # lhasa's clock ends there
                    self.assertEqual(lhasa_dates(p.result),
                                     {"vederazo.bat": day, "qsph.com": day})
                for left in (p.result, p.work / "VEDERAZO.BAT"):
                    self.assertEqual(os.stat(left).st_mtime_ns, int(expected) * 10**9, left.name)

    def test_the_support_makes_the_same_dos_form(self):
        # The DOSBox tests compute dates with the support's conversion: it
        # must agree with the programs' own.
        for what, mtime, zone, clock in CASES:
            with self.subTest(what), Zone(zone):
                self.assertEqual(local_stamp(mtime), packed(*clock))

    def test_one_program_packs_to_the_same_bytes(self):
        mtime = utc(1996, 10, 20, 8, 9, 11)
        first = Packed(self, mtime, BERLIN, folder_name="ONE")
        time.sleep(2.1)  # another even second of the clock
        second = Packed(self, mtime, BERLIN, folder_name="deeper/TWO")
        self.assertTrue(first.data == second.data, "the same program packed twice differs")
        # The dates are the program's: another date, other date fields, and
        # nothing else.
        other = Packed(self, mtime + 3600, BERLIN)
        self.assertEqual(len(other.data), len(first.data))
        differ = [i for i in range(len(first.data)) if first.data[i] != other.data[i]]
        fields = set()
        for m in first.members:
            fields |= {m["at"] + 1, *range(m["at"] + 15, m["at"] + 19)}
        self.assertTrue(differ and set(differ) <= fields, differ)

    def test_an_exe_keeps_its_date_too(self):
        # The archiver turns a small EXE into NAME.COM: the result is that file.
        folder = Folder({"TOOL.EXE": b"MZ" + program_bytes(3000, 2)})
        self.addCleanup(folder.remove)
        mtime = utc(1999, 12, 31, 23, 59, 59)
        set_file_time(folder.path / "TOOL.EXE", mtime)
        code, out, err = run(HOST_BIN / "sfxwrap", ["TOOL.EXE"], folder.path,
                             {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "TZ": UTC})
        self.assertEqual(code, 0, out + err)
        result = folder.path / "TOOL.COM"
        self.assertEqual(os.stat(result).st_mtime, mtime - 1)
        self.assertEqual(set(seven_zip_dates(result).values()), {"1999-12-31 23:59:58"})


class TheArchiverDatesEachMemberByItsFile(unittest.TestCase):
    def test_two_files_two_dates(self):
        folder = Folder({"A.TXT": b"first\r\n" * 50, "B.TXT": b"second\r\n" * 50})
        self.addCleanup(folder.remove)
        set_file_time(folder.path / "A.TXT", utc(1985, 3, 4, 5, 6, 8))
        set_file_time(folder.path / "B.TXT", utc(2020, 11, 12, 13, 14, 15))
        code, out, _ = run(host_program("LHARC.EXE"), ["A", "T", "A.TXT", "B.TXT"],
                           folder.path, {"TZ": UTC})
        self.assertEqual(code, 0, out)
        members = parse_archive(self, (folder.path / "T.LZH").read_bytes())
        self.assertEqual([stamp_text((m["time"], m["date"])) for m in members],
                         ["1985-03-04 05:06:08", "2020-11-12 13:14:14"])
        self.assertEqual(seven_zip_dates(folder.path / "T.LZH"),
                         {"A.TXT": "1985-03-04 05:06:08", "B.TXT": "2020-11-12 13:14:14"})


class EveryDateCallTakesTheFailureRoad(unittest.TestCase):
    """Each date call of a packing run, made to fail: the I/O failure report
    at 000B, its code as exit code, the program back under its name with its
    bytes and date, nothing of the run's left but the batch."""

    def setUp(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)

    def test_each_date_call(self):
        mtime = utc(2001, 2, 3, 4, 5, 7)
        folder = Folder()
        self.addCleanup(folder.remove)
        logs = Folder()
        self.addCleanup(logs.remove)
        log = logs.path / "calls"

        def attempt(control):
            for p in folder.path.iterdir():
                p.unlink()
            set_file_time(folder.write("PROG.COM", PROGRAM), mtime)
            if log.exists():
                log.unlink()
            env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "TZ": UTC,
                   "SFX_FAULT": control, "SFX_FAULT_LOG": str(log)}
            code, out, err = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, env)
            return code, out, err, log.read_text() if log.exists() else ""

        seen = []
        for program in ("sfxwrap", "LHARC.EXE"):
            _, _, _, counted = attempt(f"count,program={program}")
            date_calls = [(n, c) for n, c in calls(counted, program) if "FileDateTime" in c]
            seen += [(program, c.split(" ")[0]) for _, c in date_calls]
            for n, call in date_calls:
                with self.subTest(program=program, call=call):
                    code, out, err, _ = attempt(f"call={n},error=5,program={program}")
                    if program == "sfxwrap":
                        self.assertEqual(code, 5, out + err)
                        self.assertTrue(out.endswith(b"Runtime error 005 at 000B:0000.\r\n"), out)
                    else:
                        # The archiver's report; the packer then finds no whole
                        # archive and takes its failure road.
                        self.assertIn(b"Runtime error 005 at 000B:0000.\r\n", out)
                        self.assertIn(b"ERROR: Compression not successful.", out)
                        self.assertEqual(code, 1, out + err)
                    # The batch stays, as after every failure road, and so
                    # does a whole archive once run S has begun.
                    left = {p.name for p in folder.path.iterdir()}
                    self.assertEqual(left - {"VEDERAZO.BAT", "PROG.LZH"}, {"PROG.COM"})
                    if "PROG.LZH" in left:
                        parse_archive(self, (folder.path / "PROG.LZH").read_bytes())
                    prog = folder.path / "PROG.COM"
                    self.assertEqual(prog.read_bytes(), PROGRAM)
                    self.assertEqual(os.stat(prog).st_mtime, mtime)
        # The program's date read, set on the batch and on the result; each
        # member's read by the archiver.
        self.assertEqual(seen, [("sfxwrap", "GetFileDateTime"), ("sfxwrap", "SetFileDateTime"),
                                ("sfxwrap", "SetFileDateTime"),
                                ("LHARC.EXE", "GetFileDateTime"),
                                ("LHARC.EXE", "GetFileDateTime")])


if __name__ == "__main__":
    unittest.main()
