"""File dates as the programs see them: the archiver dates each member by
its file, so every file the support writes for a test gets one fixed
modification time (FILE_TIME), and archives made of the same files agree to
the byte on either target and at any hour. DOS's form of a date is local
time in two-second steps, held to 1980 ... 2107."""
import calendar
import os
import struct
import time

from tests.support.lzh import BATCH, EXE_OFFSET, STUB_SIZE

# 15 June 1994, 10:20:31 UTC: an odd second, which DOS's form cuts to 30.
FILE_TIME = calendar.timegm((1994, 6, 15, 10, 20, 31, 0, 0, 0))

# Time zones written out, so that no zone database is needed: Central
# Europe, one hour on in winter and two in summer.
BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3"


def set_file_time(path, seconds=FILE_TIME):
    """Gives `path` the modification (and access) time `seconds`."""
    os.utime(path, (seconds, seconds))


def write_dated(path, data, seconds=FILE_TIME):
    path.write_bytes(data)
    set_file_time(path, seconds)
    return path


def packed(year, month, day, hour, minute, second):
    """DOS's (time, date) words for a local clock."""
    return ((hour << 11) | (minute << 5) | (second // 2),
            ((year - 1980) << 9) | (month << 5) | day)


def local_stamp(seconds):
    """DOS's (time, date) for a host time in this process's time zone (TZ),
    as the programs make it: the second cut to an even one, held to
    1980 ... 2107."""
    t = time.localtime(seconds)
    if t.tm_year < 1980:
        return packed(1980, 1, 1, 0, 0, 0)
    if t.tm_year > 2107:
        return packed(2107, 12, 31, 23, 59, 58)
    return packed(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, min(t.tm_sec, 59))


def stamp_text(stamp):
    """'YYYY-MM-DD HH:MM:SS' for DOS's (time, date), as 7-Zip shows it."""
    t, d = stamp
    return "%04d-%02d-%02d %02d:%02d:%02d" % (1980 + (d >> 9), (d >> 5) & 15, d & 31,
                                              t >> 11, (t >> 5) & 63, (t & 31) * 2)


def restamped(data, at, stamp):
    """`data` with the level-0 member header at `at` dated `stamp`, its
    checksum made good."""
    out = bytearray(data)
    struct.pack_into("<HH", out, at + 15, *stamp)
    size = out[at]
    out[at + 1] = sum(out[at + 2:at + 2 + size]) % 256
    return bytes(out)


def batch_dated_as(dos, host):
    """The host's self-extracting result `host` with its batch member dated
    as the one in `dos` is; anything else as it is. DOSBox 0.74 answers INT
    21h 5701h with success and sets nothing, so there the batch keeps the
    time it was written at, where the host (and a DOS that keeps the call)
    gives it the program's: tests/dos/test_dates_dos.py pins both dates."""
    for at in (STUB_SIZE, EXE_OFFSET):
        if host[at + 2:at + 4] == b"-l" and host[at + 22:at + 22 + len(BATCH)] == BATCH:
            return restamped(host, at, struct.unpack_from("<HH", dos, at + 15))
    return host


class Zone:
    """Runs a block under the time zone `zone`: this process's, and so that
    of every program it starts (DOSBox; the host runner passes TZ on)."""

    def __init__(self, zone):
        self.zone = zone

    def __enter__(self):
        self.old = os.environ.get("TZ")
        os.environ["TZ"] = self.zone
        time.tzset()
        return self

    def __exit__(self, *exc):
        if self.old is None:
            os.environ.pop("TZ", None)
        else:
            os.environ["TZ"] = self.old
        time.tzset()
