"""Level-0 LZH archives and self-extracting files, built here byte by byte:
the CRC-16, members (stored or -lz5-), archives, EXE headers, the stand-in
and the real self-extractor stub; and a reader and a -lz5- decoder for what
the archiver writes."""
import os
import struct
from pathlib import Path

from tests.support.tools import ROOT, assemble

STORED = b"-lh0-"
LZ4 = b"-lz4-"   # also stored
LZ5 = b"-lz5-"
LH5 = b"-lh5-"
LH6 = b"-lh6-"
LH7 = b"-lh7-"
END_MARK = b"\0"
BATCH = b"VEDERAZO.BAT"

STUB_SIZE = 1290                       # the archive of a COM form starts here
EXE_HEADER_SIZE = 32
EXE_OFFSET = EXE_HEADER_SIZE + STUB_SIZE  # ... and of an EXE form here
BATCH_FIELD = 98                       # the stub's 13-byte batch name
STUB_ASM = ROOT / "standins" / "sfxstub" / "sfxstub.asm"

WRAP = 1 << 32
DOS_TIME = (9 << 11) | (30 << 5)                    # 09:30:00
DOS_DATE = ((1989 - 1980) << 9) | (4 << 5) | 1      # 1989-04-01


def crc16(data):
    """The ARC CRC-16 of LZH members: reflected A001h, start 0."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


# --------------------------------------------------------------------------
# -lz5-: LZSS over a 4096-byte ring that starts preset, writing at FEEh;
# a flag byte per eight items (bit set: a literal), a match as 12 bits of
# ring position and 4 bits of length - 3.

def lz5_preset():
    """The ring as a decoder starts it."""
    ring = bytearray()
    for value in range(256):
        ring += bytes([value]) * 13
    ring += bytes(range(256)) + bytes(range(255, -1, -1)) + bytes(128) + b" " * 110 + bytes(18)
    assert len(ring) == 4096
    return ring


def lz5_pack_items(items):
    """items: ("lit", byte) or ("ref", ring position, length) -> -lz5- data."""
    out = bytearray()
    for g in range(0, len(items), 8):
        group = items[g:g + 8]
        flags = 0
        body = bytearray()
        for k, item in enumerate(group):
            if item[0] == "lit":
                flags |= 1 << k
                body.append(item[1])
            else:
                _, pos, length = item
                assert 0 <= pos < 4096 and 3 <= length <= 18
                body.append(pos & 0xFF)
                body.append(((pos >> 4) & 0xF0) | (length - 3))
        out.append(flags)
        out += body
    return bytes(out)


def lz5_decode(packed, size, strict=False):
    """The `size` bytes that `packed` decodes to. `strict` holds an encoder
    to what ours promises: every match lies 1 to 4095 bytes back inside the
    bytes written so far, and the data ends with the last item, which ends
    at `size`. Faults raise AssertionError, so that a test fails on them."""
    ring = lz5_preset()
    out = bytearray()
    r = 0xFEE
    i = 0

    def take():
        nonlocal i
        if i >= len(packed):
            raise AssertionError("packed data ends early, at output byte %d" % len(out))
        i += 1
        return packed[i - 1]

    while len(out) < size:
        flags = take()
        for bit in range(8):
            if len(out) >= size:
                break
            if flags >> bit & 1:
                c = take()
                out.append(c)
                ring[r] = c
                r = (r + 1) & 0xFFF
                continue
            b0, b1 = take(), take()
            pos = b0 | (b1 & 0xF0) << 4
            length = (b1 & 0x0F) + 3
            if strict:
                distance = (r - pos) & 0xFFF
                if not 1 <= distance <= len(out):
                    raise AssertionError("match %d back at output byte %d" % (distance, len(out)))
                if len(out) + length > size:
                    raise AssertionError("last match runs past the member's end")
            for k in range(min(length, size - len(out))):
                c = ring[(pos + k) & 0xFFF]
                out.append(c)
                ring[r] = c
                r = (r + 1) & 0xFFF
    if strict and i != len(packed):
        raise AssertionError("packed data goes on past the member")
    return bytes(out)


# --------------------------------------------------------------------------
# Members and archives

def member(name, data, method=STORED, packed=None, packed_size=None, crc=None, extra=b"",
           level=0, bad_checksum=False, time=DOS_TIME, date=DOS_DATE, **options):
    """One level-0 member: size byte 22 + N (+ extra), header checksum,
    method, packed and original size, time, date, attribute 20h, level,
    name length N, name, CRC-16 of `data`, `extra`, then the packed data.

    packed: the data behind the header; by default `data`, or its -lz5-
        (the first archiver's, first_generation.py), -lh5-, -lh6- or -lh7-
        form for those methods.
    packed_size: another number in the packed-size field than the length
        of `packed` (taken modulo 2^32).
    crc: another CRC than that of `data`.
    bad_checksum: a header checksum one too high.
    options: the -lh encoder's (block_symbols, literals_only, chain)."""
    name = name.encode("ascii") if isinstance(name, str) else name
    if packed is None:
        from tests.support import first_generation, lh_encode
        if method == LZ5:
            packed = first_generation.lz5_encode(data)
        elif method in lh_encode.METHODS:
            packed = lh_encode.encode(data, method, **options)
        else:
            packed = data
    if packed_size is None:
        packed_size = len(packed)
    if crc is None:
        crc = crc16(data)
    body = (method + struct.pack("<IIHHBB", packed_size % WRAP, len(data), time, date, 0x20,
                                 level)
            + bytes([len(name)]) + name + struct.pack("<H", crc) + extra)
    checksum = (sum(body) + (1 if bad_checksum else 0)) & 0xFF
    return bytes([len(body), checksum]) + body + packed


def archive(*members, end=True):
    """The members one after the other, then (unless not `end`) the end mark."""
    return b"".join(members) + (END_MARK if end else b"")


def parse_archive(case, data, offset=0):
    """The members of a level-0 archive at `offset`, every header field
    checked; the end mark must be the archive's last byte."""
    members = []
    at = offset
    while True:
        case.assertLess(at, len(data), "no end mark")
        size = data[at]
        if size == 0:
            case.assertEqual(at + 1, len(data), "bytes after the end mark")
            return members
        header = data[at:at + 2 + size]
        n = header[21]
        case.assertEqual(size, 22 + n, "size byte")
        case.assertEqual(header[1], sum(header[2:]) % 256, "header checksum")
        method = header[2:7]
        packed, original = struct.unpack_from("<II", header, 7)
        time, date = struct.unpack_from("<HH", header, 15)
        case.assertEqual(header[19], 0x20, "attribute")
        case.assertEqual(header[20], 0, "level")
        name = header[22:22 + n]
        crc = struct.unpack_from("<H", header, 22 + n)[0]
        body = data[at + 2 + size:at + 2 + size + packed]
        case.assertEqual(len(body), packed, "data runs past the file")
        members.append({"method": method, "packed": packed, "original": original,
                        "name": name, "crc": crc, "body": body, "at": at,
                        "time": time, "date": date})
        at += 2 + size + packed


# --------------------------------------------------------------------------
# Self-extracting files

def exe_header(loaded_size, min_alloc=None):
    """A 32-byte EXE header for `loaded_size` bytes of image behind it, run
    as a COM program runs: CS = SS = the PSP's segment, IP 100h, SP FFFEh,
    no relocations. The default minimum allocation fills the PSP's 64 KB
    segment, so that the stack lies inside the program's memory."""
    total = EXE_HEADER_SIZE + loaded_size
    pages, last = (total + 511) // 512, total % 512
    if min_alloc is None:
        min_alloc = 0x1000 - 0x10 - (loaded_size + 15) // 16
    header = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", last, pages, 0, EXE_HEADER_SIZE // 16,
                         min_alloc, 0xFFFF, 0xFFF0, 0xFFFE, 0, 0x0100, 0xFFF0, 0x1C, 0)
    return header.ljust(EXE_HEADER_SIZE, b"\0")


def with_batch_field(stub, name):
    """`stub` with `name` (at most 13 bytes, NUL-padded) as its batch name."""
    assert len(name) <= 13, name
    return stub[:BATCH_FIELD] + name.ljust(13, b"\0") + stub[BATCH_FIELD + 13:]


def stub_bytes(batch=BATCH, filler=0x90):
    """A stand-in for the stub, as much as a checker reads of one: 1290
    bytes of `filler`, a jump over them at 0, `batch` at 98."""
    stub = b"\xE9\x07\x05" + bytes([filler]) * (STUB_SIZE - 3)
    return with_batch_field(stub, batch)


def com_form(stub, arc):
    return stub + arc


def exe_form(stub, arc):
    """Header, stub, archive: only header and stub are loaded."""
    return exe_header(len(stub)) + stub + arc


_stub = []


def sfx_stub():
    """The self-extractor stub: STUB_BIN=path names a built one, otherwise
    nasm assembles the source (once per run)."""
    if not _stub:
        given = os.environ.get("STUB_BIN")
        _stub.append(Path(given).read_bytes() if given else assemble(STUB_ASM))
    return _stub[0]
