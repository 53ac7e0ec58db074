"""Contents for test files: seeded, so that every run packs the same bytes."""
import random

WRAP = 1 << 32


def random_bytes(seed, size):
    """Incompressible bytes."""
    return random.Random(seed).randbytes(size)


def text_bytes(seed, size):
    """Compressible but not trivially: words of a 300-word vocabulary, lines
    of uneven length."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
        out += b"\r\n" if rng.random() < 0.08 else b" "
    return bytes(out[:size])


def far_repeats(seed, size, distance):
    """Random blocks that come back `distance` bytes later: only a window of
    at least that size finds the matches."""
    rng = random.Random(seed)
    block = rng.randbytes(distance)
    out = bytearray()
    while len(out) < size:
        out += block if rng.random() < 0.7 else rng.randbytes(distance)
    return bytes(out[:size])


def periodic(period, size, seed=7):
    """Random bytes that repeat every `period` bytes."""
    block = random_bytes(seed, period)
    return (block * (size // period + 1))[:size]


def program_bytes(size, seed=1):
    """Compressible bytes that look like a small DOS program."""
    words = [b"\xb4\x09\xba", b"Hello, world$", b"\xcd\x21", b"\xb8\x00\x4c", bytes([seed])]
    data = bytearray()
    i = 0
    while len(data) < size:
        data += words[i % len(words)] + bytes([i % 7])
        i += 1
    return bytes(data[:size])


def plain_program(size, seed=1):
    """Bytes of a program that is no self-extracting file: no '-' at all."""
    out = bytearray()
    value = seed
    while len(out) < size:
        value = (value * 1103515245 + 12345) % WRAP
        byte = (value >> 16) & 0xFF
        out.append(byte if byte != 0x2D else 0x2E)
    out[0:2] = b"\xB4\x4C"
    return bytes(out)


def repeated_line(size, word):
    """`size` bytes of one readable line over and over."""
    line = b"%s line of a stored member\r\n" % word
    return (line * (size // len(line) + 1))[:size]


def with_bytes(data, position, replacement):
    """`data` with the bytes at `position` replaced, the length kept."""
    return data[:position] + replacement + data[position + len(replacement):]


def with_marks(size, marks):
    """`size` zero bytes with each (position, bytes) of `marks` written in."""
    data = bytes(size)
    for position, text in marks:
        data = with_bytes(data, position, text)
    return data


def x86_like(seed, size):
    """Bytes shaped like 16-bit code: a few hundred instruction forms with
    operands drawn from small pools, so that both short and long repeats
    occur."""
    rng = random.Random(seed)
    forms = [bytes(rng.randrange(256) for _ in range(rng.randint(1, 6))) for _ in range(300)]
    words = [rng.randrange(65536).to_bytes(2, "little") for _ in range(60)]
    out = bytearray()
    while len(out) < size:
        out += forms[int(len(forms) * rng.random() ** 2)]
        if rng.random() < 0.4:
            out += rng.choice(words)
    return bytes(out[:size])
