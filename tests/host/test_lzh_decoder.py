"""The library's LZH decoder, through the UNLZH helper: members of every
method made by our encoders (each first held to lhasa, so that the encoders
are right), members damaged in chosen ways with the result each must give,
and a comparison with lhasa over generated and damaged members."""
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.support import lh_encode
from tests.support.host import host_helper
from tests.support.lh_encode import BitWriter
from tests.support.lzh import archive, crc16
from tests.support.lzh_differential import compare, header
from tests.support.lzh_methods import (ALL, LH1, LH4, LH5, LH7, LZ5, LZS, STORED, encode,
                                       member_of)
from tests.support.peers import lhasa_test
from tests.support.textgen import far_repeats, random_bytes, text_bytes, x86_like


def unlzh(archive_bytes, command="X"):
    """(lines, {index: bytes}) of UNLZH over the archive."""
    with tempfile.TemporaryDirectory(prefix="sfx-unlzh-") as tmp:
        path = Path(tmp) / "A.LZH"
        path.write_bytes(archive_bytes)
        proc = subprocess.run([str(host_helper("unlzh")), command, str(path)], cwd=tmp,
                              capture_output=True, timeout=120)
        if proc.returncode != 0:
            raise AssertionError("UNLZH ended with %d: %r" % (proc.returncode, proc.stderr))
        lines = proc.stdout.decode("latin-1").splitlines()
        outputs = {int(p.stem): p.read_bytes() for p in Path(tmp).glob("*.OUT")}
        return lines, outputs


def verdicts(lines):
    return [line.split(": ", 1)[1].rsplit(" ", 1)[0] for line in lines if ": " in line]


DATA = {
    "empty": b"",
    "one byte": b"A",
    "text": text_bytes(3, 12000),
    "code": x86_like(5, 9000),
    "random": random_bytes(9, 6000),
    "blanks and runs": b" " * 700 + b"\0" * 300 + b"ab" * 200,
    # Past 32768 symbols: the -lh1- tree is rebuilt on the way.
    "long random": random_bytes(11, 40000),
    # Matches 5000 to 60000 bytes back: the wide windows.
    "far repeats": far_repeats(13, 70000, 40000),
}


class EveryMethod(unittest.TestCase):
    def test_each_method_gives_back_what_was_packed(self):
        for method in ALL:
            for preset in (False, True):
                with self.subTest(method=method, preset=preset):
                    names = ["M%d.BIN" % i for i in range(len(DATA))]
                    members = [member_of(n, d, method, preset)
                               for n, d in zip(names, DATA.values())]
                    arc = archive(*members)
                    with tempfile.NamedTemporaryFile(suffix=".lzh") as f:
                        f.write(arc)
                        f.flush()
                        lhasa_test(self, f.name, names)
                    lines, outputs = unlzh(arc)
                    self.assertEqual(verdicts(lines), ["ok"] * len(DATA), lines)
                    for index, (what, data) in enumerate(DATA.items()):
                        self.assertTrue(outputs[index] == data, "%s differs" % what)

    def test_several_blocks_and_single_symbol_trees(self):
        data = text_bytes(21, 30000)
        cases = {
            "blocks of 500 codes": lh_encode.encode(data, LH5, block_symbols=500),
            "literals only, empty position tree": lh_encode.encode(data, LH7, literals_only=True),
            "one byte value": lh_encode.encode(b"z" * 5000, LH5),
        }
        expected = {"one byte value": b"z" * 5000}
        for what, packed in cases.items():
            with self.subTest(what):
                original = expected.get(what, data)
                method = LH7 if "literals" in what else LH5
                arc = archive(header("A", method, len(packed), len(original), crc16(original))
                              + packed)
                lines, outputs = unlzh(arc)
                self.assertEqual(verdicts(lines), ["ok"], lines)
                self.assertTrue(outputs[0] == original)


def lh5_bits(count, t_single, c_lengths_via_t, p_single, codes):
    """A one-block -lh5- stream: a single-symbol pre-tree whose symbol
    gives every C length, `c_lengths_via_t` lengths, a single P symbol, then
    the code bits as a string of 0 and 1."""
    bits = BitWriter()
    bits.put(16, count)
    bits.put(5, 0)
    bits.put(5, t_single)
    bits.put(9, c_lengths_via_t)
    bits.put(4, 0)
    bits.put(4, p_single)
    for b in codes:
        bits.put(1, int(b))
    return bits.bytes()


class Damage(unittest.TestCase):
    """Each damaged member gives its result, and the member behind it is
    still decoded: a fault ends the member, never the walk."""

    def check(self, damaged, expected):
        tail = member_of("NEXT.TXT", b"next member\r\n", LH5)
        lines, outputs = unlzh(archive(damaged, tail))
        self.assertEqual(verdicts(lines), [expected, "ok"], lines)

    def test_each_damage_gives_its_result(self):
        text = text_bytes(1, 5000)
        far = far_repeats(2, 20000, 6000)
        lh5 = encode(text, LH5)
        packed_far = encode(far, LH5)

        def one_block(t_single, c_lengths, codes):
            packed = lh5_bits(1, t_single, c_lengths, 0, codes)
            return header("A", LH5, len(packed), 1, crc16(b"\0")) + packed

        cases = [
            ("original size one less", header("A", LH5, len(lh5), len(text) - 1, crc16(text)) + lh5,
             "crc error"),
            ("stored, original size past the data",
             header("A", STORED, 10, 20, crc16(text[:20])) + text[:10], "data ends"),
            ("-lh5-, original size past the data",
             header("A", LH5, len(lh5), len(text) + 500, crc16(text)) + lh5, "data ends"),
            ("-lz5-, packed data cut",
             header("A", LZ5, 100, len(text), crc16(text)) + encode(text, LZ5)[:100], "data ends"),
            ("-lh1-, packed data cut",
             header("A", LH1, 100, len(text), crc16(text)) + encode(text, LH1)[:100], "data ends"),
            ("CRC field wrong", member_of("A", text, LZS, crc=crc16(text) ^ 1), "crc error"),
            ("unknown method", header("A", b"-lh9-", 5, 5, crc16(b"hello")) + b"hello",
             "unknown method"),
            ("-lh5- data read as -lh4-: a distance past the 4 KB window",
             header("A", LH4, len(packed_far), len(far), crc16(far)) + packed_far,
             "bad distance"),
            # Pre-tree symbol 4: every C length is 2; one length: half the
            # code space is used, code 1x has no symbol.
            ("a code no symbol has", one_block(4, 1, "10"), "bad code"),
            ("the same code, its symbol there", one_block(4, 1, "00"), "ok"),
            # Pre-tree symbol 3: every C length 1; three of them: 3/2 of the space.
            ("C lengths that are no prefix code", one_block(3, 3, "0"), "bad table"),
            ("pre-tree symbol 19: a length of 17 bits", one_block(19, 1, "0"), "bad table"),
        ]
        for what, damaged, expected in cases:
            with self.subTest(what):
                self.check(damaged, expected)

    def test_a_file_cut_inside_the_data(self):
        text = text_bytes(4, 8000)
        for method in (STORED, LH5, LH1, LZS, LZ5):
            with self.subTest(method=method):
                whole = member_of("A", text, method)
                lines, _ = unlzh(whole[:len(whole) - 700])
                self.assertEqual(verdicts(lines), ["file ends"], lines)


class AgainstLhasa(unittest.TestCase):
    def test_same_bytes_or_both_refuse(self):
        report = compare(host_helper("unlzh"), members_per_method=4, mutations=25, seed=7)
        self.assertEqual(report.disagreements, [], str(report))
        self.assertGreater(report.both_ok, report.members)
        self.assertGreater(report.both_refuse, report.mutations // 2)


if __name__ == "__main__":
    unittest.main()
