"""The README's DOS screens come from tools/render_screen.py: the PNG it
writes, decoded again, must show each cell's glyph from the console font in
the attribute's colours, the ninth column as the VGA draws it."""
import struct
import sys
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import render_screen  # noqa: E402

from tests.release.release_build import ROOT  # noqa: E402


def decode_png(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG with filter 0."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,), kind = struct.unpack_from(">I", data, at), data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack_from(">I", data, at + 8 + length)[0]
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2)
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    assert all(row[0] == 0 for row in rows)
    return width, height, [row[1:] for row in rows]


def pixel(rows, x, y):
    return tuple(rows[y][x * 3:x * 3 + 3])


class RenderScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = render_screen.load_font()
        screen = bytearray(b"\x00\x07" * 2000)
        # row 0: "A" bright white on blue; row 1 col 5: a horizontal line
        # (C4h) light grey on black; row 24 col 79: "e" yellow on red.
        screen[0:2] = b"A\x1f"
        screen[(80 + 5) * 2:(80 + 5) * 2 + 2] = b"\xc4\x07"
        screen[3998:4000] = b"e\x4e"
        cls.screen = bytes(screen)
        cls.width, cls.height, cls.rows = decode_png(
            render_screen.png(render_screen.render(cls.screen, cls.font)))

    def cell(self, column, row):
        """The cell's pixels as strings of '#' (any colour but the cell's
        background) and '.'."""
        background = pixel(self.rows, column * 9 + 8, row * 16)
        return ["".join("#" if pixel(self.rows, column * 9 + x, row * 16 + y) != background
                        else "." for x in range(9)) for y in range(16)]

    def glyph(self, ch):
        bits = self.font.glyph(ch)
        return ["".join("#" if b & (0x80 >> x) else "." for x in range(8)) for b in bits]

    def test_the_picture_is_the_vga_text_screen_720_by_400(self):
        self.assertEqual((self.width, self.height), (720, 400))

    def test_a_cell_shows_its_glyph_in_its_colours(self):
        self.assertEqual([line[:8] for line in self.cell(0, 0)], self.glyph(ord("A")))
        self.assertEqual(pixel(self.rows, 8, 0), render_screen.PALETTE[1])  # blue ninth column
        ink = {pixel(self.rows, x, y) for x in range(8) for y in range(16)}
        self.assertEqual(ink, {render_screen.PALETTE[1], render_screen.PALETTE[15]})

    def test_the_last_cell_and_its_colours(self):
        self.assertEqual([line[:8] for line in self.cell(79, 24)], self.glyph(ord("e")))
        ink = {pixel(self.rows, 79 * 9 + x, 24 * 16 + y) for x in range(9) for y in range(16)}
        self.assertEqual(ink, {render_screen.PALETTE[4], render_screen.PALETTE[14]})

    def test_line_drawing_characters_fill_the_ninth_column_others_do_not(self):
        line = self.glyph(0xC4)
        self.assertIn("########", line)
        drawn = self.cell(5, 1)
        self.assertEqual(drawn, [row + row[7] for row in line])
        self.assertEqual({row[8] for row in self.cell(0, 0)}, {"."})

    def test_nul_and_blank_cells_are_background_only(self):
        self.assertEqual(set("".join(self.cell(40, 12))), {"."})

    def test_the_readme_pictures_are_such_screens(self):
        for name in ("sfxwrap-dos.png", "sfxprobe-dos.png"):
            with self.subTest(name):
                width, height, _ = decode_png((ROOT / "docs" / "images" / name).read_bytes())
                self.assertEqual((width, height), (720, 400))
                self.assertIn(f"docs/images/{name}", (ROOT / "README.md").read_text())


if __name__ == "__main__":
    unittest.main()
