#!/usr/bin/env python3
"""Seeds for fuzz_decode: one input per method and data kind, in its input
form: method index, original size (3 bytes), a flags byte (0), CRC-16, the
packed data made by our encoders.

    python3 tests/fuzz/decode_seeds.py FOLDER"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2]))
from tests.support.lzh import crc16  # noqa: E402
from tests.support.lzh_methods import (LH1, LH4, LH5, LH6, LH7, LZ5, LZS, STORED,  # noqa: E402
                                       encode)
from tests.support.textgen import random_bytes, text_bytes, x86_like  # noqa: E402

# The order of fuzz_decode.cpp's kMethods.
ORDER = (STORED, LH1, LH4, LH5, LH6, LH7, LZS, LZ5)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    samples = {"text": text_bytes(1, 3000), "code": x86_like(2, 2500),
               "random": random_bytes(3, 600), "blanks": b" " * 400 + b"x"}
    for index, method in enumerate(ORDER):
        for kind, data in samples.items():
            for preset in (False, True):
                packed = encode(data, method, preset=preset)
                seed = (bytes([index]) + struct.pack("<I", len(data))[:3] + b"\0"
                        + struct.pack("<H", crc16(data)) + packed)
                name = "%s-%s%s" % (method.decode().strip("-"), kind, "-p" if preset else "")
                (out / name).write_bytes(seed)


if __name__ == "__main__":
    main()
