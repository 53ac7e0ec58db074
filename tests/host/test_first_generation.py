"""The first archiver's self-extracting results as the test support builds
them (tests/support/first_generation.py): its -lz5- members held to what that
archiver wrote and read back by lhasa and jlha over a table of inputs chosen
for the encoder's edges, what 7-Zip makes of them, and the whole result
against the layout today's packer writes. What our checker lists and tests
of such a result is in the shared table (checker_scenarios.py, "firstgen")."""
import hashlib
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tests.support import first_generation as fg
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.lzh import (EXE_OFFSET, LZ5, STORED, STUB_SIZE, archive, lz5_decode,
                               lz5_preset, parse_archive)
from tests.support.peers import lhasa_extract, lhasa_test, lhasa_unpack
from tests.support.textgen import periodic, random_bytes, x86_like
from tests.support.tools import ROOT, tool

TIME, DATE = 0x6000, 0x1A21          # 1993-01-01 12:00:00


def ring_wrap_data():
    """Code-like bytes with one 30-byte phrase at 3 and 4099, where the
    ring wraps under it (output bytes 18 and 4114 take ring position 0), at
    2000, and 4095 bytes after 4099: copies read and write across FFFh."""
    phrase = random_bytes(41, 30)
    data = bytearray(x86_like(42, 8300))
    for at in (3, 2000, 4099, 4099 + 4095):
        data[at:at + 30] = phrase
    return bytes(data)


def preset_start():
    """The ring as a decoder presets it, from where writing starts: a
    matcher that reached into the preset area would code it as matches
    from its first byte on."""
    ring = lz5_preset()
    return bytes(ring[0xFEE:] + ring[:2000])


def deep_in_the_chain(collision):
    """200 blocks of 16 zeros (17 in the last) and a 2-byte number, then
    block 191 again: of the hash chain at its start, block 191 is candidate
    128. `collision` puts 10h 0 0 in front of it, whose hash is that of
    three zeros: it takes a place in the chain and pushes block 191 to 129."""
    blocks = [b"\0" * (16 + (k == 199)) + bytes([k, 255 - k]) for k in range(200)]
    return b"".join(blocks) + (b"\x77\x10\0\0\x78" if collision else b"") + blocks[191]


# name -> (data, the method the first archiver chose)
INPUTS = {
    "EMPTY.DAT": (b"", STORED),
    "ONE.DAT": (b"A", STORED),
    "ALL256.DAT": (bytes(range(256)), STORED),
    "RUNS.DAT": (b"\0" * 40 + b"x" * 19 + b"y" * 37 + b"\xff" * 1000 + b"ab" * 30, LZ5),
    "PROG60K.COM": (x86_like(60, 60 * 1024), LZ5),
    "WRAP.DAT": (ring_wrap_data(), LZ5),
    "PRESET.DAT": (preset_start(), LZ5),
    "RANDOM.DAT": (random_bytes(43, 3000), STORED),
    "CHAIN128.DAT": (deep_in_the_chain(False), LZ5),
    "CHAIN129.DAT": (deep_in_the_chain(True), LZ5),
}

# What the first archiver (built from the commit before 068b923) wrote: the
# packed data of HELLO, and the SHA-256 of whole members (dated 0, 1 January
# 1989, as it dated every member).
HELLO = b"hello hello hello world\r\n" * 3
HELLO_PACKED = bytes.fromhex("bf68656c6c6f20eef9773f6f726c640d0aeeff000f00120b")
OLD_MEMBERS = {
    "EMPTY.DAT": "6900bb5fc7023aa81157663afe95c3ec861074d9dc8332c5036c72c6c92e652e",
    "ONE.DAT": "5126853397dcae62de3a22eb01b52f6aed6a2f62c94848f1f42bc28bf595063b",
    "ALL256.DAT": "9997a2f354e282a24d8720434110fb5ef96f010b7cbeac1bf9920a2a3b10eac5",
    "RUNS.DAT": "c301eb6e584e4b2b83a6dbe744585ee7bcc4f242a1709081bf3f1ded27411219",
    "PROG60K.COM": "573be140832a2eafa1433d24c4541eeb0b86783b9a448ce29570a1df2ebe47a3",
    "WRAP.DAT": "f1b71635e828b97a1636d985eb3e5a38d5bbc48ae23b558cca917822080822cb",
    "PRESET.DAT": "c5158049614e677c359417dbe1a0c56eb26e1a7a9e78ad2126b2999366b3c4a7",
    "RANDOM.DAT": "aec3ff1f9a54f51c45ee0e277fef6232d3468fe253f63b58d4b117ff3cf1a3e0",
    "CHAIN128.DAT": "bc4b878182832968050dbb8a0ca6c4fb3f44f9d6bb10f615c0ab518fe9e47279",
    "CHAIN129.DAT": "e9201e3f5b01a4a570ab3db2914c12d3d7c71ae8c423e50a0b3b838c55868e96",
}


def matches_of(packed, size):
    """(output position, ring position, length) of every match."""
    found = []
    out = i = 0
    while out < size:
        flags = packed[i]
        i += 1
        for bit in range(8):
            if out >= size:
                break
            if flags >> bit & 1:
                i += 1
                out += 1
                continue
            ring = packed[i] | (packed[i + 1] & 0xF0) << 4
            length = (packed[i + 1] & 0x0F) + 3
            found.append((out, ring, length))
            i += 2
            out += length
    return found


class Encoder(unittest.TestCase):
    def test_the_first_archivers_bytes(self):
        self.assertEqual(fg.lz5_encode(HELLO), HELLO_PACKED)
        self.assertEqual(sorted(OLD_MEMBERS), sorted(INPUTS))
        for name, digest in OLD_MEMBERS.items():
            with self.subTest(name):
                got = fg.member(name, INPUTS[name][0], 0, 0x1221)
                self.assertEqual(hashlib.sha256(got).hexdigest(), digest)

    def test_matches_stay_inside_the_members_own_bytes(self):
        # The strict decoder refuses a match into the preset area or past
        # what was written, and data that goes on past the member.
        for name, (data, _) in INPUTS.items():
            with self.subTest(name):
                self.assertEqual(lz5_decode(fg.lz5_encode(data), len(data), strict=True), data)

    def test_the_wrap_input_reads_and_writes_across_the_ring_end(self):
        data = INPUTS["WRAP.DAT"][0]
        found = matches_of(fg.lz5_encode(data), len(data))
        self.assertTrue(any(ring + length > 0x1000 for _, ring, length in found))
        self.assertTrue(any((0xFEE + out) % 0x1000 + length > 0x1000 for out, _, length in found))
        self.assertTrue(any((0xFEE + out - ring) % 0x1000 == 4095 for out, ring, _ in found))

    def test_the_chain_gives_up_after_128_candidates(self):
        for name, found in (("CHAIN128.DAT", True), ("CHAIN129.DAT", False)):
            with self.subTest(name):
                data = INPUTS[name][0]
                last = matches_of(fg.lz5_encode(data), len(data))[-1]
                self.assertEqual(last[0] == len(data) - 18 and last[2] == 18, found)

    def test_repeats_cost_an_eighth(self):
        # Past the first period every 18 bytes are one match: 2 bytes and a
        # flag bit, 2.125 bytes. 4095 is the farthest a match reaches.
        for period in (1, 100, 4000, 4095):
            with self.subTest(period=period):
                data = periodic(period, 40000)
                repeats = len(fg.lz5_encode(data)) - len(fg.lz5_encode(data[:period]))
                self.assertLess(repeats, (len(data) - period) * 0.13)

    def test_no_match_reaches_4096_bytes_back(self):
        data = periodic(4096, 40000)
        self.assertEqual(matches_of(fg.lz5_encode(data), len(data)), [])

    def test_a_member_that_does_not_shrink_is_stored(self):
        for name, (data, method) in INPUTS.items():
            with self.subTest(name):
                got = fg.member(name, data, TIME, DATE)
                self.assertEqual(got[2:7], method)
                self.assertEqual(fg.member(name, data, TIME, DATE, "stored")[2:7], STORED)
                self.assertEqual(fg.member(name, data, TIME, DATE, "lz5")[2:7], LZ5)


class Members(unittest.TestCase):
    """Every input in one archive, so that each peer runs once."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="sfx-firstgen-")
        cls.path = Path(cls.tmp.name) / "ALL.LZH"
        cls.path.write_bytes(archive(*[fg.member(n, d, TIME, DATE)
                                       for n, (d, _) in INPUTS.items()]))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_headers(self):
        parsed = parse_archive(self, self.path.read_bytes())
        self.assertEqual([m["name"].decode() for m in parsed], list(INPUTS))
        for m, (data, method) in zip(parsed, INPUTS.values()):
            with self.subTest(m["name"]):
                self.assertEqual((m["method"], m["original"], m["time"], m["date"]),
                                 (method, len(data), TIME, DATE))
                if method == STORED:
                    self.assertEqual(m["body"], data)
                else:
                    self.assertLess(m["packed"], len(data))

    def test_lhasa_tests_and_extracts_every_member(self):
        lhasa_test(self, self.path, list(INPUTS))
        lhasa_extract(self, self.path, {n: d for n, (d, _) in INPUTS.items()})

    def test_jlha_extracts_every_member(self):
        with tempfile.TemporaryDirectory(prefix="sfx-jlha-") as out:
            proc = subprocess.run([tool("jlha"), "x", str(self.path)], cwd=out,
                                  capture_output=True, timeout=120)
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
            got = {p.name.upper(): p.read_bytes() for p in Path(out).iterdir()}
            self.assertEqual(sorted(got), sorted(INPUTS))
            for name, (data, _) in INPUTS.items():
                self.assertTrue(got[name] == data, "%s differs after jlha x" % name)

    def test_seven_zip_gives_the_stored_members_and_calls_lz5_unsupported(self):
        # 7-Zip reads no -lz5-: it must say so, not write something else.
        with tempfile.TemporaryDirectory(prefix="sfx-7z-") as out:
            proc = subprocess.run([tool("7z"), "x", "-y", "-o" + out, str(self.path)],
                                  capture_output=True, timeout=120)
            text = (proc.stdout + proc.stderr).decode("latin-1")
            for name, (data, method) in INPUTS.items():
                with self.subTest(name):
                    if method == STORED:
                        self.assertEqual((Path(out) / name).read_bytes(), data)
                        self.assertNotIn(": " + name, text)
                    else:
                        self.assertIn("Unsupported Method : " + name, text)


BATCH_TEXT = (b"@echo off\r\nQSPH.COM -v 50%% /x\r\nDEL     QSPH.COM\r\n"
              b"DEL      VEDERAZO.BAT\r\n")


class Results(unittest.TestCase):
    PROGRAM = x86_like(61, 9000)
    PARAMS = ["-v", "50%", "/x"]

    def test_layout_of_both_forms(self):
        for stub, offset in (("com", STUB_SIZE), ("exe", EXE_OFFSET)):
            with self.subTest(stub):
                result = fg.build_result("prog.com", self.PROGRAM, self.PARAMS, stub=stub)
                self.assertEqual(result[:2] == b"MZ", stub == "exe")
                stub_at = offset - STUB_SIZE
                self.assertEqual(result[stub_at:offset], fg.stub_image())
                self.assertEqual(result[stub_at + 98:stub_at + 111], b"VEDERAZO.BAT\0")
                members = parse_archive(self, result, offset)
                self.assertEqual([(m["name"], m["method"]) for m in members],
                                 [(b"VEDERAZO.BAT", LZ5), (b"QSPH.COM", LZ5)])
                self.assertEqual(lz5_decode(members[0]["body"], len(BATCH_TEXT), strict=True),
                                 BATCH_TEXT)
                self.assertEqual(lz5_decode(members[1]["body"], len(self.PROGRAM), strict=True),
                                 self.PROGRAM)

    def test_the_exe_header_loads_the_stub_alone(self):
        result = fg.build_result("PROG.COM", self.PROGRAM, [], stub="exe")
        last, pages, _, header_paragraphs = (int.from_bytes(result[k:k + 2], "little")
                                             for k in (2, 4, 6, 8))
        self.assertEqual(header_paragraphs * 16, EXE_OFFSET - STUB_SIZE)
        self.assertEqual((pages - 1) * 512 + last, EXE_OFFSET)

    def test_auto_takes_the_exe_form_past_the_com_limit(self):
        for size, magic in ((20000, False), (70000, True)):
            with self.subTest(size):
                result = fg.build_result("PROG.COM", random_bytes(45, size), [], stub="auto")
                self.assertEqual(result[:2] == b"MZ", magic)

    def test_hidden_names_and_batch_lines(self):
        cases = [("ZAP.EXE", [], b"ABQ.EXE", b"ABQ.EXE"),
                 ("make9.com", ["A", "b"], b"NBLF:.COM", b"NBLF:.COM A b"),
                 ("100$.COM", ["%1", "50%%"], b"211%.COM", b"211%%.COM %%1 50%%%%")]
        for name, params, hidden, line in cases:
            with self.subTest(name):
                batch, program = parse_archive(self, fg.build_result(name, b"tiny", params),
                                               STUB_SIZE)
                self.assertEqual((program["name"], program["method"]), (hidden, STORED))
                text = (lz5_decode(batch["body"], batch["original"])
                        if batch["method"] == LZ5 else batch["body"])
                self.assertEqual(text.split(b"\r\n"),
                                 [b"@echo off", line, b"DEL     " + hidden.replace(b"%", b"%%"),
                                  b"DEL      VEDERAZO.BAT", b""])

    def test_a_name_without_a_dot_is_refused(self):
        with self.assertRaises(ValueError):
            fg.build_result("XCOM", b"tiny", [])

    def test_the_same_members_as_todays_packer_writes(self):
        """Names, order, sizes, CRCs, dates and the end mark as today's
        packer has the archiver write them; only method and data differ."""
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        with Folder({"PROG.COM": self.PROGRAM}) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", ["PROG.COM", *self.PARAMS], folder.path,
                                 {"PATH": f"{HOST_BIN}:/usr/bin:/bin"})
            self.assertEqual(code, 0, out + err)
            today = folder.files()["PROG.COM"]
        today_members = parse_archive(self, today, STUB_SIZE)
        first = fg.build_result("PROG.COM", self.PROGRAM, self.PARAMS, "com",
                                today_members[0]["time"], today_members[0]["date"])
        fields = ("name", "original", "crc", "time", "date")
        self.assertEqual([[m[f] for f in fields] for m in parse_archive(self, first, STUB_SIZE)],
                         [[m[f] for f in fields] for m in today_members])
        with tempfile.TemporaryDirectory(prefix="sfx-firstgen-") as tmp:
            unpacked = []
            for what, data in (("today", today), ("first", first)):
                path = Path(tmp) / (what + ".lzh")
                path.write_bytes(data[STUB_SIZE:])
                unpacked.append(lhasa_unpack(self, path))
            self.assertEqual(unpacked[0], {"vederazo.bat": BATCH_TEXT, "qsph.com": self.PROGRAM})
            self.assertTrue(unpacked[1] == unpacked[0], "the members' contents differ")

    def test_lhasa_reads_the_archive_part_of_both_forms(self):
        with tempfile.TemporaryDirectory(prefix="sfx-firstgen-") as tmp:
            for stub, offset in (("com", STUB_SIZE), ("exe", EXE_OFFSET)):
                with self.subTest(stub):
                    path = Path(tmp) / ("%s.lzh" % stub)
                    path.write_bytes(fg.build_result("PROG.COM", self.PROGRAM, self.PARAMS,
                                                     stub=stub)[offset:])
                    lhasa_test(self, path, ["VEDERAZO.BAT", "QSPH.COM"])
                    lhasa_extract(self, path, {"VEDERAZO.BAT": BATCH_TEXT,
                                               "QSPH.COM": self.PROGRAM})

    def test_the_command_line(self):
        with tempfile.TemporaryDirectory(prefix="sfx-firstgen-") as tmp:
            source = Path(tmp) / "in.bin"
            source.write_bytes(self.PROGRAM)
            for options, stub, stamp in (([], "com", (TIME, DATE)),
                                         (["--exe", "--time", "0", "--date", "0x1221"], "exe",
                                          (0, 0x1221))):
                with self.subTest(options):
                    out = Path(tmp) / "out"
                    proc = subprocess.run([sys.executable, "-m", "tests.support.first_generation",
                                           *options, str(out), "PROG.COM", str(source),
                                           *self.PARAMS],
                                          cwd=ROOT, capture_output=True, timeout=120)
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                    self.assertEqual(out.read_bytes(),
                                     fg.build_result("PROG.COM", self.PROGRAM, self.PARAMS, stub,
                                                     *stamp))


if __name__ == "__main__":
    unittest.main()
