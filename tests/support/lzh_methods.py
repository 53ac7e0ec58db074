"""Encoders for every LZH method the decoder reads, from the formats' rules,
so that tests can make members of each: -lh0- and -lz4- (stored), -lh1-
(LZ77 over 4 KB, lengths 3 to 60, in LHarc's adaptive Huffman code of 314
symbols), -lh4- (the -lh5- block format over a 4 KB window), -lh5- to
-lh7- (tests.support.lh_encode), -lzs- (LArc: 2 KB ring, lengths 2 to 17)
and -lz5- (LArc: 4 KB preset ring, lengths 3 to 18; without `preset` the first
archiver's own, tests.support.first_generation).

`preset=True` lets the matcher reach back before the first byte into the
bytes a decoder's window starts with (blanks, or LArc's -lz5- pattern), as
some encoders do; a decoder must then have built them.

    packed = encode(data, b"-lh1-")
    member_bytes = member_of("A.TXT", data, b"-lzs-")
"""
from tests.support import first_generation, lh_encode
from tests.support.lzh import (LH5, LH6, LH7, LZ4, LZ5, STORED, crc16,  # noqa: F401
                               lz5_pack_items, lz5_preset, member)

# The methods beside those lzh.py names.
LH1 = b"-lh1-"
LH4 = b"-lh4-"
LZS = b"-lzs-"
ALL = (STORED, LZ4, LH1, LH4, LH5, LH6, LH7, LZS, LZ5)
WINDOW = {LH1: 4096, LH4: 4096, LH5: 8192, LH6: 32768, LH7: 65536, LZS: 2048, LZ5: 4096}


class BitWriter(lh_encode.BitWriter):
    pass


# --------------------------------------------------------------------------
# -lh1-: the adaptive Huffman tree, nodes in order of weight, root last.

N_CHAR = 314
T = 2 * N_CHAR - 1
ROOT = T - 1
MAX_FREQ = 0x8000
# The distance's top 6 bits: how many codes of 3, 4, ... 8 bits.
D_COUNTS = (1, 3, 8, 12, 24, 16)


def d_codes():
    """(code, bits) for each value of the distance's top 6 bits."""
    codes = []
    code = 0
    for k, count in enumerate(D_COUNTS):
        bits = 3 + k
        for _ in range(count):
            codes.append((code, bits))
            code += 1
        code <<= 1
    assert len(codes) == 64
    return codes


class AdaptiveTree:
    def __init__(self):
        self.freq = [0] * (T + 1)
        self.prnt = [0] * (T + N_CHAR)
        self.son = [0] * T
        for i in range(N_CHAR):
            self.freq[i] = 1
            self.son[i] = i + T
            self.prnt[i + T] = i
        i, j = 0, N_CHAR
        while j <= ROOT:
            self.freq[j] = self.freq[i] + self.freq[i + 1]
            self.son[j] = i
            self.prnt[i] = self.prnt[i + 1] = j
            i += 2
            j += 1
        self.freq[T] = 0xFFFF
        self.prnt[ROOT] = 0

    def rebuild(self):
        freq, son, prnt = self.freq, self.son, self.prnt
        j = 0
        for i in range(T):
            if son[i] >= T:
                freq[j] = (freq[i] + 1) // 2
                son[j] = son[i]
                j += 1
        i, j = 0, N_CHAR
        while j < T:
            f = freq[i] + freq[i + 1]
            k = j
            while f < freq[k - 1]:
                k -= 1
            freq[k + 1:j + 1] = freq[k:j]
            son[k + 1:j + 1] = son[k:j]
            freq[k] = f
            son[k] = i
            i += 2
            j += 1
        for i in range(T):
            k = son[i]
            prnt[k] = i
            if k < T:
                prnt[k + 1] = i

    def update(self, c):
        freq, son, prnt = self.freq, self.son, self.prnt
        if freq[ROOT] == MAX_FREQ:
            self.rebuild()
        c = prnt[c + T]
        while True:
            freq[c] += 1
            k = freq[c]
            if k > freq[c + 1]:
                l = c + 1
                while k > freq[l + 1]:
                    l += 1
                freq[c] = freq[l]
                freq[l] = k
                i = son[c]
                prnt[i] = l
                if i < T:
                    prnt[i + 1] = l
                j = son[l]
                son[l] = i
                prnt[j] = c
                if j < T:
                    prnt[j + 1] = c
                son[c] = j
                c = l
            c = prnt[c]
            if c == 0:
                break

    def code(self, c):
        """The bits of symbol c, first bit first: each node's pair of
        children starts at an even index, the 1 branch is the odd one."""
        bits = []
        node = self.prnt[c + T]     # the leaf's node
        while node != ROOT:
            bits.append(node & 1)
            node = self.prnt[node]
        return bits[::-1]


def lh1_encode(data, preset=False):
    items = lh_encode.greedy(data, 4096, 3, 60, prefix=b" " * 4096 if preset else b"")
    tree = AdaptiveTree()
    dcodes = d_codes()
    bits = BitWriter()
    for item in items:
        symbol = item[1] if item[0] == "lit" else 256 + item[1] - 3
        for b in tree.code(symbol):
            bits.put(1, b)
        tree.update(symbol)
        if item[0] == "ref":
            p = item[2] - 1
            code, nbits = dcodes[p >> 6]
            bits.put(nbits, code)
            bits.put(6, p & 63)
    return bits.bytes()


# --------------------------------------------------------------------------
# -lh4-: the -lh5- blocks, with distances of at most 4 KB.

def lh4_encode(data, preset=False, block_symbols=16384):
    if preset:
        tokens = lh_encode.greedy(data, 4096, 3, 256, prefix=b" " * 4096)
    else:
        tokens = lh_encode.find_matches(bytes(data), 4095)
    bits = BitWriter()
    for start in range(0, len(tokens), block_symbols):
        lh_encode.send_block(bits, tokens[start:start + block_symbols], 14, 4)
    return bits.bytes()


def lh_preset_encode(data, method, block_symbols=16384):
    """-lh5- to -lh7- whose matches may reach the blanks before the data."""
    window_bits, np_, pbit = lh_encode.METHODS[method]
    window = 1 << window_bits
    tokens = lh_encode.greedy(data, window, 3, 256, prefix=b" " * window)
    bits = BitWriter()
    for start in range(0, len(tokens), block_symbols):
        lh_encode.send_block(bits, tokens[start:start + block_symbols], np_, pbit)
    return bits.bytes()


# --------------------------------------------------------------------------
# LArc's -lzs- and -lz5-: matches by ring position.

def lzs_encode(data, preset=False):
    items = lh_encode.greedy(data, 2048, 2, 17, prefix=b" " * 2048 if preset else b"")
    bits = BitWriter()
    i = 0
    for item in items:
        if item[0] == "lit":
            bits.put(1, 1)
            bits.put(8, item[1])
            i += 1
        else:
            _, length, d = item
            bits.put(1, 0)
            bits.put(11, (0x7EF + i - d) & 0x7FF)
            bits.put(4, length - 2)
            i += length
    return bits.bytes()


def lz5_encode(data, preset=False):
    if not preset:
        return first_generation.lz5_encode(data)
    ring = lz5_preset()
    prefix = bytes(ring[(0xFEE + k) & 0xFFF] for k in range(4096))
    items = lh_encode.greedy(data, 4096, 3, 18, prefix=prefix)
    out = []
    i = 0
    for item in items:
        if item[0] == "lit":
            out.append(item)
            i += 1
        else:
            _, length, d = item
            out.append(("ref", (0xFEE + i - d) & 0xFFF, length))
            i += length
    return lz5_pack_items(out)


def encode(data, method, preset=False, **options):
    """The packed data of `data` in `method`."""
    if method in (STORED, LZ4):
        return bytes(data)
    if method == LH1:
        return lh1_encode(data, preset)
    if method == LH4:
        return lh4_encode(data, preset)
    if method in (LH5, LH6, LH7):
        if preset:
            return lh_preset_encode(data, method)
        return lh_encode.encode(data, method, **options)
    if method == LZS:
        return lzs_encode(data, preset)
    if method == LZ5:
        return lz5_encode(data, preset)
    raise ValueError(method)


def member_of(name, data, method, preset=False, **fields):
    """A level-0 member of `data` packed in `method`; `fields` as
    tests.support.lzh.member takes them (packed_size, crc, ...)."""
    return member(name, data, method, packed=encode(data, method, preset), **fields)
