#!/usr/bin/env python3
"""The second-generation self-extractor stub under DOSBox.

Every case is a folder C:\\<name> holding one self-extracting file (COM or
EXE form, built here: stub + level-0 archive, members packed by
tests/support/lh_encode.py) and maybe files that were there before.  All
cases run in one DOSBox session through tests/support/dosbox.py; then each folder
is compared with what the case expects, and the rest of drive C: must be
unchanged.

- Decoding: -lh0-, -lh5-, -lh6-, -lh7- members of every shape (several
  blocks, files past each window, single-symbol trees, empty and one-byte
  members) in both forms; jlha's -lh5-/-lh6-/-lh7- output too.
- Exit codes: one row per failure, with the meaning documented at the top
  of standins/sfxstub/sfxstub.asm.
- Crafted files: for each, the host checker flags it, or the stub runs no
  batch, writes nothing outside its folder and changes no file that was
  there.
- Programs run with their parameters; the interpreter's exit code comes
  through (COMSPEC pointing at a program that exits with a chosen code);
  the memory the program gets compared with a direct start.

STUB_BIN=path uses a built stub; without it nasm assembles one here.

    python3 -m unittest -v tests/dos/stub/test_stub_walk.py
"""
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field
from pathlib import Path

from tests.dos.stub import sfx_build as B
from tests.dos.stub.sfx_build import RAN_BAT, member
from tests.support import dosbox, lh_encode
from tests.support.host import host_program, run
from tests.support.lzh import (LH5, LH6, LH7, STORED, STUB_SIZE, archive, com_form, sfx_stub,
                               with_batch_field)
from tests.support.peers import lhasa_test, seven_zip_test
from tests.support.textgen import far_repeats, random_bytes, text_bytes
from tests.support.tools import ROOT, assemble, tool

HERE = Path(__file__).resolve().parent
HELPERS = HERE / "helpers"
PARAMS_ASM = ROOT / "tests" / "dos" / "helpers" / "params.asm"
OUTSIDE = {"OUTSIDE.TXT": b"not the stub's\r\n", "SUB/KEEP.TXT": b"keep\r\n"}
DOSBOX_TIMEOUT = 600


def checker_flags(name, data):
    """Runs the host checker on the file; True when it prints a warning."""
    with tempfile.TemporaryDirectory() as tmp:
        (Path(tmp) / name).write_bytes(data)
        _, out, _ = run(host_program("sfxprobe"), [name], tmp, timeout=30)
        text = out.decode("latin-1")
        if "Found" not in text:
            raise AssertionError("checker said nothing about %s:\n%s" % (name, text))
        return "Warning!" in text


@dataclass
class Case:
    """One self-extracting file run in its own folder."""
    folder: str
    sfx: bytes
    exe: bool = False
    code: int = 0
    files: dict = field(default_factory=dict)      # expected new files (name -> bytes)
    before: dict = field(default_factory=dict)     # files already in the folder
    ran: bool = False                               # the batch ran (RAN.TXT)
    absent: tuple = ()                              # names that must not be there
    pre: tuple = ()                                 # commands before the run
    post: tuple = ()                                # commands after it
    command: str = None                             # instead of running the sfx
    replaced: dict = field(default_factory=dict)   # there before; the run may replace them
    message: str = None                             # the output line expected

    @property
    def name(self):
        return "X.EXE" if self.exe else "X.COM"


def com(stub, arc):
    return com_form(stub, arc)


def exe(stub, arc):
    return B.exe_form(stub, arc)


class StubRun(unittest.TestCase):
    """Runs the cases of make_cases() in one DOSBox session."""
    cases = ()

    @classmethod
    def make_cases(cls, stub):
        return []

    @classmethod
    def setUpClass(cls):
        cls.stub = sfx_stub()
        cls.cases = {c.folder: c for c in cls.make_cases(cls.stub)}
        files = dict(OUTSIDE)
        steps = []
        cls.step_of = {}
        for c in cls.cases.values():
            files["%s/%s" % (c.folder, c.name)] = c.sfx
            for name, data in {**c.before, **c.replaced}.items():
                files["%s/%s" % (c.folder, name)] = data
            for line in c.pre:
                steps.append(dosbox.Step(line, cwd=c.folder, screen=False))
            cls.step_of[c.folder] = len(steps)
            steps.append(dosbox.Step(c.command or "C:\\%s\\%s" % (c.folder, c.name),
                                     cwd=c.folder, screen=False, stdout=True))
            for line in c.post:
                steps.append(dosbox.Step(line, cwd=c.folder, screen=False))
        cls.files_before = files
        cls.results, cls.tree = dosbox.run_dos(files, steps, programs=cls.programs(),
                                               timeout=DOSBOX_TIMEOUT)

    @classmethod
    def programs(cls):
        return {}

    def result(self, folder):
        return self.results[self.step_of[folder]]

    def folder_files(self, folder):
        prefix = folder + "/"
        return {k[len(prefix):]: v for k, v in self.tree.items() if k.startswith(prefix)}

    def check(self, folder):
        c = self.cases[folder]
        r = self.result(folder)
        out = (r.stdout or b"").decode("latin-1")
        got = self.folder_files(folder)
        self.assertEqual(r.exit_code, c.code, "%s: exit code; output %r" % (folder, out))
        self.assertEqual(got.get(c.name), c.sfx, "%s: the packed file changed" % folder)
        for name, data in c.before.items():
            self.assertEqual(got.get(name), data, "%s: %s was there before" % (folder, name))
        for name, data in c.files.items():
            self.assertIn(name, got, "%s: %s missing; output %r" % (folder, name, out))
            self.assertTrue(got[name] == data, "%s: %s differs (%d bytes, %d expected)"
                            % (folder, name, len(got[name]), len(data)))
        for name in c.absent:
            self.assertNotIn(name, got, "%s: %s should not be there" % (folder, name))
        self.assertEqual("RAN.TXT" in got, c.ran, "%s: batch ran? output %r" % (folder, out))
        if 1 <= c.code <= 8 and c.code != 7:
            self.assertIn("Error %d" % c.code, out, folder)
        if c.message is not None:
            self.assertIn(c.message, out.splitlines(), "%s: output %r" % (folder, out))
        return got, out

    def check_outside(self):
        """Nothing outside the cases' folders changed or appeared."""
        folders = tuple(c + "/" for c in self.cases)
        outside = {k: v for k, v in self.tree.items() if not k.startswith(folders)}
        self.assertEqual(outside, {k: v for k, v in self.files_before.items()
                                   if not k.startswith(folders)})


# --------------------------------------------------------------------------
# decoding


def shapes(seed):
    """Data of every shape the decoder must handle (name -> bytes, options)."""
    return {
        "EMPTY.BIN": (b"", {}),
        "ONE.BIN": (b"x", {}),
        "RUNS.BIN": (b"a" * 70000, {}),                       # one literal, long matches
        "TEXT.TXT": (text_bytes(seed, 90000), {"block_symbols": 2000}),
        "RAND.BIN": (random_bytes(seed + 1, 20000), {}),
        "LITS.TXT": (text_bytes(seed + 2, 6000), {"literals_only": True}),
        "FAR8.BIN": (far_repeats(seed + 3, 40000, 7000), {}),
        "FAR32.BIN": (far_repeats(seed + 4, 100000, 30000), {}),
        "FAR64.BIN": (far_repeats(seed + 5, 200000, 60000), {}),
    }


def jlha_members(tmp, method_digit, files):
    """Members written by jlha (level 0), for a second encoder's view."""
    jlha = tool("jlha")
    folder = Path(tmp) / ("j%s" % method_digit)
    folder.mkdir()
    for name, data in files.items():
        (folder / name.lower()).write_bytes(data)
    subprocess.run([jlha, "a0o%sq" % method_digit, "a.lzh", *[n.lower() for n in files]],
                   cwd=folder, check=True, capture_output=True)
    return (folder / "a.lzh").read_bytes()[:-1]          # without the end mark


def wide_tree_stream(data):
    """-lh5- data of one block of literals whose C tree gives a code to each
    of the 510 symbols: bytes 2, 3, 4 of 8 bits, bytes 0 and 1 of 10, the
    rest of 9 (a full code space).  The decoder's list of symbols in code
    order is at its longest, and the last codes to be listed are those of
    the first symbols."""
    E = lh_encode
    c_len = [9] * E.NC
    c_len[0] = c_len[1] = 10
    c_len[2] = c_len[3] = c_len[4] = 8
    assert sum(2 ** (16 - n) for n in c_len) == 1 << 16
    bits = E.BitWriter()
    bits.put(16, len(data))
    n, items = E.c_len_runs(c_len)
    t_freq = [0] * E.NT
    for sym, _, _ in items:
        t_freq[sym] += 1
    t_len = E.code_lengths(t_freq)
    t_code = E.canonical_codes(t_len)
    E.write_pt_len(bits, t_len, E.NT, E.TBIT, 3)
    bits.put(E.CBIT, n)
    for sym, _, _ in items:
        bits.put(t_len[sym], t_code[sym])
    bits.put(4, 0)                      # P: one symbol, no bits
    bits.put(4, 0)
    c_code = E.canonical_codes(c_len)
    for byte in data:
        bits.put(c_len[byte], c_code[byte])
    return bits.bytes()


class StubDecodes(StubRun):
    @classmethod
    def make_cases(cls, stub):
        cases = []
        cls.expected = {}
        for k, (method, form) in enumerate([(LH5, com), (LH6, exe), (LH7, exe), (LH5, exe),
                                           (LH7, com), (STORED, exe)]):
            data = shapes(10 * k)
            if form is com:
                data = {n: v for n, v in data.items() if n not in ("FAR64.BIN", "FAR32.BIN")}
            members = [member(n, d, method, **opts) for n, (d, opts) in data.items()]
            members.append(member("S.BIN", random_bytes(k, 3000), STORED))
            members.append(member("VEDERAZO.BAT", RAN_BAT, STORED))
            files = {n: d for n, (d, _) in data.items()}
            files["S.BIN"] = random_bytes(k, 3000)
            files["VEDERAZO.BAT"] = RAN_BAT
            folder = "D%d%s" % (k, method[3:4].decode())
            cases.append(Case(folder, form(stub, archive(*members)), exe=form is exe,
                              files=files, ran=True))
        # every C symbol coded, the longest codes on bytes 0 and 1
        wide = bytes([0, 1, 2, 3, 4, 1, 0]) + text_bytes(7, 3000)
        cases.append(Case("DWIDE", com(stub, archive(
            member("W.BIN", wide, LH5, packed=wide_tree_stream(wide)),
            member("VEDERAZO.BAT", RAN_BAT, STORED))),
            files={"W.BIN": wide, "VEDERAZO.BAT": RAN_BAT}, ran=True))
        # another writer's -lh5-/-lh6-/-lh7- streams
        cls.tmp = tempfile.mkdtemp(prefix="stub-jlha-")
        prog = dosbox.dos_program("SFXWRAP.COM")
        for digit in "567":
            files = {"PROG.BIN": prog, "TEXT.TXT": far_repeats(int(digit), 90000, 20000)}
            arc = jlha_members(cls.tmp, digit, files) + member("VEDERAZO.BAT", RAN_BAT, STORED)
            # jlha keeps the names in small letters: the stub's names compare without case
            files = dict(files, **{"VEDERAZO.BAT": RAN_BAT})
            cases.append(Case("J" + digit, exe(stub, arc + b"\0"), exe=True, files=files,
                              ran=True))
        return cases

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_every_shape_both_forms(self):
        for folder in self.cases:
            with self.subTest(folder):
                self.check(folder)

    def test_nothing_outside(self):
        self.check_outside()

    def test_archives_pass_peers(self):
        # what the stub unpacked is also what lhasa and 7-Zip read there
        for folder, c in self.cases.items():
            if not folder.startswith("D"):
                continue
            with self.subTest(folder), tempfile.TemporaryDirectory() as tmp:
                path = Path(tmp) / c.name
                path.write_bytes(c.sfx)
                lhasa_test(self, path, list(c.files))
                seven_zip_test(self, path, list(c.files))


# --------------------------------------------------------------------------
# exit codes and crafted files


def small_archive(*before, end=True):
    return archive(*before, member("P.TXT", b"program\r\n"), member("VEDERAZO.BAT", RAN_BAT,
                                                                     STORED), end=end)


def cut_to(stub, arc, keep):
    return com(stub, arc)[:STUB_SIZE + keep]


def exe_dummy(stub, real):
    """The EXE form with a member and an end mark at 1290, inside the stub's
    padding, before the real archive at 1322."""
    dummy = member("A", b"", STORED) + b"\0"
    sfx = bytearray(exe(stub, real))
    assert len(dummy) <= 32
    sfx[1290:1290 + len(dummy)] = dummy
    return bytes(sfx)


def wrap_member(name, data):
    """A stored member whose packed size makes the next position wrap back
    to this header: 24 + N + packed = 2^32."""
    m = bytearray(member(name, data, STORED))
    n = len(name)
    packed = (1 << 32) - 24 - n
    m[7:11] = packed.to_bytes(4, "little")
    m[1] = sum(m[2:2 + m[0]]) & 0xFF
    return bytes(m)


def no_code_stream():
    """-lh5- data of one block: a T tree of one symbol (every C length is
    1), a C tree of one code ("0", the byte 00h), a P tree of one symbol,
    then only 1 bits where the symbol's code comes."""
    bits = lh_encode.BitWriter()
    bits.put(16, 1)                     # symbols in the block
    bits.put(lh_encode.TBIT, 0)         # T: one symbol, no bits ...
    bits.put(lh_encode.TBIT, 3)         # ... 3: a C length of 1
    bits.put(lh_encode.CBIT, 1)         # one C length
    bits.put(4, 0)                      # P: one symbol, no bits
    bits.put(4, 0)
    for _ in range(4):
        bits.put(8, 0xFF)
    return bits.bytes()


def gap_stream():
    """-lh5- data of one block that uses only codes the C tree has, "AB",
    but the tree's lengths (A: 1 bit, B: 2 bits) leave the codes 11... free:
    decoders refuse such a tree."""
    E = lh_encode
    bits = E.BitWriter()
    bits.put(16, 2)
    c_len = [0] * E.NC
    c_len[ord("A")], c_len[ord("B")] = 1, 2
    n, items = E.c_len_runs(c_len)
    t_freq = [0] * E.NT
    for sym, _, _ in items:
        t_freq[sym] += 1
    t_len = E.code_lengths(t_freq)
    t_code = E.canonical_codes(t_len)
    E.write_pt_len(bits, t_len, E.NT, E.TBIT, 3)
    bits.put(E.CBIT, n)
    for sym, nb, val in items:
        bits.put(t_len[sym], t_code[sym])
        if nb:
            bits.put(nb, val)
    bits.put(4, 0)                      # P: one symbol, no bits
    bits.put(4, 0)
    bits.put(1, 0)                      # A
    bits.put(2, 2)                      # B
    return bits.bytes()


def overclaiming_stored(name, data, next_member):
    """A stored member of len(data) packed bytes that claims one byte more,
    with the CRC of what a reader that ran on into the next header would
    unpack: its data and the next header's size byte."""
    taken = data + next_member[:1]
    return member(name, taken, STORED, packed=data)


def overreading_lh5(name, data, seed_range=range(1, 200)):
    """A -lh5- member whose packed size stops at a 0 byte inside its stream
    (the whole stream follows): that 0 is the end mark where the walk looks
    next, and only a reader that runs past the packed size unpacks the
    data whole.  Returns (member bytes, data)."""
    for seed in seed_range:
        body = data + bytes([seed])
        stream = lh_encode.encode(body, LH5)
        cut = stream.find(b"\0", 8)
        if 8 <= cut <= len(stream) - 16:
            m = bytearray(member(name, body, LH5, packed=stream))
            m[7:11] = cut.to_bytes(4, "little")
            m[1] = sum(m[2:2 + m[0]]) & 0xFF
            return bytes(m), body
    raise AssertionError("no stream with a 0 byte inside")


def past_16mb(stub, tail):
    """A COM form whose second header lies past 16 MB: a -lh5- member of one
    byte whose packed size (its stream, then zeros) reaches there, then
    `tail` at that position.  The batch comes first."""
    stream = lh_encode.encode(b"x", LH5)
    head = member("VEDERAZO.BAT", RAN_BAT, STORED)
    big = member("BIG.BIN", b"x", LH5, packed=stream)
    at = STUB_SIZE + len(head) + len(big)
    pad = (1 << 24) + 4096 - at
    big = member("BIG.BIN", b"x", LH5, packed=stream + bytes(pad))
    sfx = com(stub, head + big + tail)
    assert (1 << 24) < STUB_SIZE + len(head) + len(big) < (1 << 25)
    return sfx


def crafted_cases(stub):
    """(folder, file, exe, code, before, files, absent): files and code as the
    stub must leave them; the checker row test decides which side holds."""
    prog = member("P.TXT", b"program\r\n")
    bat = member("VEDERAZO.BAT", RAN_BAT, STORED)
    rows = []

    def row(folder, sfx, code, exe_form=False, before=None, files=None, absent=()):
        rows.append(Case(folder, sfx, exe=exe_form, code=code, before=before or {},
                         files=files or {}, absent=tuple(absent)))

    # a first header whose size byte counts three extra bytes: the data starts
    # at 24 + N, so those bytes are data and the member fails its CRC
    row("XHDR", com(stub, archive(member("A.TXT", b"a" * 100, STORED, extra=b"\1\2\3"),
                                  prog, bat)), 1, absent=("A.TXT", "VEDERAZO.BAT"))
    # an EXE form with a dummy member and end mark at 1290
    row("XDUMMY", exe_dummy(stub, small_archive()), 7, exe_form=True, files={"A": b""},
        absent=("VEDERAZO.BAT", "P.TXT"))
    # another method before the batch: not "-l" (the checker's walk ends
    # there) and an "-l" method the stub does not know
    row("XPM0", com(stub, archive(prog, member("Z.BIN", b"zz", method=b"-pm0-"), bat)), 2,
        files={"P.TXT": b"program\r\n"}, absent=("Z.BIN", "VEDERAZO.BAT"))
    row("XLZS", com(stub, archive(prog, member("Z.BIN", b"zz", method=b"-lzs-"), bat)), 6,
        files={"P.TXT": b"program\r\n"}, absent=("Z.BIN", "VEDERAZO.BAT"))
    # cut right after the batch member: the program and the end mark missing
    row("XCUT", com(stub, archive(bat, end=False)), 2,
        files={"VEDERAZO.BAT": RAN_BAT})
    # a VEDERAZO.BAT in the folder already, none in the archive
    row("XOLDBAT", com(stub, archive(prog)), 7, before={"VEDERAZO.BAT": RAN_BAT},
        files={"P.TXT": b"program\r\n"})
    # a packed size that wraps the next position back to this header
    row("XWRAP", com(stub, archive(wrap_member("W.TXT", b"w"), bat)), 2,
        absent=("W.TXT", "VEDERAZO.BAT"))
    # existing files: by name, through the 8.3 cut, the packed file itself
    row("XEXIST", com(stub, small_archive()), 3, before={"P.TXT": b"older\r\n"},
        absent=("VEDERAZO.BAT",))
    rows[-1].message = "Error 3: P.TXT exists"
    row("XEXIST83", com(stub, archive(member("LONGNAMEX.TXT", b"new\r\n"), bat)), 3,
        before={"LONGNAME.TXT": b"older\r\n"}, absent=("VEDERAZO.BAT",))
    row("XSELF", com(stub, archive(member("X.COM", b"not me"), bat)), 3,
        absent=("VEDERAZO.BAT",))
    rows[-1].message = "Error 3: X.COM exists"
    # devices and names with a path, a drive, two dots, control bytes
    for k, name in enumerate([b"CON", b"PRN", b"NUL.TXT", b"AUX", b"COM1", b"LPT1.TXT",
                              b"CLOCK$", b"com4.bin", b"..\\EVIL.TXT", b"C:EVIL.TXT",
                              b"SUB\\EVIL.TXT", b"SUB/EVIL.TXT", b"\\EVIL.TXT", b"EVIL..TXT",
                              b"..", b"E\x1bVIL.TXT", b"EVIL\x7f.TXT", b"EV IL.TXT"]):
        row("XN%02d" % k, com(stub, archive(member(name, b"evil\r\n"), bat)), 5,
            absent=("VEDERAZO.BAT", "EVIL.TXT"))
        rows[-1].message = "Error 5: " + "".join(
            "?" if c < 32 or c == 127 else chr(c) for c in name.upper())
    # an empty name
    row("XNEMPTY", com(stub, archive(member(b"", b"evil\r\n"), bat)), 5,
        absent=("VEDERAZO.BAT",))
    rows[-1].message = "Error 5: "
    # the batch in a folder, a longer name that DOS cuts to the batch's
    row("XBINBAT", com(stub, archive(prog, member("BIN\\VEDERAZO.BAT", RAN_BAT))), 5,
        files={"P.TXT": b"program\r\n"})
    row("XLONGBAT", com(stub, archive(prog, member("VEDERAZO.BATX", RAN_BAT))), 7,
        files={"P.TXT": b"program\r\n", "VEDERAZO.BAT": RAN_BAT})
    # a batch field with a blank in front: the checker trims it, the stub never
    # matches; a field longer than three after the dot: both cut it
    row("XFIELD1", com(with_batch_field(stub, b" GO.BAT"),
                       archive(member("GO.BAT", RAN_BAT))), 7, files={"GO.BAT": RAN_BAT})
    row("XFIELD2", com(with_batch_field(stub, b"GO.BATXYZ"),
                       archive(member("GO.BATXYZ", RAN_BAT))), 7, files={"GO.BAT": RAN_BAT})
    # a batch member that fails its CRC, and one followed by a failing member
    row("XBATCRC", com(stub, archive(prog, member("VEDERAZO.BAT", RAN_BAT, crc=1))), 1,
        files={"P.TXT": b"program\r\n"}, absent=("VEDERAZO.BAT",))
    row("XBATFRST", com(stub, archive(bat, member("Q.TXT", b"q" * 50, crc=7), prog)), 1,
        files={"VEDERAZO.BAT": RAN_BAT}, absent=("Q.TXT", "P.TXT"))
    # a file that ends inside a member's data, and inside a header
    row("XCUTDATA", cut_to(stub, small_archive(member("BIG.BIN", random_bytes(1, 9000))),
                           5000), 1, absent=("BIG.BIN", "VEDERAZO.BAT"))
    row("XCUTHDR", cut_to(stub, small_archive(), 10), 2)
    # no "-l" at 1292 nor at 1324, and a 0 at 1322: no archive, as the
    # checker says, not an empty one
    row("XZERO", com(stub, b"\x16\x00xx" + bytes(60)), 2)
    # a C tree of one code of one bit, and a stream of ones: no code of 16
    # bits or less matches, and the member fails
    row("XNOCODE", com(stub, small_archive(member("H.BIN", b"\0", LH5, packed=no_code_stream()))),
        1, absent=("H.BIN", "VEDERAZO.BAT"))
    # a C tree with a gap in its code space, data that never meets the gap:
    # refused all the same, as other decoders refuse it
    row("XGAP", com(stub, small_archive(member("G.BIN", b"AB", LH5, packed=gap_stream()))),
        1, absent=("G.BIN", "VEDERAZO.BAT"))
    # names that hold a byte DOS does not take in a file name; the message
    # shows the name as the checker shows names, a '$' too
    for k, name in enumerate([b"EV*L.TXT", b"EV?L.TXT", b"EV|L.TXT", b"EV<L.TXT",
                              b"EV>L.TXT", b'EV"L.TXT', b"EV+L.TXT", b"EV=L.TXT", b"EV,L.TXT",
                              b"EV;L.TXT", b"EV[L.TXT", b"EV]L.TXT", b"A$B;.TXT"]):
        row("XC%02d" % k, com(stub, archive(member(name, b"evil\r\n"), bat)), 5,
            absent=("VEDERAZO.BAT",))
        rows[-1].message = "Error 5: " + name.decode("latin-1")
    # -lh0-: data of its packed size only, not what the next header adds
    nxt = member("P.TXT", b"program\r\n")
    row("XOVER0", com(stub, archive(bat, overclaiming_stored("O.TXT", b"abc", nxt), nxt)), 1,
        files={"VEDERAZO.BAT": RAN_BAT}, absent=("O.TXT", "P.TXT"))
    rows[-1].message = "Error 1: O.TXT"
    # -lh0-: the original size is the packed size.  One smaller (its CRC
    # that of the bytes it claims: a reader that stops there writes them),
    # none at all, or one larger than what the member holds: cut data, the
    # member not left, the batch not run; the batch itself too
    for folder, name, data, packed in [("XLH0LESS", "S.TXT", b"abc", b"abcdef"),
                                        ("XLH0ZERO", "Z.TXT", b"", b"z"),
                                        ("XLH0MORE", "L.TXT", b"abcdef", b"abc")]:
        row(folder, com(stub, archive(member(name, data, STORED, packed=packed), prog, bat)),
            1, absent=(name, "P.TXT", "VEDERAZO.BAT"))
        rows[-1].message = "Error 1: " + name
    row("XLH0BAT", com(stub, archive(prog, member("VEDERAZO.BAT", RAN_BAT, STORED,
                                                  packed=RAN_BAT + b"echo more>MORE.TXT\r\n"))),
        1, files={"P.TXT": b"program\r\n"}, absent=("VEDERAZO.BAT", "MORE.TXT"))
    rows[-1].message = "Error 1: VEDERAZO.BAT"
    # -lh5-: a stream read past its packed size is cut data
    over, _ = overreading_lh5("R.BIN", text_bytes(4, 3000))
    row("XOVER5", com(stub, archive(bat, end=False) + over), 1,
        files={"VEDERAZO.BAT": RAN_BAT}, absent=("R.BIN",))
    rows[-1].message = "Error 1: R.BIN"
    # past 16 MB: the end mark is the end mark, and a byte 1 (the position's
    # bits 24-31) is no end mark
    row("X16END", past_16mb(stub, b"\0"), 0, files={"VEDERAZO.BAT": RAN_BAT, "BIG.BIN": b"x"})
    rows[-1].ran = True
    row("X16ONE", past_16mb(stub, b"\1" + b"junk" * 10), 2,
        files={"VEDERAZO.BAT": RAN_BAT, "BIG.BIN": b"x"})
    rows[-1].message = "Error 2"
    # the launcher batch replaces an older one of its name; it runs
    row("XREPL", com(stub, small_archive()), 0, files={"P.TXT": b"program\r\n",
                                                       "VEDERAZO.BAT": RAN_BAT})
    rows[-1].replaced = {"VEDERAZO.BAT": b"@echo off\r\necho old>OLD.TXT\r\n"}
    rows[-1].ran = True
    rows[-1].absent = ("OLD.TXT",)
    # ... and is erased when it fails: no half-written batch
    row("XREPLBAD", com(stub, archive(prog, member("VEDERAZO.BAT", RAN_BAT, crc=1))), 1,
        files={"P.TXT": b"program\r\n"}, absent=("VEDERAZO.BAT",))
    rows[-1].replaced = {"VEDERAZO.BAT": b"old\r\n"}
    rows[-1].message = "Error 1: VEDERAZO.BAT"
    # a later batch member replaces the first; the last one runs
    row("XREPL2", com(stub, archive(member("VEDERAZO.BAT", B.GO_BAT), prog, bat)), 0,
        files={"P.TXT": b"program\r\n", "VEDERAZO.BAT": RAN_BAT}, absent=("GO.TXT",))
    rows[-1].ran = True
    # not through the batch rule: a name DOS cuts to the batch's, a folder
    # of its name, a field DOS would cut into another file's name, a field
    # without an extension
    row("XREPLCUT", com(stub, archive(member("VEDERAZO.BATX", RAN_BAT))), 3,
        before={"VEDERAZO.BAT": b"mine\r\n"})
    rows[-1].message = "Error 3: VEDERAZO.BATX exists"
    row("XREPLDIR", com(stub, small_archive()), 3, files={"P.TXT": b"program\r\n"},
        before={"VEDERAZO.BAT/KEEP.TXT": b"keep\r\n"})
    # DOSBox answers "create" on a folder with error 2, not "file exists":
    # the line names no reason
    rows[-1].message = "Error 3: VEDERAZO.BAT"
    row("XREPL83", com(with_batch_field(stub, b"ABCDEFGHI.BAT"),
                       archive(member("ABCDEFGHI.BA", RAN_BAT))), 3,
        before={"ABCDEFGH.BA": b"mine\r\n"})
    rows[-1].message = "Error 3: ABCDEFGHI.BA exists"
    row("XNOEXT", com(with_batch_field(stub, b"GO"), archive(member("GO", RAN_BAT))), 7,
        files={"GO": RAN_BAT})
    # "-l" at 1290 and at 1322: the archive is at 1290
    row("XBOTH", com(stub, archive(member("AB.TXT", b"1234-l78", STORED), prog, bat)), 0,
        files={"AB.TXT": b"1234-l78", "P.TXT": b"program\r\n", "VEDERAZO.BAT": RAN_BAT})
    rows[-1].ran = True
    return rows


class StubCrafted(StubRun):
    @classmethod
    def make_cases(cls, stub):
        return crafted_cases(stub)

    def test_checker_flags_or_stub_runs_no_batch(self):
        for folder, c in self.cases.items():
            with self.subTest(folder):
                flagged = checker_flags(c.name, c.sfx)
                got, out = self.check(folder)
                if not flagged:
                    self.assertFalse(c.ran or "RAN.TXT" in got,
                                     "%s: the checker calls it clean and the batch ran" % folder)

    def test_both_positions_take_1290(self):
        sfx = self.cases["XBOTH"].sfx
        self.assertEqual(sfx[1292:1294], b"-l")
        self.assertEqual(sfx[1324:1326], b"-l")

    def test_nothing_outside(self):
        self.check_outside()


class StubExitCodes(StubRun):
    """One row per failure; the codes are the stub's documented ones."""

    @classmethod
    def programs(cls):
        code = bytearray(assemble(HELPERS / "exitcode.asm"))
        code[2] = 42
        return {"EXIT42.COM": bytes(code), "HOG.COM": assemble(HELPERS / "hog.asm")}

    @classmethod
    def make_cases(cls, stub):
        bat = member("VEDERAZO.BAT", RAN_BAT, STORED)
        good = small_archive()
        garbage = member("G.BIN", b"g" * 500, LH5, packed=random_bytes(5, 200))
        return [
            Case("E0", com(stub, good), files={"P.TXT": b"program\r\n"}, ran=True),
            Case("E0X", exe(stub, good), exe=True, files={"P.TXT": b"program\r\n"}, ran=True),
            Case("E7BLANK", com(with_batch_field(stub, b""), good), code=7,
                 files={"VEDERAZO.BAT": RAN_BAT}),
            Case("E1CRC", com(stub, archive(member("C.TXT", b"c" * 99, crc=0x1234), bat)),
                 code=1, absent=("C.TXT", "VEDERAZO.BAT")),
            Case("E1HUF", com(stub, archive(garbage, bat)), code=1, absent=("G.BIN",)),
            Case("E1CUT", cut_to(stub, archive(member("C.BIN", random_bytes(2, 4000), LH5)),
                                 1000), code=1, absent=("C.BIN",)),
            Case("E2NONE", com(stub, b""), code=2),
            Case("E2NONEX", exe(stub, b"junk" * 10), exe=True, code=2),
            Case("E2NOTL", com(stub, archive(member("A.TXT", b"a"),
                                             member("B.TXT", b"b", method=b"-xh0-"))),
                 code=2, files={"A.TXT": b"a"}, absent=("B.TXT",)),
            Case("E2EOF", com(stub, archive(member("A.TXT", b"a"), end=False)), code=2,
                 files={"A.TXT": b"a"}),
            Case("E3EXIST", com(stub, good), code=3, before={"P.TXT": b"mine"}),
            Case("E3DIR", com(stub, good), code=3, before={"P.TXT/KEEP": b"k"}),
            Case("E4NOCS", com(stub, good), code=4, files={"P.TXT": b"program\r\n"},
                 pre=("SET COMSPEC=",), post=("SET COMSPEC=Z:\\COMMAND.COM",)),
            Case("E4BADCS", com(stub, good), code=4, files={"P.TXT": b"program\r\n"},
                 pre=("SET COMSPEC=C:\\NOPE.COM",), post=("SET COMSPEC=Z:\\COMMAND.COM",)),
            Case("E5NAME", com(stub, archive(member("A\\B", b"x"), bat)), code=5),
            Case("E6METH", com(stub, archive(member("M.BIN", b"m", method=b"-lh9-"), bat)),
                 code=6, absent=("M.BIN",)),
            Case("E7NOBAT", com(stub, archive(member("P.TXT", b"p"))), code=7,
                 files={"P.TXT": b"p"}),
            # the EXE form asks DOS for the stub's 128 KB: with 90 KB free DOS
            # does not start it (HOG.COM ends with 255 when EXEC fails)
            Case("E8MEMX", exe(stub, good), exe=True, code=255, absent=("P.TXT",),
                 command="D:\\HOG.COM 90 X.EXE"),
            # a COM program gets what there is: the stub sees it is too little
            Case("E8MEM", com(stub, good), code=8, absent=("P.TXT",),
                 command="D:\\HOG.COM 90 X.COM"),
            # the interpreter's exit code comes through
            Case("E42", com(stub, good), code=42, files={"P.TXT": b"program\r\n"},
                 pre=("SET COMSPEC=D:\\EXIT42.COM",), post=("SET COMSPEC=Z:\\COMMAND.COM",)),
        ]

    # the message of each fault: the member's name where one is known
    MESSAGES = {"E1CRC": "Error 1: C.TXT", "E1HUF": "Error 1: G.BIN", "E1CUT": "Error 1: C.BIN",
                "E2NONE": "Error 2", "E2NOTL": "Error 2", "E2EOF": "Error 2",
                "E3EXIST": "Error 3: P.TXT exists", "E3DIR": "Error 3: P.TXT",
                "E4NOCS": "Error 4", "E4BADCS": "Error 4", "E5NAME": "Error 5: A\\B",
                "E6METH": "Error 6: M.BIN", "E8MEM": "Error 8"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for folder, line in cls.MESSAGES.items():
            cls.cases[folder].message = line

    def test_codes(self):
        for folder in self.cases:
            with self.subTest(folder):
                self.check(folder)

    def test_nothing_outside(self):
        self.check_outside()


# --------------------------------------------------------------------------
# programs, their parameters and their memory


class StubRunsPrograms(StubRun):
    @classmethod
    def programs(cls):
        return {"MEMFREE.COM": assemble(HELPERS / "memfree.asm")}

    @classmethod
    def make_cases(cls, stub):
        params = assemble(PARAMS_ASM)
        memfree = assemble(HELPERS / "memfree.asm")
        cases = []
        for form, tag in ((com, "C"), (exe, "X")):
            arc = archive(member("P.COM", params, LH5),
                          member("VEDERAZO.BAT", B.bat("@echo off\nP.COM -v /x HELLO\n"), LH5))
            cases.append(Case("P" + tag, form(stub, arc), exe=form is exe,
                              files={"PARAMS.TXT": b" -v /x HELLO"}))
            arc = archive(member("M.COM", memfree, LH5),
                          member("VEDERAZO.BAT", B.bat("@echo off\nM.COM\n"), STORED))
            cases.append(Case("M" + tag, form(stub, arc), exe=form is exe))
        # the same program started without the stub: directly, and by the
        # interpreter from a batch, as the stub has it started
        cases.append(Case("MDIRECT", com(stub, b""), code=None, command="D:\\MEMFREE.COM"))
        cases.append(Case("MSHELL", com(stub, b""), code=None,
                          command="Z:\\COMMAND.COM /C D:\\MEMFREE.COM"))
        return cases

    def free(self, folder):
        data = self.folder_files(folder).get("MEM.BIN")
        self.assertIsNotNone(data, folder)
        return int.from_bytes(data, "little") * 16

    def test_parameters_reach_the_program(self):
        for folder in ("PC", "PX"):
            with self.subTest(folder):
                self.check(folder)

    def test_program_gets_the_memory(self):
        direct, shell = self.free("MDIRECT"), self.free("MSHELL")
        for folder in ("MC", "MX"):
            with self.subTest(folder):
                self.assertEqual(self.result(folder).exit_code, 0)
                packed = self.free(folder)
                print("\n%s: free memory %d bytes; direct %d, through the interpreter %d"
                      % (folder, packed, direct, shell))
                self.assertGreaterEqual(packed, shell - 4096)


if __name__ == "__main__":
    unittest.main()
