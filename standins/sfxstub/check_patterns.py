#!/usr/bin/env python3
"""Check a built self-extractor stub: size, fixed fields, no method ids.

Archive scanners find an archive behind a stub by looking for the first
method id; one inside the stub would hide the real archive from them.

Usage: check_patterns.py sfxstub.bin   (exit 1 and a list of problems on failure)
"""
import re
import sys

STUB_SIZE = 1290
BATCH_OFS = 98
BATCH_NAME = b"VEDERAZO.BAT\0"
RESERVED_OFS = 130
RESERVED_LEN = 13

# "-lh?-" with any byte at "?", and three fixed ids
# (a lookahead, so overlapping hits are all reported)
FORBIDDEN = re.compile(rb"(?=(-lh.-|-lz4-|-lz5-|-lzs-))", re.DOTALL)


def forbidden_hits(data):
    """Offsets of every forbidden five-byte pattern, overlapping ones included."""
    return [m.start() for m in FORBIDDEN.finditer(data)]


def problems(data):
    out = []
    if len(data) != STUB_SIZE:
        out.append("size is %d bytes, not %d" % (len(data), STUB_SIZE))
    field = data[BATCH_OFS:BATCH_OFS + len(BATCH_NAME)]
    if field != BATCH_NAME:
        out.append("batch field at %d is %r" % (BATCH_OFS, field))
    reserved = data[RESERVED_OFS:RESERVED_OFS + RESERVED_LEN]
    if reserved != bytes(RESERVED_LEN):
        out.append("field at %d is not all zero: %r" % (RESERVED_OFS, reserved))
    for ofs in forbidden_hits(data):
        out.append("method id %r at offset %d" % (data[ofs:ofs + 5], ofs))
    return out


def used_size(data):
    """Bytes up to the last non-zero one (the padding is zeros)."""
    return len(data.rstrip(b"\0"))


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    found = problems(data)
    for p in found:
        print("%s: %s" % (argv[1], p))
    if not found:
        print("%s: ok, last non-zero byte at %d of %d" % (argv[1], used_size(data) - 1, STUB_SIZE))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
