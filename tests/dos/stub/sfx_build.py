"""Level-0 LZH members and self-extracting files for the stub's tests.

member() packs with tests/support/lh_encode.py for -lh5-/-lh6-/-lh7-; the
EXE form's 32-byte header follows standins/lharc/sfx_writer.cpp (image =
header + stub, CS:IP = FFF0:0100, SS:SP = FFF0:FFFE).
"""
import random
import struct
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO))
from tests.support import lh_encode  # noqa: E402

STUB_SIZE = 1290
EXE_HDR_SIZE = 32
STORED = b"-lh0-"
LH5, LH6, LH7 = b"-lh5-", b"-lh6-", b"-lh7-"

DOS_TIME = (13 << 11) | (37 << 5) | (42 // 2)
DOS_DATE = ((2021 - 1980) << 9) | (6 << 5) | 15


def _crc_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC = _crc_table()


def crc16(data):
    crc = 0
    for b in data:
        crc = (crc >> 8) ^ _CRC[(crc ^ b) & 0xFF]
    return crc


def pack(data, method, **options):
    if method in lh_encode.METHODS:
        return lh_encode.encode(data, method, **options)
    return bytes(data)          # stored, or a method the stub must refuse


def member(name, data, method=LH5, packed=None, crc=None, extra=b"", size_byte=None,
           orig_size=None, **options):
    """One level-0 member: header, name, CRC, any extra bytes, packed data."""
    name = name.encode("latin-1") if isinstance(name, str) else name
    if packed is None:
        packed = pack(data, method, **options)
    body = (method + struct.pack("<IIHHBB", len(packed),
                                 len(data) if orig_size is None else orig_size,
                                 DOS_TIME, DOS_DATE, 0x20, 0)
            + bytes([len(name)]) + name
            + struct.pack("<H", crc16(data) if crc is None else crc) + extra)
    size = len(body) if size_byte is None else size_byte
    return bytes([size, sum(body) & 0xFF]) + body + packed


def archive(*members, end=True):
    return b"".join(members) + (b"\0" if end else b"")


def exe_header():
    loaded = EXE_HDR_SIZE + STUB_SIZE
    image_paras = (STUB_SIZE + 15) // 16
    return struct.pack("<2s13H", b"MZ", loaded % 512, (loaded + 511) // 512, 0,
                       EXE_HDR_SIZE // 16, 0x2000 - 0x10 - image_paras, 0xFFFF,
                       0xFFF0, 0xFFFE, 0, 0x0100, 0xFFF0, 0x1C, 0).ljust(EXE_HDR_SIZE, b"\0")


def com_form(stub, arc):
    return stub + arc


def exe_form(stub, arc):
    return exe_header() + stub + arc


def with_batch_field(stub, field):
    field = field.ljust(13, b"\0")
    return stub[:98] + field[:13] + stub[111:]


def rand_bytes(seed, n):
    return random.Random(seed).randbytes(n)


def text_bytes(seed, n):
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words)
        out += b"\r\n" if rng.random() < 0.08 else b" "
    return bytes(out[:n])


def far_repeats(seed, n, distance):
    """Random blocks that come back `distance` bytes later: only a window of
    at least that size finds the matches."""
    rng = random.Random(seed)
    block = rng.randbytes(distance)
    out = bytearray()
    while len(out) < n:
        out += block if rng.random() < 0.7 else rng.randbytes(distance)
    return bytes(out[:n])


def bat(text):
    return text.replace("\n", "\r\n").encode("ascii")


RAN_BAT = bat("@echo off\necho ran>RAN.TXT\n")
