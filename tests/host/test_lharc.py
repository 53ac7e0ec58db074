"""The archiver stand-in LHARC.EXE: command A writes level-0 LZH archives
that lhasa (and, when every member is stored, 7-Zip and bsdtar) read back;
command S puts the self-extractor stub in front as a COM or an EXE."""
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.host.runner import ROOT, Folder, host_program, run
from tests.fixtures.make_fixtures import crc16

STUB_ASM = ROOT / "standins" / "sfxstub" / "sfxstub.asm"
STUB_SIZE = 1290
EXE_HEADER = 32
# The largest self-extracting file written as a COM: FF00h, the most DOS
# loads as a COM program, less 2 KB kept free for the stack.
MAX_COM = 0xFF00 - 0x800
METHOD_PATTERNS = (b"-lh", b"-lz4-", b"-lz5-", b"-lzs-")


def lharc():
    return host_program("LHARC.EXE")




def lz5_decode(packed, size, case):
    """Decodes -lz5- data, and holds the encoder to its promise: every match
    lies 1 to 4095 bytes back and inside the data written so far."""
    ring = bytearray()
    for value in range(256):
        ring += bytes([value]) * 13
    ring += bytes(range(256)) + bytes(range(255, -1, -1)) + bytes(128) + b" " * 110 + bytes(18)
    assert len(ring) == 4096
    out = bytearray()
    r = 0xFEE
    i = 0
    while len(out) < size:
        case.assertLess(i, len(packed), "packed data ends early")
        flags = packed[i]
        i += 1
        for bit in range(8):
            if len(out) >= size:
                break
            if flags >> bit & 1:
                c = packed[i]
                i += 1
                out.append(c)
                ring[r] = c
                r = (r + 1) & 0xFFF
                continue
            b0, b1 = packed[i], packed[i + 1]
            i += 2
            pos = b0 | (b1 & 0xF0) << 4
            length = (b1 & 0x0F) + 3
            distance = (r - pos) & 0xFFF
            case.assertTrue(1 <= distance <= len(out),
                            f"match {distance} back at output byte {len(out)}")
            for k in range(length):
                c = ring[(pos + k) & 0xFFF]
                out.append(c)
                ring[r] = c
                r = (r + 1) & 0xFFF
    case.assertEqual(i, len(packed), "packed data goes on past the member")
    case.assertEqual(len(out), size, "last match runs past the member's end")
    return bytes(out)


def parse_archive(case, data, offset=0):
    """The members of a level-0 archive at `offset`, every header field
    checked; the end mark must be the archive's last byte."""
    members = []
    at = offset
    while True:
        case.assertLess(at, len(data), "no end mark")
        size = data[at]
        if size == 0:
            case.assertEqual(at + 1, len(data), "bytes after the end mark")
            return members
        header = data[at:at + 2 + size]
        n = header[21]
        case.assertEqual(size, 22 + n, "size byte")
        case.assertEqual(header[1], sum(header[2:]) % 256, "header checksum")
        method = header[2:7]
        packed, original = struct.unpack_from("<II", header, 7)
        time, date = struct.unpack_from("<HH", header, 15)
        case.assertEqual(header[19], 0x20, "attribute")
        case.assertEqual(header[20], 0, "level")
        name = header[22:22 + n]
        crc = struct.unpack_from("<H", header, 22 + n)[0]
        body = data[at + 2 + size:at + 2 + size + packed]
        case.assertEqual(len(body), packed, "data runs past the file")
        members.append({"method": method, "packed": packed, "original": original,
                        "name": name, "crc": crc, "body": body, "at": at,
                        "time": time, "date": date})
        at += 2 + size + packed


def unpack_member(case, member):
    if member["method"] == b"-lh0-":
        case.assertEqual(member["packed"], member["original"])
        return member["body"]
    case.assertEqual(member["method"], b"-lz5-")
    return lz5_decode(member["body"], member["original"], case)


def lhasa_test(case, archive, names):
    """`lhasa t` must test every member by name and report nothing else:
    it exits 0 on a bad checksum, so its listing is what counts."""
    proc = subprocess.run(["lhasa", "t", str(archive)], capture_output=True, timeout=60)
    text = proc.stdout.replace(b"\r", b"\n").decode("latin-1")
    case.assertEqual(proc.returncode, 0, text)
    tested = [line.split("\t")[0] for line in text.splitlines() if line.endswith("- Tested  ")]
    case.assertEqual(tested, [name.lower() for name in names], text)
    for bad in ("error", "Error", "CRC", "skip"):
        case.assertNotIn(bad, text)


def lhasa_extract(case, archive, files):
    """`lhasa x` must restore each file byte for byte (it lower-cases names)."""
    with tempfile.TemporaryDirectory(prefix="sfx-lhasa-") as out:
        proc = subprocess.run(["lhasa", "x", str(archive)], cwd=out, capture_output=True,
                              timeout=60)
        case.assertEqual(proc.returncode, 0, proc.stdout)
        got = {p.name: p.read_bytes() for p in Path(out).iterdir()}
        case.assertEqual(sorted(got), sorted(name.lower() for name in files))
        for name, data in files.items():
            case.assertTrue(got[name.lower()] == data, f"{name} differs after lhasa x")


def stored_peers(case, archive, names):
    """7-Zip and bsdtar, which have no -lz5-, read archives of stored members."""
    proc = subprocess.run(["7z", "t", str(archive)], capture_output=True, timeout=60)
    case.assertEqual(proc.returncode, 0, proc.stdout)
    case.assertIn(b"Everything is Ok", proc.stdout)
    bsdtar_list(case, archive, names)


def bsdtar_list(case, archive, names):
    proc = subprocess.run(["bsdtar", "-tf", str(archive)], capture_output=True, timeout=60)
    case.assertEqual(proc.returncode, 0, proc.stderr)
    case.assertEqual(proc.stdout.decode().split(), list(names))


def random_bytes(seed, size):
    return random.Random(seed).randbytes(size)


def text_bytes(seed, size):
    """Compressible: words drawn from a small vocabulary."""
    rng = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"archive", b"member", b"\r\n", b"DOS"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def periodic(period, size, seed=7):
    block = random_bytes(seed, period)
    return (block * (size // period + 1))[:size]


class ArchiveCase(unittest.TestCase):
    def pack(self, folder, files, archive="TEST", extra_args=()):
        for name, data in files.items():
            folder.write(name, data)
        code, out, err = run(lharc(), ["A", archive, *extra_args, *files], folder.path)
        self.assertEqual(code, 0, out + err)
        return out


class AddTest(ArchiveCase):
    # (name, data, method it must get)
    MIXED = [
        ("EMPTY.TXT", b"", b"-lh0-"),
        ("HELLO.TXT", b"hello hello hello world\r\n", b"-lz5-"),
        ("TEXT.DAT", text_bytes(1, 100_000), b"-lz5-"),
        ("NOISE.BIN", random_bytes(2, 50_000), b"-lh0-"),
        ("LARGE.DAT", text_bytes(3, 70_000) + random_bytes(4, 3000), b"-lz5-"),
    ]

    def test_mixed_members(self):
        files = {name: data for name, data, _ in self.MIXED}
        with Folder() as folder:
            out = self.pack(folder, files)
            archive = folder.path / "TEST.LZH"
            data = archive.read_bytes()
            members = parse_archive(self, data)
            self.assertEqual([m["name"].decode() for m in members], list(files))
            for member, (name, original, method) in zip(members, self.MIXED):
                with self.subTest(name=name):
                    self.assertEqual(member["method"], method)
                    self.assertEqual(member["original"], len(original))
                    self.assertEqual(member["crc"], crc16(original))
                    self.assertEqual(unpack_member(self, member), original)
                    if method == b"-lz5-":
                        self.assertLess(member["packed"], len(original))
            expected = b"Creating TEST.LZH\r\n" + b"".join(
                b"  Adding " + name.encode() + (b" (lz5)" if m == b"-lz5-" else b" (stored)") +
                b"\r\n" for name, _, m in self.MIXED)
            self.assertEqual(out, expected)
            lhasa_test(self, archive, list(files))
            lhasa_extract(self, archive, files)

    def test_encoder_edges(self):
        # Data that drives the match finder to its limits: overlapping runs,
        # repeats just inside and outside the 4095-byte window, the longest
        # match, the ring's refills, positions past 2^16.
        cases = [
            ("ZEROS", bytes(20_000)),
            ("RUN3", b"abc" * 5000),
            ("P4095", periodic(4095, 30_000)),
            ("P4096", periodic(4096, 30_000)),
            ("P4097", periodic(4097, 30_000)),
            ("P18", periodic(18, 10_000)),
            ("P19", periodic(19, 10_000)),
            ("R8191", text_bytes(5, 8191)),
            ("R8192", text_bytes(6, 8192)),
            ("R8193", text_bytes(7, 8193)),
            ("WRAP", periodic(1000, 140_000, seed=8)),
            ("TWO", b"ab"),
            ("THREE", b"aaa"),
            ("NINETEEN", b"x" * 19),
        ]
        for name, data in cases:
            with self.subTest(name=name), Folder() as folder:
                self.pack(folder, {name: data})
                archive = folder.path / "TEST.LZH"
                member, = parse_archive(self, archive.read_bytes())
                self.assertEqual(member["crc"], crc16(data))
                self.assertEqual(unpack_member(self, member), data)
                lhasa_extract(self, archive, {name: data})

    def test_redundant_data_packs_well(self):
        # Matches of 18 bytes in two bytes each, a flag byte per eight items;
        # the first period of random bytes goes as literals, nine bits each.
        def most(literals, matched):
            return literals * 9 // 8 + matched // 18 * 2 * 9 // 8 + 32
        for name, data, bound in [("ZEROS", bytes(36_000), most(1, 36_000)),
                                  ("P4095", periodic(4095, 40_000), most(4095, 40_000 - 4095))]:
            with self.subTest(name=name), Folder() as folder:
                self.pack(folder, {name: data})
                member, = parse_archive(self, (folder.path / "TEST.LZH").read_bytes())
                self.assertEqual(member["method"], b"-lz5-")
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
            stored_peers(self, archive, list(files))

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
                for member, source in zip(members, inputs):
                    key = "a.txt" if source.lower().endswith("a.txt") else "sub/b.txt"
                    self.assertEqual(unpack_member(self, member), contents[key])

    def test_replaces_an_older_longer_archive(self):
        with Folder({"TEST.LZH": random_bytes(10, 9000)}) as folder:
            self.pack(folder, {"A.TXT": b"short"})
            data = (folder.path / "TEST.LZH").read_bytes()
            member, = parse_archive(self, data)
            self.assertEqual(len(data), member["at"] + 24 + 5 + member["packed"] + 1)

    def test_archive_named_as_its_own_input(self):
        # Under a spelling that the name check does not catch, the archive is
        # read while it grows: the run must still end with a sound archive.
        noise = random_bytes(16, 30_000)
        with Folder({"NOISE.BIN": noise, "TEST.LZH": b"an older archive"}) as folder:
            code, out, err = run(lharc(), ["A", "TEST", "NOISE.BIN", "./TEST.LZH"], folder.path,
                                 timeout=20)
            self.assertEqual(code, 0, out + err)
            archive = folder.path / "TEST.LZH"
            members = parse_archive(self, archive.read_bytes())
            self.assertEqual([m["name"] for m in members], [b"NOISE.BIN", b"TEST.LZH"])
            self.assertEqual(unpack_member(self, members[0]), noise)
            lhasa_test(self, archive, ["NOISE.BIN", "TEST.LZH"])

    def test_same_input_same_bytes(self):
        files = {"TEXT.DAT": text_bytes(11, 30_000), "NOISE.BIN": random_bytes(12, 3000)}
        with Folder() as one, Folder() as two:
            self.pack(one, files)
            self.pack(two, files)
            self.assertEqual((one.path / "TEST.LZH").read_bytes(),
                             (two.path / "TEST.LZH").read_bytes())


def assemble_stub(case):
    nasm = shutil.which("nasm")
    if nasm is None:
        case.skipTest("nasm is not installed")
    with tempfile.TemporaryDirectory() as tmp:
        target = Path(tmp) / "stub.bin"
        subprocess.run([nasm, "-f", "bin", "-o", str(target), str(STUB_ASM)], check=True)
        return target.read_bytes()


class SelfExtractingTest(ArchiveCase):
    def check_exe_header(self, header):
        (magic, last, pages, relocations, header_paragraphs, min_alloc, max_alloc, ss, sp,
         checksum, ip, cs, relocation_table, overlay) = struct.unpack("<2s13H", header[:28])
        self.assertEqual(magic, b"MZ")
        # The loaded image is header and stub: the archive is an overlay.
        self.assertEqual((pages - 1) * 512 + (last or 512), EXE_HEADER + STUB_SIZE)
        self.assertEqual(relocations, 0)
        self.assertEqual(header_paragraphs * 16, EXE_HEADER)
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
        stub = assemble_stub(self)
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
            lhasa_test(self, folder.path / "TEST.COM", list(files))
            lhasa_extract(self, folder.path / "TEST.COM", files)

    def test_large_archive_becomes_exe(self):
        stub = assemble_stub(self)
        files = {"VEDERAZO.BAT": b"@ECHO OFF\r\n", "BIG.EXE": random_bytes(14, 70_000)}
        with Folder({"TEST.COM": b"an older result"}) as folder:
            self.pack(folder, files)
            lzh = (folder.path / "TEST.LZH").read_bytes()
            self.assertEqual(self.make_sfx(folder, "TEST.LZH"), b"Creating TEST.EXE\r\n")
            exe = (folder.path / "TEST.EXE").read_bytes()
            self.check_exe_header(exe[:EXE_HEADER])
            self.assertEqual(exe[EXE_HEADER:EXE_HEADER + STUB_SIZE], stub)
            self.assertEqual(exe[EXE_HEADER + STUB_SIZE:], lzh)
            self.assertEqual(exe[130:143], b"VEDERAZO.BAT\0")
            parse_archive(self, exe, EXE_HEADER + STUB_SIZE)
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
                offset = STUB_SIZE if suffix == ".COM" else STUB_SIZE + EXE_HEADER
                self.assertEqual(result.read_bytes()[offset:], lzh)
                lhasa_test(self, result, ["R.BIN"])

    def test_replaces_an_older_longer_result(self):
        with Folder({"TEST.COM": random_bytes(15, 20_000)}) as folder:
            self.pack(folder, {"A.TXT": b"tiny"})
            lzh = (folder.path / "TEST.LZH").read_bytes()
            self.make_sfx(folder)
            self.assertEqual(len((folder.path / "TEST.COM").read_bytes()), STUB_SIZE + len(lzh))

    def test_foreign_sound_archives(self):
        # Archives that S accepts though A would not write them so.
        cases = [
            ("end mark only", b"\0", []),
            ("lz4 member", member(b"A.TXT", b"abc", b"-lz4-") + b"\0", ["A.TXT"]),
            ("bytes after the end mark", member(b"A.TXT", b"abc") + b"\0\x1a\x1a", ["A.TXT"]),
        ]
        for what, lzh, names in cases:
            with self.subTest(what), Folder({"TEST.LZH": lzh}) as folder:
                self.make_sfx(folder)
                com = (folder.path / "TEST.COM").read_bytes()
                self.assertEqual(com[STUB_SIZE:], lzh)


def member(name, data, method=b"-lh0-", extra=b"", level=0, packed=None):
    """A stored member's bytes, built here rather than by the archiver."""
    packed = len(data) if packed is None else packed
    body = method + struct.pack("<IIHHBBB", packed, len(data), 0, 0x1221, 0x20, level,
                                len(name)) + name + struct.pack("<H", crc16(data)) + extra
    return bytes([len(body), sum(body) % 256]) + body + data


def good_archive():
    with Folder({"A.TXT": b"hello hello hello world\r\n"}) as folder:
        code, out, _ = run(lharc(), ["A", "T", "A.TXT"], folder.path)
        assert code == 0, out
        return (folder.path / "T.LZH").read_bytes()


def changed(data, position, value):
    data = bytearray(data)
    data[position] = value
    return bytes(data)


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
            ("S with a bad checksum", {"TEST.LZH": changed(good, 1, good[1] ^ 1)},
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
             {"TEST.LZH": member(b"A.TXT", b"", packed=2**32 - 29) + b"\0"},
             ["S", "TEST"], b"Not a sound archive: TEST.LZH\r\n", 1),
            ("S onto the archive itself", {"TEST.COM": good}, ["S", "TEST.COM"],
             b"The result would replace the archive: TEST.COM\r\n", 1),
            # The archive cannot be created: the run time's failure report.
            ("A over a read-only archive", {"A.TXT": b"x", "TEST.LZH": good},
             ["A", "TEST", "A.TXT"],
             b"Creating TEST.LZH\r\nRuntime error 005 at 0002:0000.\r\n", 5),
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
