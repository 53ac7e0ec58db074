"""Generated DOS-like programs for the packing benchmark: 16-bit code built
from the instruction forms compilers of the era emit (register moves,
immediate loads, near calls and jumps, INT 21h sequences, stack frames),
message tables, word tables and zero-filled data, in the proportions of
real DOS programs. Deterministic: the same seed gives the same bytes.

    programs() -> [(name, bytes)]
"""
import random
import struct

WORDS = (b"file not found error reading writing disk drive memory program "
         b"press any key to continue insufficient invalid parameter usage "
         b"copyright version directory access denied abort retry ignore fail "
         b"the of and to in is it for on with as at by from").split()


class CodeModel:
    def __init__(self, rng, size):
        self.rng = rng
        self.size = size
        # Procedures and variables a program keeps coming back to.
        self.procs = [rng.randrange(0x100, size) for _ in range(rng.randint(40, 160))]
        self.vars = [rng.randrange(size // 2, size + 0x2000) & 0xFFFE for _ in range(120)]
        self.consts = [0, 1, 2, 0x10, 0x20, 0x80, 0xFF, 0x100, 0x4C00, 0x3D00, 0x0D0A]

    def word(self, pool):
        return struct.pack("<H", self.rng.choice(pool) & 0xFFFF)

    def instruction(self, at):
        r = self.rng
        kind = r.randrange(20)
        if kind < 4:   # mov r16, [var] / mov [var], r16
            return bytes([r.choice([0x8B, 0x89]), r.choice([0x06, 0x0E, 0x16, 0x1E, 0x36, 0x3E])]) + self.word(self.vars)
        if kind < 6:   # mov r16, imm16
            return bytes([0xB8 + r.randrange(8)]) + self.word(self.consts + self.vars)
        if kind < 8:   # call near
            return b"\xE8" + struct.pack("<h", (r.choice(self.procs) - at - 3 + 0x8000) % 0x10000 - 0x8000)
        if kind < 9:   # mov ah, n / int 21h
            return bytes([0xB4, r.choice([0x09, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x42, 0x4C]), 0xCD, 0x21])
        if kind < 11:  # push / pop
            return bytes([r.choice([0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x55, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F, 0x5D])])
        if kind < 12:  # stack frame
            return r.choice([b"\x55\x8B\xEC", b"\x8B\xE5\x5D\xC3", b"\x8B\x46\x04", b"\x8B\x5E\x06", b"\x83\xEC\x08"])
        if kind < 14:  # cmp / conditional jump
            return bytes([0x3D]) + self.word(self.consts) + bytes([r.choice([0x74, 0x75, 0x72, 0x73, 0x7C, 0x7F]), r.randrange(2, 40)])
        if kind < 15:  # jmp short / ret
            return r.choice([bytes([0xEB, r.randrange(2, 60)]), b"\xC3", b"\xCB"])
        if kind < 17:  # reg-reg alu
            return bytes([r.choice([0x01, 0x03, 0x29, 0x2B, 0x31, 0x33, 0x09, 0x0B, 0x21, 0x23, 0x39, 0x3B]), 0xC0 + r.randrange(64)])
        if kind < 18:  # inc/dec
            return bytes([0x40 + r.randrange(16)])
        if kind < 19:  # lea / les with displacement
            return bytes([r.choice([0x8D, 0xC4]), 0x46 + 8 * r.randrange(4), r.randrange(256)])
        return bytes([0x26, 0x8A, 0x07])  # es: mov al, [bx]

    def idiom(self):
        """A run of instructions, as one source construct compiles."""
        return self.code_plain(self.rng.randint(6, 48), 0x100)

    def code_plain(self, length, start):
        out = bytearray()
        while len(out) < length:
            out += self.instruction(start + len(out))
        return bytes(out[:length])

    def code(self, length, start):
        # Compiled code repeats its idioms: most of it comes from a library
        # of constructs drawn with a skewed choice, now and then with an
        # operand changed.
        if not hasattr(self, "idioms"):
            self.idioms = [self.idiom() for _ in range(self.rng.randint(150, 400))]
        out = bytearray()
        while len(out) < length:
            if self.rng.random() < 0.5:
                out += self.instruction(start + len(out))
                continue
            piece = bytearray(self.idioms[int(len(self.idioms) * self.rng.random() ** 1.5)])
            if len(piece) > 3 and self.rng.random() < 0.4:
                at = self.rng.randrange(len(piece) - 1)
                piece[at:at + 2] = self.word(self.vars + self.consts)
            out += piece
        return bytes(out[:length])


def messages(rng, length):
    out = bytearray()
    while len(out) < length:
        words = [rng.choice(WORDS) for _ in range(rng.randint(2, 9))]
        line = b" ".join(words)
        out += line[:1].upper() + line[1:] + rng.choice([b".\r\n$", b"\r\n\0", b": \0", b"\0"])
    return bytes(out[:length])


def table(rng, length):
    base = rng.randrange(0x100, 0x8000)
    out = bytearray()
    while len(out) < length:
        out += struct.pack("<H", (base + rng.randrange(0, 0x400)) & 0xFFFF)
    return bytes(out[:length])


def program(seed, size):
    rng = random.Random(seed)
    model = CodeModel(rng, size)
    out = bytearray()
    while len(out) < size:
        pick = rng.random()
        if pick < 0.72:
            part = model.code(rng.randint(200, 3000), len(out))
        elif pick < 0.86:
            part = messages(rng, rng.randint(100, 1500))
        elif pick < 0.95:
            part = table(rng, rng.randint(32, 600))
        else:
            part = bytes(rng.randint(16, 1200))
        out += part
    return bytes(out[:size])


def exe(seed, size):
    """An EXE: a 512-byte header with relocations, then the image."""
    rng = random.Random(seed ^ 0x5A5A)
    body = program(seed, size - 512)
    relocations = rng.randint(20, 100)
    pages, last = divmod(size, 512)
    header = bytearray(512)
    struct.pack_into("<2s13H", header, 0, b"MZ", last, pages + (1 if last else 0), relocations, 32,
                     0x100, 0xFFFF, 0, 0x200, 0, 0, 0, 0x1C, 0)
    for i in range(relocations):
        struct.pack_into("<HH", header, 0x1C + 4 * i, rng.randrange(0, size - 512) & 0xFFFE, 0)
    return bytes(header) + body


def programs():
    """Larger generated programs: COM up to 62 KB, EXE beyond."""
    result = []
    for i, size in enumerate((12 * 1024, 30 * 1024, 48 * 1024, 62 * 1024)):
        result.append((f"GEN{size // 1024:03d}.COM", program(100 + i, size)))
    for i, size in enumerate((100 * 1024, 200 * 1024, 400 * 1024)):
        result.append((f"GEN{size // 1024:03d}.EXE", exe(200 + i, size)))
    return result
