"""Renders a DOS text screen (the 4000 bytes of B800:0000, character and
attribute per cell, 80 x 25) as a PNG in the look of the VGA text mode: 9 x 16
cells from an 8 x 16 console font, the ninth column blank except for the line
drawing characters C0h-DFh, which repeat their eighth, and the 16 colours of
the text attribute (blink ignored).

    python3 tools/render_screen.py SCREEN.BIN OUT.PNG [FONT.psf.gz]

The font is a PSF file with a Unicode table (Debian's console-setup-linux
ships Lat15-VGA16); code page 437 reaches its glyphs through Unicode.
"""
import gzip
import struct
import sys
import zlib
from pathlib import Path

COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 9, 16
DEFAULT_FONT = Path("/usr/share/consolefonts/Lat15-VGA16.psf.gz")

# The VGA's default text palette.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


class Font:
    """An 8-pixel-wide PSF font: glyph rows as bytes, and Unicode -> glyph."""

    def __init__(self, data):
        if data[:2] == b"\x36\x04":
            mode, self.height = data[2], data[3]
            count = 512 if mode & 1 else 256
            offset, has_table, width = 4, bool(mode & 6), 8
        elif data[:4] == b"\x72\xb5\x4a\x86":
            offset, flags, count, size, self.height, width = struct.unpack_from("<IIIIII", data, 8)
            has_table = bool(flags & 1)
            if size != self.height:
                raise ValueError("only fonts 8 pixels wide")
        else:
            raise ValueError("not a PSF font")
        if width != 8:
            raise ValueError("only fonts 8 pixels wide")
        self.glyphs = [data[offset + i * self.height:offset + (i + 1) * self.height]
                       for i in range(count)]
        self.unicode = {}
        if has_table:
            self._read_table(data, offset + count * self.height, count, data[:2] == b"\x36\x04")

    def _read_table(self, data, at, count, psf1):
        for glyph in range(count):
            if psf1:
                in_sequence = False
                while True:
                    (value,) = struct.unpack_from("<H", data, at)
                    at += 2
                    if value == 0xFFFF:
                        break
                    if value == 0xFFFE:
                        in_sequence = True
                    elif not in_sequence:
                        self.unicode.setdefault(chr(value), glyph)
            else:
                end = data.index(b"\xff", at)
                entry = data[at:end]
                at = end + 1
                single = entry.split(b"\xfe")[0].decode("utf-8")
                for ch in single:
                    self.unicode.setdefault(ch, glyph)

    def glyph(self, byte):
        """The rows of the glyph for a code page 437 byte (NUL shows blank)."""
        if not self.unicode:
            return self.glyphs[byte]
        ch = " " if byte == 0 else bytes([byte]).decode("cp437")
        index = self.unicode.get(ch)
        if index is None:
            index = self.unicode.get("?", 0)
        return self.glyphs[index]


def load_font(path=DEFAULT_FONT):
    data = Path(path).read_bytes()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return Font(data)


def render(screen, font):
    """RGB rows (bytes) of the picture of `screen`."""
    if len(screen) != COLUMNS * ROWS * 2:
        raise ValueError("a screen is %d bytes" % (COLUMNS * ROWS * 2))
    if font.height != CELL_HEIGHT:
        raise ValueError("the font is not %d pixels high" % CELL_HEIGHT)
    rows = []
    for row in range(ROWS):
        cells = [(screen[(row * COLUMNS + c) * 2], screen[(row * COLUMNS + c) * 2 + 1])
                 for c in range(COLUMNS)]
        glyphs = [font.glyph(ch) for ch, _ in cells]
        for y in range(CELL_HEIGHT):
            line = bytearray()
            for (ch, attribute), glyph in zip(cells, glyphs):
                fg = bytes(PALETTE[attribute & 0x0F])
                bg = bytes(PALETTE[(attribute >> 4) & 0x07])
                bits = glyph[y] << 1
                if 0xC0 <= ch <= 0xDF:
                    bits |= (glyph[y] & 1)
                for x in range(CELL_WIDTH):
                    line += fg if bits & (0x100 >> x) else bg
            rows.append(bytes(line))
    return rows


def png(rows):
    """An 8-bit RGB PNG of `rows`."""
    width, height = len(rows[0]) // 3, len(rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    font = load_font(argv[3]) if len(argv) == 4 else load_font()
    Path(argv[2]).write_bytes(png(render(Path(argv[1]).read_bytes(), font)))


if __name__ == "__main__":
    main(sys.argv)
