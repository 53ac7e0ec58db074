"""Real DOS programs to measure on, read where the machine keeps them
(/work/shared/dos/programs, beside the work trees: their README says they
are for tests and benchmarks only, never to be copied into the tree or a
release). Each is checked against the folder's SHA256SUMS before use.

    SFX_DOS_PROGRAMS=/other/folder python3 bench/...   # another folder
"""
import hashlib
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
FOLDER = Path(os.environ.get("SFX_DOS_PROGRAMS", ROOT.parent / "shared" / "dos" / "programs"))


def digests():
    sums = FOLDER / "SHA256SUMS"
    if not sums.exists():
        sys.exit(f"{sums} not found: set SFX_DOS_PROGRAMS to the folder of the real programs")
    return {name: digest for digest, name in
            (line.split() for line in sums.read_text().splitlines() if line.strip())}


def program(name):
    """The bytes of one program, as its digest says they are."""
    data = (FOLDER / name).read_bytes()
    if hashlib.sha256(data).hexdigest() != digests()[name]:
        sys.exit(f"{FOLDER / name} does not match SHA256SUMS")
    return data


def programs(least=0, most=1 << 30):
    """{name: bytes} of every program of `least` to `most` bytes, by name."""
    found = {}
    for name in sorted(digests()):
        size = (FOLDER / name).stat().st_size
        if least <= size <= most:
            found[name] = program(name)
    return found
