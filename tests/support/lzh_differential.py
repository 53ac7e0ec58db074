"""The library's decoder (the UNLZH helper) against lhasa on the same
members: generated ones in every method, and the same members damaged in
many ways. For each member the two must give the same bytes, or both
refuse it (lhasa by a line other than "Tested": it exits 0 on a CRC error).

Damaged members keep their place in the archive (the packed-size field
says how many bytes follow), so that one archive holds hundreds of them and
each tool runs once per archive.

    report = compare(unlzh_path, members_per_method=20, mutations=25, seed=1)
"""
import random
import struct
import subprocess
import tempfile
from pathlib import Path

from tests.support.lzh import DOS_DATE, DOS_TIME, crc16
from tests.support.lzh_methods import ALL, encode
from tests.support.textgen import random_bytes, text_bytes, x86_like
from tests.support.tools import tool


def header(name, method, packed_size, original_size, crc):
    """A level-0 header with any field values, its checksum right."""
    name = name.encode("ascii")
    body = (method + struct.pack("<IIHHBB", packed_size & 0xFFFFFFFF, original_size & 0xFFFFFFFF,
                                 DOS_TIME, DOS_DATE, 0x20, 0)
            + bytes([len(name)]) + name + struct.pack("<H", crc))
    return bytes([len(body), sum(body) & 0xFF]) + body


def sample(rng, kind, size):
    seed = rng.randrange(1 << 30)
    if kind == "text":
        return text_bytes(seed, size)
    if kind == "code":
        return x86_like(seed, size)
    if kind == "random":
        return random_bytes(seed, size)
    if kind == "runs":
        out = bytearray()
        while len(out) < size:
            out += bytes([rng.randrange(256)]) * rng.randrange(1, 300)
        return bytes(out[:size])
    raise ValueError(kind)


KINDS = ("text", "code", "random", "runs")


def generated(rng, method):
    """(data, packed) of one member of `method`, of a random kind and size."""
    kind = rng.choice(KINDS)
    size = rng.choice((0, 1, 2, 17, 300, 2000, 5000, 9000, 20000))
    data = sample(rng, kind, size)
    preset = rng.random() < 0.3
    return data, encode(data, method, preset=preset)


def mutate(rng, data, packed):
    """One damage: (what, packed bytes, packed-size field, original-size field, crc)."""
    original, crc = len(data), crc16(data)
    p = bytearray(packed)
    kind = rng.choice(("bit", "bit", "byte", "run", "cut", "grow", "original", "swap", "head"))
    if not p and kind not in ("grow", "original"):
        kind = "grow"
    at = rng.randrange(len(p)) if p else 0
    if kind == "head":
        at = rng.randrange(min(len(p), 24))
        p[at] ^= 1 << rng.randrange(8)
    elif kind == "bit":
        p[at] ^= 1 << rng.randrange(8)
    elif kind == "byte":
        p[at] = rng.randrange(256)
    elif kind == "run":
        for k in range(at, min(len(p), at + rng.randrange(1, 9))):
            p[k] = rng.randrange(256)
    elif kind == "swap":
        other = rng.randrange(len(p))
        p[at], p[other] = p[other], p[at]
    elif kind == "cut":
        del p[at:]
    elif kind == "grow":
        p += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    elif kind == "original":
        original = max(0, original + rng.choice((-1000, -17, -1, 1, 2, 100, 5000)))
    return kind, bytes(p), len(p), original, crc


def lhasa_results(archive, out):
    """name -> (tested?, bytes lhasa wrote)."""
    proc = subprocess.run([tool("lhasa"), "t", str(archive)], capture_output=True, timeout=600)
    text = proc.stdout.decode("latin-1")
    states = {}
    for line in text.split("\n"):
        state = line.split("\r")[-1].rstrip()
        if "\t" in state:
            name, verdict = state.split("\t", 1)
            states[name.strip()] = verdict.strip() == "- Tested"
    subprocess.run([tool("lhasa"), "xf", str(archive.resolve())], cwd=out, capture_output=True,
                   timeout=600)
    return states


def unlzh_results(unlzh, archive, out):
    """index -> (result word, bytes)."""
    proc = subprocess.run([str(Path(unlzh).resolve()), "X", str(archive.resolve())], cwd=out,
                          capture_output=True, timeout=600)
    lines = proc.stdout.decode("latin-1").splitlines()
    results = {}
    for index, line in enumerate(l for l in lines if ": " in l):
        results[index] = line.split(": ", 1)[1].rsplit(" ", 1)[0]
    return proc.returncode, results


class Report:
    def __init__(self):
        self.members = 0
        self.mutations = 0
        self.both_ok = 0
        self.both_refuse = 0
        self.disagreements = []

    def __str__(self):
        return ("%d generated members, %d damaged copies: %d decoded alike by both, %d refused "
                "by both, %d disagreements" % (self.members, self.mutations, self.both_ok,
                                               self.both_refuse, len(self.disagreements)))


def compare(unlzh, members_per_method=10, mutations=20, seed=1, methods=ALL):
    """Runs the comparison; a Report with every disagreement described."""
    rng = random.Random(seed)
    report = Report()
    with tempfile.TemporaryDirectory(prefix="sfx-lzhdiff-") as tmp:
        for method in methods:
            entries = []   # (name, what, packed, packed_size, original, crc, data)
            for m in range(members_per_method):
                data, packed = generated(rng, method)
                report.members += 1
                entries.append(("G%05d.BIN" % len(entries), "generated", packed, len(packed),
                                len(data), crc16(data), data))
                for _ in range(mutations):
                    what, p, psize, original, crc = mutate(rng, data, packed)
                    report.mutations += 1
                    entries.append(("M%05d.BIN" % len(entries), what, p, psize, original, crc,
                                    data))
            folder = Path(tmp) / method.decode().strip("-")
            ours, theirs = folder / "ours", folder / "lhasa"
            ours.mkdir(parents=True)
            theirs.mkdir()
            archive = folder / "A.LZH"
            archive.write_bytes(b"".join(header(e[0], method, e[3], e[4], e[5]) + e[2]
                                         for e in entries) + b"\0")
            code, our_results = unlzh_results(unlzh, archive, ours)
            if code != 0:
                report.disagreements.append("%s: UNLZH ended with exit code %d" % (method, code))
                continue
            lhasa_ok = lhasa_results(archive, theirs)
            for index, entry in enumerate(entries):
                name, what = entry[0], entry[1]
                ours_word = our_results.get(index, "missing")
                theirs_tested = lhasa_ok.get(name.lower())
                label = "%s %s (%s)" % (method.decode(), name, what)
                if theirs_tested is None:
                    report.disagreements.append("%s: lhasa does not list it" % label)
                    continue
                if theirs_tested and ours_word == "ok":
                    mine = (ours / ("%d.OUT" % index)).read_bytes()
                    lhasas = (theirs / name.lower()).read_bytes()
                    if mine != lhasas:
                        report.disagreements.append("%s: both ok, bytes differ" % label)
                    else:
                        report.both_ok += 1
                elif not theirs_tested and ours_word != "ok":
                    report.both_refuse += 1
                else:
                    report.disagreements.append("%s: ours %r, lhasa %s" % (
                        label, ours_word, "Tested" if theirs_tested else "refuses"))
    return report


if __name__ == "__main__":
    # python3 -m tests.support.lzh_differential [MEMBERS MUTATIONS SEED]: a larger
    # comparison than the test's, with the release build's UNLZH (make host).
    import sys
    counts = [int(word) for word in sys.argv[1:4]] + [10, 20, 1][len(sys.argv[1:4]):]
    unlzh_path = Path(__file__).resolve().parents[2] / "build" / "host" / "test-bin" / "unlzh"
    result = compare(unlzh_path, members_per_method=counts[0], mutations=counts[1], seed=counts[2])
    print(result)
    for line in result.disagreements:
        print("  " + line)
    sys.exit(1 if result.disagreements else 0)
