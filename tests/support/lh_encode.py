"""A small -lh5-/-lh6-/-lh7- encoder for test members.

Greedy LZ77 over the method's window (8, 32 or 64 KB, matches of 3 to 256
bytes) and static Huffman blocks in the standard layout: a 16-bit symbol
count, the pre-tree T (3-bit lengths with the unary extension and the
2-bit zero run after three codes), the C tree's lengths through T (zero
runs 0/1/2), the P tree (np = 14/16/17, pbit = 4/5/5), then the symbols.
A tree with one used symbol is written as n = 0 and that symbol.

Options force the shapes a decoder must handle: `block_symbols` cuts the
token stream into several blocks, `literals_only` leaves the P tree empty.

    packed = encode(data, b"-lh5-")
"""
import heapq

NC = 510
NT = 19
CBIT = 9
TBIT = 5
MAX_MATCH = 256
THRESHOLD = 3

METHODS = {
    b"-lh5-": (13, 14, 4),   # window bits, np, pbit
    b"-lh6-": (15, 16, 5),
    b"-lh7-": (16, 17, 5),
}


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, nbits, value):
        """The low nbits of value, most significant first."""
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.n = 0

    def bytes(self):
        if self.n:
            return bytes(self.out) + bytes([self.acc << (8 - self.n)])
        return bytes(self.out)


def code_lengths(freq, limit=16):
    """Huffman code lengths for freq (0 for unused symbols), at most limit
    bits; halves the counts until the code fits."""
    freq = list(freq)
    while True:
        used = [(f, i) for i, f in enumerate(freq) if f]
        lengths = [0] * len(freq)
        if len(used) <= 1:
            return lengths
        heap = [(f, k, [i]) for k, (f, i) in enumerate(used)]
        heapq.heapify(heap)
        k = len(heap)
        while len(heap) > 1:
            f1, _, s1 = heapq.heappop(heap)
            f2, _, s2 = heapq.heappop(heap)
            for s in s1 + s2:
                lengths[s] += 1
            heapq.heappush(heap, (f1 + f2, k, s1 + s2))
            k += 1
        if max(lengths) <= limit:
            return lengths
        freq = [(f + 1) // 2 if f else 0 for f in freq]


def canonical_codes(lengths):
    """Codes in LHA's order: shorter codes first, by symbol within a length."""
    codes = [0] * len(lengths)
    code = 0
    for length in range(1, 17):
        for sym, n in enumerate(lengths):
            if n == length:
                codes[sym] = code
                code += 1
        code <<= 1
    return codes


def single(freq):
    """The one used symbol, or None when the tree needs real codes."""
    used = [i for i, f in enumerate(freq) if f]
    if len(used) > 1:
        return None
    return used[0] if used else 0


def position_code(dist):
    """dist = distance - 1; the P symbol and its extra bits."""
    j = dist.bit_length()
    return j, (dist - (1 << (j - 1)) if j > 1 else 0), max(j - 1, 0)


def greedy(data, window, min_len, max_len, prefix=b"", chain=32):
    """Greedy LZ77 over prefix + data: ('lit', byte) or ('ref', length,
    distance) items for `data`; a match lies at most `window` back and may
    start inside `prefix` (the bytes before the first one)."""
    text = bytes(prefix) + bytes(data)
    start = len(prefix)
    n = len(text)
    heads, prev = {}, {}

    def insert(p):
        if p + min_len <= n:
            key = text[p:p + min_len]
            prev[p] = heads.get(key)
            heads[key] = p

    for p in range(start):
        insert(p)
    items = []
    i = start
    while i < n:
        best_len, best_d = 0, 0
        if i + min_len <= n:
            limit = min(max_len, n - i)
            p = heads.get(text[i:i + min_len])
            tries = chain
            while p is not None and tries and i - p <= window:
                length = min_len
                while length < limit and text[p + length] == text[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_d = length, i - p
                    if length == limit:
                        break
                p = prev.get(p)
                tries -= 1
        if best_len >= min_len:
            items.append(("ref", best_len, best_d))
            for p in range(i, i + best_len):
                insert(p)
            i += best_len
        else:
            items.append(("lit", text[i]))
            insert(i)
            i += 1
    return items


def find_matches(data, window, chain=48, literals_only=False):
    """Greedy LZ77 for -lh5- to -lh7-: a list of ('lit', byte) and ('ref',
    length, distance)."""
    if literals_only:
        return [("lit", b) for b in data]
    return greedy(data, window, THRESHOLD, MAX_MATCH, chain=chain)


def write_pt_len(bits, lengths, n_symbols, nbit, special):
    n = n_symbols
    while n > 0 and lengths[n - 1] == 0:
        n -= 1
    bits.put(nbit, n)
    i = 0
    while i < n:
        k = lengths[i]
        i += 1
        if k <= 6:
            bits.put(3, k)
        else:
            bits.put(k - 3, (0xFFFF << 1) & 0xFFFF)
        if i == special:
            while i < 6 and lengths[i] == 0:
                i += 1
            bits.put(2, (i - 3) & 3)


def c_len_runs(c_len):
    """The C lengths as (T symbol, extra bits, extra value) items."""
    n = NC
    while n > 0 and c_len[n - 1] == 0:
        n -= 1
    items = []
    i = 0
    while i < n:
        k = c_len[i]
        i += 1
        if k == 0:
            count = 1
            while i < n and c_len[i] == 0:
                i += 1
                count += 1
            if count <= 2:
                items += [(0, 0, 0)] * count
            elif count <= 18:
                items.append((1, 4, count - 3))
            elif count == 19:
                items += [(0, 0, 0), (1, 4, 15)]
            else:
                items.append((2, CBIT, count - 20))
        else:
            items.append((k + 2, 0, 0))
    return n, items


def send_pt_tree(bits, freq, nbit, special):
    """The T or P tree of a block: its code lengths, or a count of 0 and the
    one symbol in use. Returns the lengths and codes to write symbols with."""
    one = single(freq)
    if one is not None:
        bits.put(nbit, 0)
        bits.put(nbit, one)
        return [0] * len(freq), [0] * len(freq)
    lengths = code_lengths(freq)
    write_pt_len(bits, lengths, len(freq), nbit, special)
    return lengths, canonical_codes(lengths)


def send_block(bits, tokens, np_, pbit):
    c_freq = [0] * NC
    p_freq = [0] * np_
    for t in tokens:
        if t[0] == "lit":
            c_freq[t[1]] += 1
        else:
            c_freq[t[1] - THRESHOLD + 256] += 1
            p_freq[position_code(t[2] - 1)[0]] += 1
    bits.put(16, len(tokens))

    c_one = single(c_freq)
    if c_one is None:
        c_len = code_lengths(c_freq)
        n, items = c_len_runs(c_len)
        t_freq = [0] * NT
        for sym, _, _ in items:
            t_freq[sym] += 1
        t_len, t_code = send_pt_tree(bits, t_freq, TBIT, 3)
        bits.put(CBIT, n)
        for sym, nb, val in items:
            bits.put(t_len[sym], t_code[sym])
            if nb:
                bits.put(nb, val)
        c_code = canonical_codes(c_len)
    else:
        c_len = [0] * NC
        c_code = [0] * NC
        bits.put(TBIT, 0)
        bits.put(TBIT, 0)
        bits.put(CBIT, 0)
        bits.put(CBIT, c_one)

    p_len, p_code = send_pt_tree(bits, p_freq, pbit, -1)

    for t in tokens:
        if t[0] == "lit":
            bits.put(c_len[t[1]], c_code[t[1]])
        else:
            c = t[1] - THRESHOLD + 256
            bits.put(c_len[c], c_code[c])
            j, extra, nb = position_code(t[2] - 1)
            bits.put(p_len[j], p_code[j])
            if nb:
                bits.put(nb, extra)


def encode(data, method=b"-lh5-", block_symbols=16384, literals_only=False, chain=48):
    window_bits, np_, pbit = METHODS[method]
    tokens = find_matches(bytes(data), (1 << window_bits) - 1, chain, literals_only)
    bits = BitWriter()
    for start in range(0, len(tokens), block_symbols):
        send_block(bits, tokens[start:start + block_symbols], np_, pbit)
    return bits.bytes()
