"""The archiver stand-in LHARC.EXE: command A writes level-0 LZH archives
that lhasa, 7-Zip and bsdtar read back;
command S puts the self-extractor stub in front as a COM or an EXE."""
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.support.host import Folder, host_program, run
from tests.support.lzh import (EXE_HEADER_SIZE, LZ4, STORED, STUB_SIZE, crc16, member,
                               parse_archive, sfx_stub)
from tests.support.peers import bsdtar_list, lhasa_extract, lhasa_test, seven_zip_test
from tests.support.textgen import periodic, random_bytes, text_bytes, with_bytes, x86_like
from tests.support.tools import tool

# The largest self-extracting file written as a COM: FF00h, the most DOS
# loads as a COM program, less 2 KB kept free for the stack.
MAX_COM = 0xFF00 - 0x800
METHOD_PATTERNS = (b"-lh", b"-lz4-", b"-lz5-", b"-lzs-")


def lharc():
    return host_program("LHARC.EXE")


PACKED_METHODS = (b"-lh5-", b"-lh6-", b"-lh7-")
LABELS = {b"-lh0-": b" (stored)", b"-lh5-": b" (lh5)", b"-lh6-": b" (lh6)", b"-lh7-": b" (lh7)"}


def unpack_member(case, member):
    """A member's data: stored as it is, packed as lhasa unpacks it alone."""
    if member["method"] == STORED:
        case.assertEqual(member["packed"], member["original"])
        return member["body"]
    case.assertIn(member["method"], PACKED_METHODS)
    case.assertLess(member["packed"], member["original"])
    name = b"M"
    body = (member["method"] + struct.pack("<IIHHBBB", member["packed"], member["original"], 0,
                                           0x1221, 0x20, 0, len(name)) + name +
            struct.pack("<H", member["crc"]))
    single = bytes([len(body), sum(body) % 256]) + body + member["body"] + b"\0"
    with tempfile.TemporaryDirectory(prefix="sfx-member-") as out:
        archive = Path(out) / "ONE.LZH"
        archive.write_bytes(single)
        return lhasa_extract_one(case, archive, out)


def lhasa_extract_one(case, archive, out):
    proc = subprocess.run([tool("lhasa"), "x", str(archive)], cwd=out, capture_output=True,
                          timeout=60)
    case.assertEqual(proc.returncode, 0, proc.stdout)
    case.assertNotIn(b"rror", proc.stdout)
    return (Path(out) / "m").read_bytes()


def other_peers(case, archive, names):
    """7-Zip tests the archive and bsdtar lists it."""
    seven_zip_test(case, archive, names)
    bsdtar_list(case, archive, names)


class ArchiveCase(unittest.TestCase):
    def pack(self, folder, files, archive="TEST", extra_args=()):
        for name, data in files.items():
            folder.write(name, data)
        code, out, err = run(lharc(), ["A", archive, *extra_args, *files], folder.path)
        self.assertEqual(code, 0, out + err)
        return out


class AddTest(ArchiveCase):
    # (name, data, method it must get)
    # Up to 8 KB every window holds the whole member, and -lh5- has the
    # narrowest count field: it is the smallest.
    MIXED = [
        ("EMPTY.TXT", b"", [b"-lh0-"]),
        # Too short to carry its trees: stored.
        ("HELLO.TXT", b"hello hello hello world\r\n", [b"-lh0-"]),
        ("HELLO20.TXT", b"hello hello hello world\r\n" * 20, [b"-lh5-"]),
        ("TEXT.DAT", text_bytes(1, 100_000), PACKED_METHODS),
        ("NOISE.BIN", random_bytes(2, 50_000), [b"-lh0-"]),
        ("LARGE.DAT", text_bytes(3, 70_000) + random_bytes(4, 3000), PACKED_METHODS),
        ("EIGHT.DAT", text_bytes(5, 8192), [b"-lh5-"]),
    ]

    def test_mixed_members(self):
        files = {name: data for name, data, _ in self.MIXED}
        with Folder() as folder:
            out = self.pack(folder, files)
            archive = folder.path / "TEST.LZH"
            data = archive.read_bytes()
            members = parse_archive(self, data)
            self.assertEqual([m["name"].decode() for m in members], list(files))
            for member, (name, original, methods) in zip(members, self.MIXED):
                with self.subTest(name=name):
                    self.assertIn(member["method"], methods)
                    self.assertEqual(member["original"], len(original))
                    self.assertEqual(member["crc"], crc16(original))
                    self.assertEqual(unpack_member(self, member), original)
            expected = b"Creating TEST.LZH\r\n" + b"".join(
                b"  Adding " + m["name"] + LABELS[m["method"]] + b"\r\n" for m in members)
            self.assertEqual(out, expected)
            lhasa_test(self, archive, list(files))
            lhasa_extract(self, archive, files)
            other_peers(self, archive, list(files))

    def test_encoder_edges(self):
        # Data kinds, and sizes just inside and past each window: runs and
        # repeats at every distance limit, the longest match, a stretch
        # boundary inside a match, positions past 2^16.
        cases = [
            ("ONE", b"x"),
            ("TWO", b"ab"),
            ("THREE", b"aaa"),
            ("RUN257", b"x" * 257),
            ("ZEROS", bytes(70_000)),
            ("RUN3", b"abc" * 5000),
            ("P8191", periodic(8191, 20_000)),
            ("P8192", periodic(8192, 20_000)),
            ("P8193", periodic(8193, 20_000)),
            ("P32767", periodic(32767, 70_000)),
            ("P32768", periodic(32768, 70_000)),
            ("P32769", periodic(32769, 70_000)),
            ("P65535", periodic(65535, 140_000)),
            ("P65536", periodic(65536, 140_000)),
            ("P65537", periodic(65537, 140_000)),
            ("P256", periodic(256, 10_000)),
            ("P257", periodic(257, 10_000)),
            ("T8193", text_bytes(7, 8193)),
            ("T32769", text_bytes(8, 32769)),
            ("T65537", text_bytes(9, 65537)),
            ("CODE", x86_like(10, 40_000)),
            ("MIXED", text_bytes(11, 30_000) + random_bytes(12, 5000) + bytes(3000) +
             x86_like(13, 30_000)),
            ("WRAP", periodic(1000, 200_000, seed=8)),
        ]
        for name, data in cases:
            with self.subTest(name=name), Folder() as folder:
                self.pack(folder, {name: data})
                archive = folder.path / "TEST.LZH"
                member, = parse_archive(self, archive.read_bytes())
                self.assertEqual(member["crc"], crc16(data))
                self.assertEqual(unpack_member(self, member), data)
                lhasa_test(self, archive, [name])
                lhasa_extract(self, archive, {name: data})
                other_peers(self, archive, [name])

    def test_redundant_data_packs_well(self):
        # Random bytes go as literals of about eight bits; a repeat costs a
        # few bytes per longest match (256 bytes), and trees per block.
        def most(literals, matched):
            return literals * 33 // 32 + matched // 256 * 3 + 200
        for name, data, bound in [("ZEROS", bytes(36_000), 40),
                                  ("P4095", periodic(4095, 40_000), most(4095, 40_000 - 4095)),
                                  ("P60000", periodic(60_000, 150_000),
                                   most(60_000, 90_000))]:
            with self.subTest(name=name), Folder() as folder:
                self.pack(folder, {name: data})
                member, = parse_archive(self, (folder.path / "TEST.LZH").read_bytes())
                self.assertIn(member["method"], PACKED_METHODS)
                self.assertLessEqual(member["packed"], bound)

    def test_stored_archive_read_by_every_peer(self):
        files = {"EMPTY": b"", "NOISE.BIN": random_bytes(9, 20_000), "ONE.TXT": b"x"}
        with Folder() as folder:
            self.pack(folder, files)
            archive = folder.path / "TEST.LZH"
            members = parse_archive(self, archive.read_bytes())
            self.assertEqual([m["method"] for m in members], [b"-lh0-"] * 3)
            lhasa_test(self, archive, list(files))
            lhasa_extract(self, archive, files)
            other_peers(self, archive, list(files))

    def test_names(self):
        # (archive as given, inputs as given, archive file written, member names)
        cases = [
            ("test", ["a.txt"], "TEST.LZH", ["A.TXT"]),
            ("Test.Arc", ["a.txt"], "TEST.ARC", ["A.TXT"]),
            ("out/pack", ["sub/b.txt", "a.txt"], "out/PACK.LZH", ["B.TXT", "A.TXT"]),
            ("x", ["sub\\b.txt", "c:a.txt"], "X.LZH", ["B.TXT", "A.TXT"]),
            ("dup", ["a.txt", "A.TXT"], "DUP.LZH", ["A.TXT", "A.TXT"]),
        ]
        contents = {"a.txt": b"first file\r\n", "sub/b.txt": b"second " * 40}
        for given, inputs, written, names in cases:
            with self.subTest(given=given), Folder(contents) as folder:
                (folder.path / "out").mkdir()
                code, out, err = run(lharc(), ["A", given, *inputs], folder.path)
                self.assertEqual(code, 0, out + err)
                members = parse_archive(self, (folder.path / written).read_bytes())
                self.assertEqual([m["name"].decode() for m in members], names)
                lhasa_test(self, folder.path / written, names)
                other_peers(self, folder.path / written, names)
                for member, source in zip(members, inputs):
                    key = "a.txt" if source.lower().endswith("a.txt") else "sub/b.txt"
                    self.assertEqual(unpack_member(self, member), contents[key])

    def test_an_older_archive_is_never_written_over(self):
        # Not even under a spelling that the name check does not catch, where
        # the archive would be read while it grows.
        noise = random_bytes(16, 30_000)
        for older, inputs in ((random_bytes(10, 9000), ["NOISE.BIN"]),
                              (b"an older archive", ["NOISE.BIN", "./TEST.LZH"])):
            with self.subTest(inputs=inputs), \
                    Folder({"NOISE.BIN": noise, "TEST.LZH": older}) as folder:
                code, out, err = run(lharc(), ["A", "TEST", *inputs], folder.path, timeout=20)
                self.assertEqual((code, out), (1, b"Archive already exists: TEST.LZH\r\n"), err)
                self.assertEqual(folder.files(), {"NOISE.BIN": noise, "TEST.LZH": older})

    def test_same_input_same_bytes(self):
        files = {"TEXT.DAT": text_bytes(11, 30_000), "NOISE.BIN": random_bytes(12, 3000)}
        with Folder() as one, Folder() as two:
            self.pack(one, files)
            self.pack(two, files)
            self.assertEqual((one.path / "TEST.LZH").read_bytes(),
                             (two.path / "TEST.LZH").read_bytes())


class SelfExtractingTest(ArchiveCase):
    def check_exe_header(self, header):
        (magic, last, pages, relocations, header_paragraphs, min_alloc, max_alloc, ss, sp,
         checksum, ip, cs, relocation_table, overlay) = struct.unpack("<2s13H", header[:28])
        self.assertEqual(magic, b"MZ")
        # The loaded image is header and stub: the archive is an overlay.
        self.assertEqual((pages - 1) * 512 + (last or 512), EXE_HEADER_SIZE + STUB_SIZE)
        self.assertEqual(relocations, 0)
        self.assertEqual(header_paragraphs * 16, EXE_HEADER_SIZE)
        # PSP, image and minimum allocation fill two 64 KB segments: the
        # stub's own (its stack at FFFE) and its window after it.
        self.assertEqual(0x10 + (STUB_SIZE + 15) // 16 + min_alloc, 0x2000)
        self.assertEqual(max_alloc, 0xFFFF)
        # CS = SS = load segment - 10h: the PSP, the stub at offset 100h.
        self.assertEqual((cs, ip, ss, sp), (0xFFF0, 0x100, 0xFFF0, 0xFFFE))
        self.assertEqual(checksum, 0)
        self.assertEqual(relocation_table, 0x1C)
        self.assertEqual(overlay, 0)
        self.assertEqual(header[28:32], bytes(4))

    def make_sfx(self, folder, given="test"):
        code, out, err = run(lharc(), ["S", given], folder.path)
        self.assertEqual(code, 0, out + err)
        return out

    def test_small_archive_becomes_com(self):
        stub = sfx_stub()
        files = {"VEDERAZO.BAT": b"@ECHO OFF\r\nQSPH.COM\r\n", "QSPH.COM": text_bytes(13, 5000)}
        with Folder() as folder:
            self.pack(folder, files)
            lzh = (folder.path / "TEST.LZH").read_bytes()
            out = self.make_sfx(folder)
            self.assertEqual(out, b"Creating TEST.COM\r\n")
            self.assertFalse((folder.path / "TEST.EXE").exists())
            self.assertEqual((folder.path / "TEST.LZH").read_bytes(), lzh)
            com = (folder.path / "TEST.COM").read_bytes()
            self.assertEqual(com[:STUB_SIZE], stub)
            self.assertEqual(com[STUB_SIZE:], lzh)
            self.assertEqual(com[98:111], b"VEDERAZO.BAT\0")
            self.assertEqual(com[STUB_SIZE + 2:STUB_SIZE + 4], b"-l")
            for pattern in METHOD_PATTERNS:
                self.assertNotIn(pattern, stub)
            parse_archive(self, com, STUB_SIZE)
            other_peers(self, folder.path / "TEST.LZH", list(files))
            lhasa_test(self, folder.path / "TEST.COM", list(files))
            lhasa_extract(self, folder.path / "TEST.COM", files)

    def test_large_archive_becomes_exe(self):
        stub = sfx_stub()
        files = {"VEDERAZO.BAT": b"@ECHO OFF\r\n", "BIG.EXE": random_bytes(14, 70_000)}
        with Folder({"TEST.COM": b"an older result"}) as folder:
            self.pack(folder, files)
            lzh = (folder.path / "TEST.LZH").read_bytes()
            self.assertEqual(self.make_sfx(folder, "TEST.LZH"), b"Creating TEST.EXE\r\n")
            exe = (folder.path / "TEST.EXE").read_bytes()
            self.check_exe_header(exe[:EXE_HEADER_SIZE])
            self.assertEqual(exe[EXE_HEADER_SIZE:EXE_HEADER_SIZE + STUB_SIZE], stub)
            self.assertEqual(exe[EXE_HEADER_SIZE + STUB_SIZE:], lzh)
            self.assertEqual(exe[130:143], b"VEDERAZO.BAT\0")
            parse_archive(self, exe, EXE_HEADER_SIZE + STUB_SIZE)
            other_peers(self, folder.path / "TEST.LZH", list(files))
            lhasa_test(self, folder.path / "TEST.EXE", list(files))
            lhasa_extract(self, folder.path / "TEST.EXE", files)
            bsdtar_list(self, folder.path / "TEST.EXE", list(files))
            # The other form is left alone: it may be a program of the user's.
            self.assertEqual((folder.path / "TEST.COM").read_bytes(), b"an older result")

    def test_com_limit(self):
        # One stored member of L bytes under a 5-letter name: 24 + 5 + L + 1.
        for total, suffix in [(MAX_COM - 1, ".COM"), (MAX_COM, ".COM"), (MAX_COM + 1, ".EXE")]:
            with self.subTest(total=total), Folder() as folder:
                data = random_bytes(total, total - STUB_SIZE - 30)
                self.pack(folder, {"R.BIN": data})
                lzh = (folder.path / "TEST.LZH").read_bytes()
                self.assertEqual(len(lzh) + STUB_SIZE, total)
                self.make_sfx(folder)
                result = folder.path / ("TEST" + suffix)
                header = EXE_HEADER_SIZE if suffix == ".EXE" else 0
                self.assertEqual(result.read_bytes()[header:], sfx_stub() + lzh)
                self.assertFalse((folder.path / ("TEST.EXE" if header == 0 else "TEST.COM"))
                                 .exists())
                lhasa_test(self, result, ["R.BIN"])

    def test_an_older_result_is_never_written_over(self):
        older = random_bytes(15, 20_000)
        with Folder({"TEST.COM": older}) as folder:
            self.pack(folder, {"A.TXT": b"tiny"})
            code, out, _ = run(lharc(), ["S", "TEST"], folder.path)
            self.assertEqual((code, out), (1, b"File already exists: TEST.COM\r\n"))
            self.assertEqual((folder.path / "TEST.COM").read_bytes(), older)

    def test_foreign_sound_archives(self):
        # Archives that S accepts though A would not write them so.
        cases = [
            ("end mark only", b"\0", []),
            ("lz4 member", member(b"A.TXT", b"abc", LZ4) + b"\0", ["A.TXT"]),
            ("bytes after the end mark", member(b"A.TXT", b"abc") + b"\0\x1a\x1a", ["A.TXT"]),
        ]
        for what, lzh, names in cases:
            with self.subTest(what), Folder({"TEST.LZH": lzh}) as folder:
                self.make_sfx(folder)
                self.assertEqual((folder.path / "TEST.COM").read_bytes(), sfx_stub() + lzh)
                if names:
                    lhasa_test(self, folder.path / "TEST.COM", names)


def good_archive():
    with Folder({"A.TXT": b"hello hello hello world\r\n"}) as folder:
        code, out, _ = run(lharc(), ["A", "T", "A.TXT"], folder.path)
        assert code == 0, out
        return (folder.path / "T.LZH").read_bytes()


class RefusalTest(unittest.TestCase):
    def test_refusals(self):
        good = good_archive()
        long_name = "N" * 76 + ".TXT"
        usage = (b"Usage:  LHARC A archive file...   pack the files into archive.LZH\r\n"
                 b"        LHARC S archive           make archive.COM or .EXE from archive.LZH\r\n")
        # (what, files there before, parameters, console text, exit code)
        cases = [
            ("no parameters", {}, [], usage, 1),
            ("unknown command", {"A.TXT": b"x"}, ["X", "TEST", "A.TXT"],
             b"Unknown command: X\r\n", 1),
            ("A without files", {}, ["A", "TEST"],
             b"Command A needs an archive name and at least one file.\r\n", 1),
            ("A without anything", {}, ["a"],
             b"Command A needs an archive name and at least one file.\r\n", 1),
            ("A with a missing file", {"A.TXT": b"x"}, ["A", "TEST", "A.TXT", "NOPE.TXT"],
             b"File not found: NOPE.TXT\r\n", 1),
            ("A with a missing folder", {"A.TXT": b"x"}, ["A", "TEST", "A.TXT", "NO\\B.TXT"],
             b"File not found: NO\\B.TXT\r\n", 1),
            ("A keeps an older archive when it refuses", {"TEST.LZH": good},
             ["A", "TEST", "NOPE.TXT"], b"File not found: NOPE.TXT\r\n", 1),
            ("A with a folder as input", {"SUB/A.TXT": b"x"}, ["A", "TEST", "SUB"],
             b"Cannot read: SUB\r\n", 1),
            ("A with a folder part only", {"SUB/A.TXT": b"x"}, ["A", "TEST", "SUB/"],
             b"Not a file name: SUB/\r\n", 1),
            ("A into itself", {"TEST.LZH": good}, ["A", "test", "test.lzh"],
             b"Cannot pack the archive into itself: test.lzh\r\n", 1),
            ("A with a name too long", {long_name: b"x"}, ["A", "TEST", long_name],
             b"Name too long: " + long_name.encode() + b"\r\n", 1),
            ("A with an archive name too long", {"A.TXT": b"x"}, ["A", "N" * 77, "A.TXT"],
             b"Name too long: " + b"N" * 77 + b".LZH\r\n", 1),
            ("S without archive", {}, ["S", "TEST"], b"Archive not found: TEST.LZH\r\n", 1),
            ("S without a name", {}, ["S"], b"Command S takes one archive name.\r\n", 1),
            ("S with two names", {"TEST.LZH": good}, ["S", "TEST", "MORE"],
             b"Command S takes one archive name.\r\n", 1),
            ("S of an empty file", {"TEST.LZH": b""}, ["S", "TEST"],
             b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S of text", {"TEST.LZH": b"hello world, this is not an archive\r\n" * 3},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S without end mark", {"TEST.LZH": good[:-1]}, ["S", "TEST"],
             b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with data cut short", {"TEST.LZH": good[:-3]}, ["S", "TEST"],
             b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with a bad checksum", {"TEST.LZH": with_bytes(good, 1, bytes([good[1] ^ 1]))},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with a level-1 header", {"TEST.LZH": member(b"A.TXT", b"abc", level=1) + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with bytes behind the CRC",
             {"TEST.LZH": member(b"A.TXT", b"abc", extra=b"\0\0\0") + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with a method not -l", {"TEST.LZH": member(b"A.TXT", b"abc", b"-Lh0-") + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S with a second member cut short",
             {"TEST.LZH": member(b"A.TXT", b"abc") + member(b"B.TXT", b"defg")[:-1] + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            # 29 header bytes and this packed size wrap back to the header itself.
            ("S with a packed size that wraps",
             {"TEST.LZH": member(b"A.TXT", b"", packed_size=2**32 - 29) + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S onto the archive itself", {"TEST.COM": good}, ["S", "TEST.COM"],
             b"The result would replace the archive: TEST.COM\r\n", 1),
            # Nothing is written over: not an archive, nor what is no archive,
            # nor a program where the result would go.
            ("A over an archive", {"A.TXT": b"x", "TEST.LZH": good}, ["A", "TEST", "A.TXT"],
             b"Archive already exists: TEST.LZH\r\n", 1),
            ("A over a file that is no archive", {"A.TXT": b"x", "Q.LZH": b"my notes"},
             ["A", "q", "A.TXT"], b"Archive already exists: Q.LZH\r\n", 1),
            ("A over a read-only archive", {"A.TXT": b"x", "TEST.LZH": good},
             ["A", "TEST", "A.TXT"], b"Archive already exists: TEST.LZH\r\n", 1),
            ("S with the COM in the way", {"PROG.LZH": good, "PROG.COM": b"the program"},
             ["S", "PROG"], b"File already exists: PROG.COM\r\n", 1),
        ]
        for what, files, args, text, exit_code in cases:
            with self.subTest(what), Folder(files) as folder:
                if what == "A over a read-only archive":
                    (folder.path / "TEST.LZH").chmod(0o444)
                before = folder.files()
                code, out, err = run(lharc(), args, folder.path)
                self.assertEqual((code, out), (exit_code, text), err)
                self.assertEqual(folder.files(), before)


if __name__ == "__main__":
    unittest.main()


class ProgressTest(ArchiveCase):
    """On a terminal the member's line shows how far the packing is, each
    figure written over the last from the line's start, and ends in the text
    a file or a pipe gets; the archive is the same either way."""

    def run_on_terminal(self, folder, args):
        import os
        import pty
        import tty
        master, slave = pty.openpty()
        tty.setraw(slave)  # the bytes as written, without the terminal's own line ends
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        proc = subprocess.Popen([str(lharc()), *args], cwd=folder.path, env=env,
                                stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        shown = bytearray()
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        proc.wait(timeout=60)
        return proc.returncode, bytes(shown)

    def test_progress_on_a_terminal_only(self):
        from tests.support.dosbox import render_stream
        data = x86_like(31, 60_000)
        cases = [
            # (name, data, final label)
            ("BIG.COM", data, b" (lh7)"),
            ("SMALL.COM", data[:5000], b" (lh5)"),
            ("NOISE.BIN", random_bytes(32, 20_000), b" (stored)"),
        ]
        for name, content, label in cases:
            with self.subTest(name=name), Folder() as piped, Folder() as terminal:
                plain = self.pack(piped, {name: content})
                self.assertEqual(plain, b"Creating TEST.LZH\r\n  Adding " + name.encode() + label
                                 + b"\r\n")
                terminal.write(name, content)
                code, shown = self.run_on_terminal(terminal, ["A", "TEST", name])
                self.assertEqual(code, 0, shown)
                line = b"  Adding " + name.encode()
                figures = shown.split(b"\r" + line)
                # The first figure follows the name; each later one starts over.
                self.assertTrue(shown.startswith(b"Creating TEST.LZH\r\n" + line + b" "), shown)
                percents = [int(f.strip(b" %")) for f in figures[1:-1]]
                percents.insert(0, int(figures[0][len(b"Creating TEST.LZH\r\n" + line):]
                                       .strip(b" %")))
                self.assertEqual(percents, sorted(set(percents)), shown)
                if label != b" (stored)":
                    self.assertEqual(percents[-1], 100)
                self.assertEqual(figures[-1], label + b"\r\n")
                self.assertEqual(render_stream(shown)[:2],
                                 ["Creating TEST.LZH", (line + label).decode()])
                self.assertEqual((terminal.path / "TEST.LZH").read_bytes(),
                                 (piped.path / "TEST.LZH").read_bytes())
