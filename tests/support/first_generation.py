"""Self-extracting results as the first generation of our archiver wrote
them, built from the format's rules: every member -lz5- (greedy LZSS over a
4 KB ring, matches of 3 to 18 bytes, hash chains of at most 128 candidates),
or stored (-lh0-) when that does not make it smaller; level-0 headers; the
first archiver's stub (first_generation_stub.asm, assembled by nasm) in
front, in its COM form (archive at 1290) or its EXE form (a 32-byte header,
archive at 1322).

The encoder gives the same bytes as that archiver's, item for item: the same
hash of three bytes, the same chain walk and the same first-longest choice;
a match never reaches before the member's first byte, so the ring's preset
contents are never referred to. Users still keep such files, so the tools
must read them.

    packed = lz5_encode(data)
    one = member("QSPH.COM", data, 0x6000, 0x1A21)
    result = build_result("PROG.COM", program, ["-v", "/x"], stub="exe")

    python3 -m tests.support.first_generation [--exe|--auto] [--time T] [--date D]
        OUT PROG.COM INPUT [params...]
"""
import sys
from pathlib import Path

from tests.support import lzh
from tests.support.tools import assemble

MAX_DISTANCE = 4095
MIN_MATCH = 3
MAX_MATCH = 18
HASH_SIZE = 4096
CHAIN_SLOTS = 4096
MAX_CHAIN = 128
RING_START = 0xFEE          # where a decoder's ring takes the first output byte

STUB_ASM = Path(__file__).with_name("first_generation_stub.asm")
BATCH_NAME = "VEDERAZO.BAT"
METHODS = ("auto", "lz5", "stored")
MAX_COM_SIZE = 0xFF00 - 0x800    # a COM program's bytes beside the stub's buffers and stack


def _matches(data):
    """The greedy parse, item by item: (length, distance), with length 1
    and distance 0 for a literal."""
    n = len(data)
    head = [0] * HASH_SIZE
    prev = [0] * CHAIN_SLOTS

    def hash_at(at):
        return ((data[at] << 8) ^ (data[at + 1] << 4) ^ data[at + 2]) & (HASH_SIZE - 1)

    position = 0
    while position < n:
        limit = min(n - position, MAX_MATCH)
        best = 0
        distance = 0
        if limit >= MIN_MATCH:
            candidate = head[hash_at(position)]
            last = 0
            for _ in range(MAX_CHAIN):
                # Positions are kept in 16 bits and chain slots are reused:
                # a chain that stops running backwards has left the window.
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
                candidate = prev[candidate & (CHAIN_SLOTS - 1)]
        if best < MIN_MATCH:
            best, distance = 1, 0
        yield best, distance
        for at in range(position, min(position + best, n - 2)):
            h = hash_at(at)
            prev[at & (CHAIN_SLOTS - 1)] = head[h]
            head[h] = at & 0xFFFF
        position += best


def lz5_encode(data: bytes) -> bytes:
    """The -lz5- data of `data`: a flag byte before every eight items (bit k
    set: item k is a literal), a match as the ring position it starts at
    (12 bits) and its length - 3 (4 bits). Whether or not it is smaller."""
    out = bytearray()
    flag_at = 0
    items = 0
    position = 0
    for length, distance in _matches(data):
        if items == 0:
            flag_at = len(out)
            out.append(0)
        if distance == 0:
            out[flag_at] |= 1 << items
            out.append(data[position])
        else:
            code = (RING_START + position - distance) & 0xFFF
            out.append(code & 0xFF)
            out.append(((code >> 4) & 0xF0) | (length - MIN_MATCH))
        position += length
        items = (items + 1) & 7
    return bytes(out)


def member(name: str, data: bytes, dos_time: int, dos_date: int, method: str = "auto") -> bytes:
    """One level-0 member of `data` under `name` (written as given, one byte
    per character, code 0 to 255): header and data. "auto" packs -lz5- and
    stores (-lh0-) what that makes no smaller, as the first archiver did
    (an empty member too); "lz5" and "stored" force one or the other."""
    if method not in METHODS:
        raise ValueError("method %r: one of %s" % (method, ", ".join(METHODS)))
    packed = lz5_encode(data) if method != "stored" else None
    if method == "auto" and (not data or len(packed) >= len(data)):
        packed = None
    if packed is None:
        return lzh.member(name.encode("latin-1"), data, lzh.STORED, time=dos_time, date=dos_date)
    return lzh.member(name.encode("latin-1"), data, lzh.LZ5, packed=packed, time=dos_time,
                      date=dos_date)


# --------------------------------------------------------------------------
# The packer's side: names and the launcher batch.

def upper_name(name):
    """The name as the packer takes it: a to z upper-cased."""
    return "".join(c.upper() if "a" <= c <= "z" else c for c in name)


def hidden_name(program_name):
    """Every character before the first dot one code up (255 wraps to 0),
    and a resulting "[" turned into "A"."""
    dot = program_name.find(".")
    if dot < 1:
        raise ValueError("%r: the packer takes only a name with a dot" % program_name)
    shifted = "".join("A" if c == "[" else c
                      for c in (chr((ord(ch) + 1) & 0xFF) for ch in program_name[:dot]))
    return shifted + program_name[dot:]


def as_typed(word):
    """A batch line reads "%" as the start of a variable: doubled, it
    reaches the program as typed."""
    return word.replace("%", "%%")


def launcher_batch(hidden, params):
    """The four lines the self-extractor runs after unpacking."""
    lines = ["@echo off",
             " ".join([as_typed(hidden)] + [as_typed(p) for p in params]),
             "DEL     " + as_typed(hidden),
             "DEL      " + BATCH_NAME]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


# --------------------------------------------------------------------------
# The result file.

_stub = []


def stub_image():
    """The first archiver's 1290-byte stub (nasm, once per run)."""
    if not _stub:
        image = assemble(STUB_ASM)
        if len(image) != lzh.STUB_SIZE:
            raise AssertionError("%s assembles to %d bytes, not %d"
                                 % (STUB_ASM, len(image), lzh.STUB_SIZE))
        _stub.append(image)
    return _stub[0]


def stub_bytes(stub="com", archive_size=0):
    """What stands before the archive: the stub ("com"), or the EXE header
    that loads only the stub, then the stub ("exe"); "auto" takes the COM
    form for an archive of `archive_size` bytes that fits in a COM program
    with the first archiver's room for its buffers and stack, as it did."""
    if stub == "auto":
        stub = "com" if archive_size <= MAX_COM_SIZE - lzh.STUB_SIZE else "exe"
    if stub == "com":
        return stub_image()
    if stub == "exe":
        return lzh.exe_header(lzh.STUB_SIZE) + stub_image()
    raise ValueError("stub %r: com, exe or auto" % stub)


def build_result(program_name: str, program: bytes, params: list, stub: str = "com",
                 dos_time: int = 0x6000, dos_date: int = 0x1A21) -> bytes:
    """The self-extracting file that packing `program_name` (its bytes
    `program`) with `params` gave: the stub, then the archive of the
    launcher batch and the hidden copy, both dated `dos_time`, `dos_date`,
    then the end mark. `stub`: "com", "exe" or "auto" (stub_bytes)."""
    hidden = hidden_name(upper_name(program_name))
    archive = lzh.archive(member(BATCH_NAME, launcher_batch(hidden, params), dos_time, dos_date),
                          member(hidden, program, dos_time, dos_date))
    return stub_bytes(stub, len(archive)) + archive


def main(argv):
    options = {"stub": "com", "dos_time": 0x6000, "dos_date": 0x1A21}
    while argv and argv[0] in ("--exe", "--auto", "--time", "--date"):
        flag = argv.pop(0)
        if flag in ("--exe", "--auto"):
            options["stub"] = flag[2:]
        elif argv:
            options["dos_time" if flag == "--time" else "dos_date"] = int(argv.pop(0), 0)
    if len(argv) < 3:
        sys.exit("usage: python3 -m tests.support.first_generation [--exe|--auto] [--time T]"
                 " [--date D] OUT PROG.COM INPUT [params...]")
    out, name, source, params = argv[0], argv[1], argv[2], argv[3:]
    Path(out).write_bytes(build_result(name, Path(source).read_bytes(), params, **options))


if __name__ == "__main__":
    main(sys.argv[1:])
