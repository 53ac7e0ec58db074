#!/usr/bin/env python3
"""How much a loader that unpacks the stub's own code at start could win:
the stub's bytes behind the fixed fields (from the reserved field's end at
143 to its last code byte), measured as

  - an LZ format a loader of some 50 bytes of 8086 code unpacks: a flag bit
    per token, literal bytes, matches of a length (Elias gamma, 2 and more)
    and an offset (a byte and a gamma code for its high part), parsed
    optimally (the least bits);
  - raw deflate at level 9 and raw LZMA at preset 9 (extreme), whose
    decoders do not fit in a stub at all, as bounds;
  - the order-0 entropy of the bytes (what a Huffman coder of single bytes
    could reach at best, its table and decoder apart).

    python3 bench/stub_compressibility.py [path/to/sfxstub.asm]

Not a test: it prints figures.
"""
import collections
import lzma
import math
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
from tests.support.tools import assemble  # noqa: E402

FIXED_END = 143                   # batch field, command tail, reserved field end here


def gamma_bits(value):
    return 2 * (value.bit_length() - 1) + 1


def lz_bits(data, window=4096, longest=255):
    """The least bits of `data` in the flag/literal/gamma format above."""
    n = len(data)
    cost = [0] * (n + 1)
    for i in range(n - 1, -1, -1):
        best = 9 + cost[i + 1]
        for j in range(max(0, i - window), i):
            length = 0
            while i + length < n and length < longest and data[j + length] == data[i + length]:
                length += 1
            if length < 2:
                continue
            offset = i - j - 1
            head = 1 + 8 + gamma_bits((offset >> 8) + 1)
            for take in range(2, length + 1):
                best = min(best, head + gamma_bits(take - 1) + cost[i + take])
        cost[i] = best
    return cost[0]


def order0_bytes(data):
    counts = collections.Counter(data)
    return sum(-c * math.log2(c / len(data)) for c in counts.values()) / 8


def main():
    source = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "standins/sfxstub/sfxstub.asm"
    image = assemble(source)
    body = image[FIXED_END:].rstrip(b"\0")
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    raw_deflate = len(deflate.compress(body) + deflate.flush())
    raw_lzma = len(lzma.compress(body, format=lzma.FORMAT_RAW,
                                 filters=[{"id": lzma.FILTER_LZMA1,
                                           "preset": 9 | lzma.PRESET_EXTREME}]))
    rows = [("the code behind the fixed fields, as it is", len(body)),
            ("LZ, flag bits and gamma codes (optimal parse)", (lz_bits(body) + 7) // 8),
            ("raw deflate -9", raw_deflate),
            ("raw LZMA -9e", raw_lzma),
            ("order-0 entropy of its bytes", round(order0_bytes(body)))]
    print(f"The stub's bytes {FIXED_END}..{FIXED_END + len(body) - 1} ({source.name})")
    print("| form | bytes | of the code |")
    print("|---|---:|---:|")
    for label, size in rows:
        print(f"| {label} | {size:,} | {size / len(body):.2f} |")


if __name__ == "__main__":
    main()
