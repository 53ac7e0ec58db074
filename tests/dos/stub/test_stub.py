#!/usr/bin/env python3
"""Self-extractor stub under DOSBox.

Builds level-0 LZH archives here (stored and -lh5- members), puts the stub in
front in the COM form and behind a 32-byte EXE header, runs every case in one
DOSBox session and checks what landed on the disk, the messages and the exit
codes.  Peers (lhasa, 7-Zip, bsdtar) check that the stub does not hide the
archive from them.

STUB_BIN=path/to/sfxstub.bin uses a built stub; without it the stub is built
with nasm into a temporary folder.  KEEP_DOS_TMP=1 keeps the DOSBox folder
(outputs, exit codes, unpacked files) for a look afterwards.

    python3 -m unittest -v tests/dos/stub/test_stub.py
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
STUB_DIR = REPO / "standins" / "sfxstub"
EXE_HDR_SIZE = 32
DOSBOX_TIMEOUT = 240

sys.path.insert(0, str(STUB_DIR))
import check_patterns  # noqa: E402  (lives next to the stub)

# method ids, spelled out once
STORED0 = b"-lh0-"
STORED4 = b"-lz4-"
LZ5 = b"-lz5-"
LH5 = b"-lh5-"

sys.path.insert(0, str(REPO))
from tests.support import lh_encode  # noqa: E402

# --------------------------------------------------------------------------
# LZH level-0 writer


def _crc_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC_TABLE = _crc_table()


def crc16(data):
    crc = 0
    for b in data:
        crc = (crc >> 8) ^ _CRC_TABLE[(crc ^ b) & 0xFF]
    return crc


def _pack_items(items):
    """items: ('lit', byte) or ('ref', ring_pos, length) -> -lz5- stream."""
    out = bytearray()
    for g in range(0, len(items), 8):
        group = items[g:g + 8]
        flags = 0
        body = bytearray()
        for k, it in enumerate(group):
            if it[0] == "lit":
                flags |= 1 << k
                body.append(it[1])
            else:
                _, pos, length = it
                assert 0 <= pos < 4096 and 3 <= length <= 18
                body.append(pos & 0xFF)
                body.append(((pos >> 4) & 0xF0) | (length - 3))
        out.append(flags)
        out += body
    return bytes(out)


def lz5_encode(data, chain=24):
    """Greedy LZSS: matches 3..18 bytes, 1..4095 back, never the preset area."""
    n = len(data)
    items = []
    recent = {}
    i = 0

    def remember(j):
        if j + 3 <= n:
            lst = recent.setdefault(data[j:j + 3], [])
            lst.append(j)
            if len(lst) > 2 * chain:
                del lst[:chain]

    while i < n:
        best_len, best_d = 0, 0
        if i + 3 <= n:
            maxl = min(18, n - i)
            for p in reversed(recent.get(data[i:i + 3], ())[-chain:]):
                d = i - p
                if d > 4095:
                    break
                length = 3
                while length < maxl and data[p + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_d = length, d
                    if length == maxl:
                        break
        if best_len >= 3:
            items.append(("ref", (0xFEE + i - best_d) & 0xFFF, best_len))
            for j in range(i, i + best_len):
                remember(j)
            i += best_len
        else:
            items.append(("lit", data[i]))
            remember(i)
            i += 1
    return _pack_items(items)


def lz5_preset():
    ring = bytearray()
    for v in range(256):
        ring += bytes([v]) * 13
    ring += bytes(range(256))
    ring += bytes(range(255, -1, -1))
    ring += bytes(128) + b" " * 110 + bytes(18)
    assert len(ring) == 4096
    return ring


def lz5_decode(stream, size):
    """Reference model, used only to know what a hand-made stream means."""
    ring = lz5_preset()
    r = 0xFEE
    out = bytearray()
    src = iter(stream)
    while len(out) < size:
        flags = next(src)
        for k in range(8):
            if len(out) >= size:
                break
            if flags >> k & 1:
                c = next(src)
                out.append(c)
                ring[r] = c
                r = (r + 1) & 0xFFF
            else:
                b0, b1 = next(src), next(src)
                pos = b0 | (b1 & 0xF0) << 4
                for j in range((b1 & 0x0F) + 3):
                    if len(out) >= size:
                        break
                    c = ring[(pos + j) & 0xFFF]
                    out.append(c)
                    ring[r] = c
                    r = (r + 1) & 0xFFF
    return bytes(out)


DOS_TIME = (13 << 11) | (37 << 5) | (42 // 2)      # 13:37:42
DOS_DATE = ((2021 - 1980) << 9) | (6 << 5) | 15    # 2021-06-15


def member(name, data, method=STORED0, packed=None, crc=None, extra=b"",
           level=0, bad_checksum=False):
    """One level-0 member; packed defaults to data (stored) or its -lz5- form."""
    name = name.encode("ascii") if isinstance(name, str) else name
    if packed is None:
        packed = (lz5_encode(data) if method == LZ5 else
                  lh_encode.encode(data, method) if method in lh_encode.METHODS else data)
    if crc is None:
        crc = crc16(data)
    body = (method + struct.pack("<IIHHBB", len(packed), len(data), DOS_TIME,
                                 DOS_DATE, 0x20, level)
            + bytes([len(name)]) + name + struct.pack("<H", crc) + extra)
    checksum = (sum(body) + (1 if bad_checksum else 0)) & 0xFF
    return bytes([len(body), checksum]) + body + packed


def archive(*members, end=True):
    return b"".join(members) + (b"\0" if end else b"")


def exe_header(image_size):
    """Image at PSP:0100 as in a COM file; only header + stub are loaded."""
    total = EXE_HDR_SIZE + image_size
    pages, last = (total + 511) // 512, total % 512
    image_paras = (image_size + 15) // 16
    # the stack at FFF0:FFFE needs the whole 64 KB from the PSP
    min_alloc = 0x1000 - 0x10 - image_paras
    hdr = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", last, pages, 0, EXE_HDR_SIZE // 16,
                      min_alloc, 0xFFFF, 0xFFF0, 0xFFFE, 0, 0x0100, 0xFFF0, 0x1C, 0)
    return hdr.ljust(EXE_HDR_SIZE, b"\0")


def com_form(stub, arc):
    return stub + arc


def exe_form(stub, arc):
    return exe_header(len(stub)) + stub + arc


# --------------------------------------------------------------------------
# test data


def rand_bytes(seed, n):
    return random.Random(seed).randbytes(n)


def text_bytes(seed, n):
    """Compressible but not trivially: words from a small vocabulary."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words)
        out += b"\r\n" if rng.random() < 0.08 else b" "
    return bytes(out[:n])


def bat(text):
    return text.replace("\n", "\r\n").encode("ascii")


RAN_BAT = bat("@echo off\necho ran>RAN.TXT\n")
GO_BAT = bat("@echo off\necho go>GO.TXT\n")


def preset_stream():
    """A hand-made -lz5- stream that copies out of every preset region and
    across the ring's end; any encoder may do this, ours never does.
    Returns the stream and the length it decodes to."""
    items = [
        ("ref", 0xFF0, 16),            # the last 18 zeros, before they are overwritten
        ("lit", ord("<")),
        ("ref", 0x000, 13),            # 13 x 00h
        ("ref", 13 * 0x41, 13),        # 13 x 'A'
        ("ref", 13 * 0xFF, 13),        # 13 x FFh, the end of the repeated run
        ("ref", 3328 + 0x30, 10),      # ascending: "0123456789"
        ("ref", 3328 + 0xF0, 16),      # ascending up to FFh
        ("ref", 3584 + (255 - ord("z")), 18),  # descending from 'z'
        ("ref", 3584 + 240, 16),       # descending down to 00h
        ("ref", 3840, 18),             # 128 zeros
        ("ref", 3968, 18),             # 110 blanks
        ("ref", 3968 + 100, 12),       # blanks into the 18 zeros
        ("lit", ord(">")),
        ("ref", 0xFF8, 18),            # wraps from FFFh to 000h
    ]
    size = sum(1 if it[0] == "lit" else it[2] for it in items)
    return _pack_items(items), size


def preset_member(name):
    stream, size = preset_stream()
    data = lz5_decode(stream, size)
    return member(name, data, method=LZ5, packed=stream), data


# --------------------------------------------------------------------------
# the stub


def build_stub(tmp):
    given = os.environ.get("STUB_BIN")
    if given:
        return Path(given).read_bytes()
    out = Path(tmp) / "sfxstub.bin"
    subprocess.run(["nasm", "-f", "bin", "-o", str(out), str(STUB_DIR / "sfxstub.asm")],
                   check=True)
    return out.read_bytes()


def with_batch_field(stub, name):
    field = name.ljust(13, b"\0")
    assert len(field) == 13
    return stub[:98] + field + stub[111:]


# --------------------------------------------------------------------------
# DOSBox


DOSBOX_CONF = """\
[sdl]
output=surface
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
"""


def run_dosbox(root, lines, home):
    """Run the lines as C:\\RUN.BAT with root mounted as C:."""
    (Path(root) / "RUN.BAT").write_bytes(bat("@echo off\n" + "\n".join(lines) + "\nexit\n"))
    conf = Path(home) / "test.conf"
    conf.write_text(DOSBOX_CONF)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
    return subprocess.run(
        ["timeout", str(DOSBOX_TIMEOUT), "dosbox", "-conf", str(conf),
         "-c", 'mount c "%s"' % root, "-c", "c:", "-c", "RUN.BAT"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def errorlevel_lines(out_name, top=9):
    # ERRORLEVEL n is "at least n": the highest line written is the code
    return ["IF ERRORLEVEL %d ECHO %d >>%s" % (n, n, out_name) for n in range(top + 1)]


class Case:
    """One self-extracting file, run in its own folder C:\\<folder>."""

    def __init__(self, folder, sfx_name, sfx, expect_files=(), expect_absent=(),
                 expect_rc=0, expect_ran=True, expect_out=(), run_dir=None, pre=(), post=(),
                 extra_files=None):
        self.folder = folder
        self.sfx_name = sfx_name
        self.sfx = sfx
        self.expect_files = dict(expect_files)
        self.expect_absent = list(expect_absent)
        self.expect_rc = expect_rc
        self.expect_ran = expect_ran
        self.expect_out = list(expect_out)
        # the sfx lives in run_dir (a folder of its own) when given, so the
        # stub must find itself by its full path, not in the current folder
        self.run_dir = run_dir
        self.pre = list(pre)
        self.post = list(post)
        self.extra_files = extra_files or {}

    def lines(self):
        where = self.run_dir or self.folder
        path = "C:\\%s\\%s" % (where, self.sfx_name)
        return (["CD \\%s" % self.folder] + self.pre + ["%s >..\\%s.OUT" % (path, self.folder)]
                + errorlevel_lines("..\\%s.RC" % self.folder) + self.post + ["CD \\"])


def host_listing(folder):
    return {p.name.upper(): p for p in Path(folder).iterdir() if p.is_file()}


class StubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="sfxstub-")
        cls.stub = build_stub(cls.tmp)
        cls.root = Path(cls.tmp) / "c"
        cls.root.mkdir()
        home = Path(cls.tmp) / "home"
        home.mkdir()
        cls.cases = {c.folder: c for c in cls.make_cases()}
        lines = []
        for c in cls.cases.values():
            d = cls.root / c.folder
            d.mkdir()
            for name, data in c.extra_files.items():
                (d / name).parent.mkdir(parents=True, exist_ok=True)
                (d / name).write_bytes(data)
            target = cls.root / (c.run_dir or c.folder)
            target.mkdir(exist_ok=True)
            (target / c.sfx_name).write_bytes(c.sfx)
            lines += c.lines()
        cls.dosbox = run_dosbox(cls.root, lines, home)

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("KEEP_DOS_TMP"):
            print("\nDOSBox folder kept:", cls.root)
        else:
            shutil.rmtree(cls.tmp, ignore_errors=True)

    # ---- the cases ----

    @classmethod
    def make_cases(cls):
        stub = cls.stub
        cases = []

        # mixed members, COM form; sizes straddle 64 KB and the 8 KB buffers
        big_text = text_bytes(1, 150000)
        big_rand = rand_bytes(2, 70000)
        stored_big = rand_bytes(3, 200000)
        small = b"hello hello hello world\r\n"
        com_files = {
            "EMPTY0.TXT": b"",
            "EMPTY5.TXT": b"",
            "SMALL.TXT": small,
            "BUF.BIN": rand_bytes(6, 8192),
            "TEXT.TXT": big_text,
            "RAND.BIN": big_rand,
            "STORED.BIN": stored_big,
            "VEDERAZO.BAT": RAN_BAT,
        }
        cls.com_archive = archive(
            member("EMPTY0.TXT", b""),
            member("EMPTY5.TXT", b"", method=LH5),
            member("SMALL.TXT", small, method=LH5),
            member("BUF.BIN", com_files["BUF.BIN"]),
            member("TEXT.TXT", big_text, method=LH5),
            member("RAND.BIN", big_rand, method=LH5),
            member("STORED.BIN", stored_big),
            member("VEDERAZO.BAT", RAN_BAT),
        )
        cases.append(Case("COMMIX", "X.COM", com_form(stub, cls.com_archive),
                          expect_files=com_files))

        # the same kind of archive in the EXE form, started from another folder
        exe_files = {
            "A.TXT": text_bytes(7, 90000),
            "B.BIN": rand_bytes(8, 66000),
            "C.TXT": b"",
            "D.TXT": small,
            "VEDERAZO.BAT": RAN_BAT,
        }
        cls.exe_archive = archive(
            member("A.TXT", exe_files["A.TXT"], method=LH5),
            member("B.BIN", exe_files["B.BIN"]),
            member("C.TXT", b"", method=LH5),
            member("D.TXT", small),
            member("VEDERAZO.BAT", RAN_BAT),
        )
        cases.append(Case("EXEMIX", "Y.EXE", exe_form(stub, cls.exe_archive),
                          expect_files=exe_files, run_dir="BIN"))

        # all stored, EXE form: also what 7-Zip and bsdtar get to see
        stored_files = {"S1.TXT": text_bytes(9, 4000), "S2.BIN": rand_bytes(10, 100),
                        "VEDERAZO.BAT": RAN_BAT}
        cls.stored_exe = exe_form(stub, archive(*[member(n, d) for n, d in stored_files.items()]))
        cases.append(Case("EXESTO", "Z.EXE", cls.stored_exe, expect_files=stored_files))

        # names that would leave the current folder; SUB exists so a
        # folder name would succeed if it were let through
        evil = [b"..\\EVIL.TXT", b"C:EVIL.TXT", b"SUB\\EVIL.TXT", b"SUB/EVIL.TXT",
                b"\\EVIL.TXT", b"C:\\EVIL.TXT", b"..", b"EVIL..TXT", b"EVIL\x07.TXT"]
        safe = {"OK1.TXT": b"first\r\n", "OK2.TXT": text_bytes(11, 2000), "VEDERAZO.BAT": RAN_BAT}
        members = [member("OK1.TXT", safe["OK1.TXT"])]
        members += [member(n, b"evil %d\r\n" % k, method=LH5 if k % 2 else STORED0)
                    for k, n in enumerate(evil)]
        members += [member("OK2.TXT", safe["OK2.TXT"], method=LH5), member("VEDERAZO.BAT", RAN_BAT)]
        cls.evil_names = evil
        # the first name the stub will not write ends the run, without the batch
        cases.append(Case("UNSAFE", "U.COM", com_form(stub, archive(*members)),
                          expect_files={"OK1.TXT": safe["OK1.TXT"]},
                          expect_absent=["OK2.TXT", "VEDERAZO.BAT"], expect_rc=5,
                          expect_ran=False, expect_out=["Error 5"],
                          extra_files={"SUB/KEEP.TXT": b"keep\r\n"}))

        # a method the stub does not unpack ends the run, without the batch
        other = {"K1.TXT": b"kept 1\r\n", "K2.TXT": b"kept 2\r\n", "VEDERAZO.BAT": RAN_BAT}
        cases.append(Case("METHOD", "M.COM", com_form(stub, archive(
            member("K1.TXT", other["K1.TXT"]),
            member("LZS.BIN", b"y" * 50, method=b"-lzs-", packed=b"\x00" * 10),
            member("LH5.BIN", b"x" * 50, method=b"-lh5-", packed=b"\x00" * 10),
            member("ODD.BIN", b"z" * 50, method=b"-xx0-"),
            member("LEVEL1.BIN", b"w" * 50, level=1),
            member("K2.TXT", other["K2.TXT"], method=LH5),
            member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"K1.TXT": other["K1.TXT"]},
            expect_absent=["LH5.BIN", "LZS.BIN", "ODD.BIN", "LEVEL1.BIN", "K2.TXT"],
            expect_rc=6, expect_ran=False, expect_out=["Error 6"]))

        # a CRC mismatch: the bad file is erased, the run stops there, no batch
        for folder, form, name, bad in (
                ("CRCLZ5", com_form, "C.COM",
                 member("BAD.TXT", text_bytes(12, 20000), method=LH5,
                        crc=crc16(text_bytes(12, 20000)) ^ 0x0100)),
                ("CRCSTO", exe_form, "C.EXE",
                 member("BAD.TXT", rand_bytes(13, 9000), crc=crc16(rand_bytes(13, 9000)) ^ 1))):
            cases.append(Case(folder, name, form(stub, archive(
                member("GOOD.TXT", b"good\r\n"), bad, member("AFTER.TXT", b"after\r\n"),
                member("VEDERAZO.BAT", RAN_BAT))),
                expect_files={"GOOD.TXT": b"good\r\n"},
                expect_absent=["BAD.TXT", "AFTER.TXT", "VEDERAZO.BAT"],
                expect_rc=1, expect_ran=False, expect_out=["Error 1"]))

        # data cut short at the end of the file: treated like a CRC error
        cut = member("CUT.BIN", rand_bytes(14, 30000), method=LH5)[:-5000]
        cases.append(Case("CUT", "T.COM", com_form(stub, archive(
            member("VEDERAZO.BAT", RAN_BAT), member("FIRST.TXT", b"1\r\n"), cut, end=False)),
            expect_files={"FIRST.TXT": b"1\r\n", "VEDERAZO.BAT": RAN_BAT},
            expect_absent=["CUT.BIN"], expect_rc=1, expect_ran=False,
            expect_out=["Error 1"]))

        # the header checksum is not read, as the checker does not read it:
        # the walk goes on
        cases.append(Case("HDRSUM", "H.COM", com_form(stub, archive(
            member("ONE.TXT", b"one\r\n"),
            member("TWO.TXT", b"two\r\n", bad_checksum=True),
            member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"ONE.TXT": b"one\r\n", "TWO.TXT": b"two\r\n"}))

        # no archive at all behind the stub, in both forms
        cases.append(Case("NOARC", "N.COM", com_form(stub, b""), expect_rc=2,
                          expect_ran=False, expect_out=["Error 2"]))
        cases.append(Case("NOARCX", "N.EXE", exe_form(stub, b"junk" * 10), expect_rc=2,
                          expect_ran=False, expect_out=["Error 2"]))

        # an empty archive: nothing to unpack, and a batch that was there
        # already does not run (exit code 7); the EXE form must not take its
        # own padding at 1290 for it
        for folder, form, name in (("EMPTYC", com_form, "E.COM"), ("EMPTYX", exe_form, "E.EXE")):
            cases.append(Case(folder, name, form(stub, b"\0"), expect_rc=7, expect_ran=False,
                              extra_files={"VEDERAZO.BAT": RAN_BAT}))

        # the batch name comes from the field at offset 98
        two_bats = archive(member("GO.BAT", GO_BAT), member("VEDERAZO.BAT", RAN_BAT))
        cases.append(Case("FIELD", "F.COM", com_form(with_batch_field(stub, b"GO.BAT"), two_bats),
                          expect_files={"GO.TXT": b"go\r\n"}, expect_ran=False))
        # the name is cut three characters after the dot: the rest would
        # redirect the batch
        cases.append(Case("FIELDX", "F.EXE",
                          exe_form(with_batch_field(stub, b"GO.BAT >X.TXT"), two_bats),
                          expect_files={"GO.TXT": b"go\r\n"}, expect_absent=["X.TXT"],
                          expect_ran=False))
        cases.append(Case("NOBAT", "F.COM", com_form(with_batch_field(stub, b""), two_bats),
                          expect_files={"GO.BAT": GO_BAT}, expect_absent=["GO.TXT"],
                          expect_rc=7, expect_ran=False))

        # a member that cannot be created (a folder of that name is there)
        cases.append(Case("CREATE", "W.COM", com_form(stub, archive(
            member("FIRST.TXT", b"1\r\n"), member("TAKEN", b"x\r\n"),
            member("LATER.TXT", b"2\r\n"), member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"FIRST.TXT": b"1\r\n"}, expect_absent=["LATER.TXT", "VEDERAZO.BAT"],
            expect_rc=3, expect_ran=False, expect_out=["Error 3"],
            extra_files={"TAKEN/KEEP.TXT": b"keep\r\n"}))

        # without COMSPEC the batch cannot start
        cases.append(Case("NOCS", "Q.COM", com_form(stub, archive(
            member("Q.TXT", b"q\r\n"), member("VEDERAZO.BAT", RAN_BAT))),
            expect_files={"Q.TXT": b"q\r\n"}, expect_rc=4, expect_ran=False,
            expect_out=["Error 4"],
            pre=["SET COMSPEC="], post=["SET COMSPEC=Z:\\COMMAND.COM"]))
        return cases

    # ---- helpers ----

    def output(self, c):
        p = self.root / (c.folder + ".OUT")
        self.assertTrue(p.exists(), "%s: no output file; DOSBox (exit %d, 124 = timed out) said:\n%s"
                        % (c.folder, self.dosbox.returncode,
                           self.dosbox.stdout.decode("latin-1")[-2000:]))
        return p.read_bytes().decode("latin-1")

    def exit_code(self, c):
        p = self.root / (c.folder + ".RC")
        self.assertTrue(p.exists(), "%s: errorlevel not recorded" % c.folder)
        return max(int(x) for x in p.read_text().split())

    def check_case(self, folder):
        c = self.cases[folder]
        out = self.output(c)
        self.assertEqual(self.exit_code(c), c.expect_rc, "%s exit code; output:\n%s" % (folder, out))
        files = host_listing(self.root / folder)
        for name, data in c.expect_files.items():
            self.assertIn(name, files, "%s: %s missing; output:\n%s" % (folder, name, out))
            got = files[name].read_bytes()
            self.assertTrue(got == data, "%s: %s differs (%d bytes, expected %d)"
                            % (folder, name, len(got), len(data)))
        for name in c.expect_absent:
            self.assertNotIn(name, files, "%s: %s should not exist" % (folder, name))
        self.assertEqual("RAN.TXT" in files, c.expect_ran, "%s: batch ran? output:\n%s" % (folder, out))
        if c.expect_ran:
            self.assertEqual(files["RAN.TXT"].read_bytes(), b"ran\r\n")
        lines = [ln.rstrip() for ln in out.splitlines()]
        for want in c.expect_out:
            self.assertIn(want, lines, "%s: line %r missing; output:\n%s" % (folder, want, out))
        return files, out

    # ---- tests ----

    def test_stub_image(self):
        self.assertEqual(check_patterns.problems(self.stub), [])

    def test_pattern_checker_sees_planted_ids(self):
        for planted in (b"-lh0-", b"-lh5-", b"-lhd-", b"-lz4-", b"-lz5-", b"-lzs-"):
            bad = self.stub[:600] + planted + self.stub[605:]
            self.assertTrue(check_patterns.problems(bad), planted)

    def test_com_mixed(self):
        files, out = self.check_case("COMMIX")
        # no stray files: exactly the members, the batch's marker, nothing else
        self.assertEqual(set(files), set(self.cases["COMMIX"].expect_files) | {"RAN.TXT", "X.COM"})

    def test_exe_mixed_from_other_folder(self):
        self.check_case("EXEMIX")

    def test_exe_stored(self):
        self.check_case("EXESTO")

    def test_unsafe_names_written_nowhere(self):
        files, out = self.check_case("UNSAFE")
        leaked = [str(p.relative_to(self.root)) for p in self.root.rglob("*")
                  if "EVIL" in p.name.upper()]
        self.assertEqual(leaked, [])
        self.assertEqual(sorted(os.listdir(self.root / "UNSAFE" / "SUB")), ["KEEP.TXT"])
        self.assertEqual(out.count("Error 5"), 1)

    def test_unknown_method_ends_the_run(self):
        self.check_case("METHOD")

    def test_crc_error_lz5(self):
        self.check_case("CRCLZ5")

    def test_crc_error_stored_exe(self):
        self.check_case("CRCSTO")

    def test_truncated_data(self):
        self.check_case("CUT")

    def test_bad_header_checksum(self):
        self.check_case("HDRSUM")

    def test_no_archive(self):
        self.check_case("NOARC")
        self.check_case("NOARCX")

    def test_empty_archive(self):
        for folder in ("EMPTYC", "EMPTYX"):
            files, out = self.check_case(folder)
            self.assertNotIn("Extracting", out)

    def test_batch_name_from_field(self):
        self.check_case("FIELD")
        self.check_case("FIELDX")
        self.check_case("NOBAT")

    def test_member_cannot_be_created(self):
        self.check_case("CREATE")
        self.assertEqual(os.listdir(self.root / "CREATE" / "TAKEN"), ["KEEP.TXT"])

    def test_no_comspec(self):
        self.check_case("NOCS")

    # ---- peers: the stub must not hide the archive ----

    def lhasa(self, cmd, path):
        return subprocess.run(["lhasa", cmd, str(path)], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)

    def test_lhasa_lists_and_tests_both_forms(self):
        for label, arc, names in (
                ("com", self.cases["COMMIX"].sfx, self.cases["COMMIX"].expect_files),
                ("exe", self.cases["EXEMIX"].sfx, self.cases["EXEMIX"].expect_files)):
            path = Path(self.tmp) / ("peer-%s.bin" % label)
            path.write_bytes(arc)
            listing = self.lhasa("l", path).stdout.decode("latin-1").lower()
            for name in names:
                self.assertIn(name.lower(), listing, "%s: %s\n%s" % (label, name, listing))
            test = self.lhasa("t", path)
            text = test.stdout.decode("latin-1")
            self.assertEqual(test.returncode, 0, text)
            self.assertEqual(len(re.findall(r"- Tested", text)), len(names), text)
            self.assertNotRegex(text.lower(), r"crc|error|fail")

    def test_lhasa_agrees_on_preset_stream(self):
        # lhasa reads the hand-made stream the same way as the reference model
        m, data = preset_member("PRESET.BIN")
        path = Path(self.tmp) / "preset.lzh"
        path.write_bytes(archive(m))
        got = subprocess.run(["lhasa", "pq", str(path)], stdout=subprocess.PIPE).stdout
        self.assertEqual(got, data)

    def test_7z_tests_stored_exe_form(self):
        path = Path(self.tmp) / "stored.exe"
        path.write_bytes(self.stored_exe)
        r = subprocess.run(["7z", "t", str(path)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        text = r.stdout.decode("latin-1")
        self.assertEqual(r.returncode, 0, text)
        self.assertIn("Everything is Ok", text)
        self.assertIn("Files: 3", text)

    def test_bsdtar_lists_stored_exe_form(self):
        path = Path(self.tmp) / "stored2.exe"
        path.write_bytes(self.stored_exe)
        r = subprocess.run(["bsdtar", "-tf", str(path)], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(sorted(r.stdout.decode().upper().split()),
                         ["S1.TXT", "S2.BIN", "VEDERAZO.BAT"])


class EncoderTest(unittest.TestCase):
    """The archive writer above is itself checked against lhasa."""

    def test_crc_known_value(self):
        self.assertEqual(crc16(b"hello hello hello world\r\n"), 0x603A)

    def test_lz5_round_trip_through_lhasa(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = {"a.txt": text_bytes(20, 40000), "b.bin": rand_bytes(21, 5000),
                     "c.txt": b"ab" * 3000, "d.txt": b"x"}
            path = Path(tmp) / "t.lzh"
            path.write_bytes(archive(*[member(n, d, method=LZ5) for n, d in cases.items()]))
            for n, d in cases.items():
                got = subprocess.run(["lhasa", "pq", str(path), n], stdout=subprocess.PIPE).stdout
                self.assertEqual(got, d, n)
            self.assertLess(len(path.read_bytes()), 40000, "the encoder does not compress")


if __name__ == "__main__":
    unittest.main()
