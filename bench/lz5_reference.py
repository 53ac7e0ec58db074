"""The archiver's earlier -lz5- encoder (greedy LZSS over a 4 KB window,
hash chains of at most 128 candidates), redone in Python so that the
benchmark can hold every new result against the old one on any input.
lz5_packed_size(data) gives the packed data's size, or None when the old
archiver stored the member instead."""

MAX_DISTANCE = 4095
MAX_MATCH = 18
HASH_SIZE = 4096
MAX_CHAIN = 128


def lz5_packed_size(data):
    n = len(data)
    if n == 0:
        return None
    head = [0] * HASH_SIZE
    prev = [0] * 4096

    def hash_at(at):
        return ((data[at] << 8) ^ (data[at + 1] << 4) ^ data[at + 2]) & (HASH_SIZE - 1)

    def insert(at):
        if at + 2 >= n:
            return
        h = hash_at(at)
        prev[at & 4095] = head[h]
        head[h] = at & 0xFFFF

    position = 0
    packed = 0
    items = 0
    while position < n:
        limit = min(n - position, MAX_MATCH)
        best = 0
        distance = 0
        if limit >= 3:
            candidate = head[hash_at(position)]
            last = 0
            for _ in range(MAX_CHAIN):
                d = (position - candidate) & 0xFFFF
                if d <= last or d > MAX_DISTANCE or d > position:
                    break
                last = d
                source = position - d
                if data[source + best] == data[position + best]:
                    length = 0
                    while length < limit and data[source + length] == data[position + length]:
                        length += 1
                    if length > best:
                        best = length
                        distance = d
                        if length == limit:
                            break
                candidate = prev[candidate & 4095]
        if items == 0:
            packed += 1
        if best >= 3:
            packed += 2
            length = best
        else:
            packed += 1
            length = 1
        for k in range(length):
            insert(position + k)
        position += length
        if packed >= n:
            return None
        items = (items + 1) & 7
    return packed
