#!/usr/bin/env python3
"""How fast the library's LZH decoder is: on the host against `lhasa t` on
the same archives, and under DOSBox in cycles per output byte.

    python3 bench/bench_decoder.py [--kb 1024] [--dos-kb 256] [--cycles 5000]
                                   [--methods lh5,lz5,...] [--no-dos]

Needs `make host dos` (the UNLZH helper of both builds). The data is x86
code (the start of the DOSBox binary, as bench_stub.py takes it) followed by
as much generated text; each method gets one archive of one member, packed
by our encoders (tests/support/lzh_methods.py).

- host: `unlzh T` (the release build) and `lhasa t` each test the archive
  and one of 4 KB; the best of five runs of each is taken. Printed: the
  ratio lhasa / ours of the whole runs on the large archive, and of the
  decoding alone (large less small, which cancels each program's start-up;
  above 1: ours is faster).
- DOS: DOSBox with core=normal and a fixed cycle count; TIME R.COM
  (bench/helpers/timer.asm) counts BIOS ticks around `UNLZH T`, once on the
  large archive and once on one of 4 KB, and

      cycles/byte = (ticks_large - ticks_small) * 54.925 ms * cycles / bytes

  UNLZH's own verdict lines are checked too (every member "ok").
Not a test: it prints figures.
"""
import argparse
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
from dosbox_fixed import MS_PER_TICK, run_batch  # noqa: E402
from tests.support.lzh import archive, member  # noqa: E402
from tests.support.lzh_methods import encode  # noqa: E402
from tests.support.textgen import text_bytes  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

METHODS = ("lh0", "lh1", "lh4", "lh5", "lh6", "lh7", "lzs", "lz5")
SMALL = 4096
HOST_UNLZH = ROOT / "build" / "host" / "test-bin" / "unlzh"
DOS_UNLZH = ROOT / "build" / "dos-test" / "UNLZH.COM"


def sample(size):
    code = Path(shutil.which("dosbox")).read_bytes()[4096:4096 + size // 2]
    return code + text_bytes(5, size - len(code))


def lzh(data, method):
    return archive(member("DATA.BIN", data, method, packed=encode(data, method)))


def best_of(runs, command, cwd):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(command, cwd=cwd, capture_output=True, timeout=600)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, proc.stdout.decode("latin-1")


def host_figures(methods, kb, tmp):
    if not HOST_UNLZH.exists():
        sys.exit("%s is missing: make host" % HOST_UNLZH)
    data = sample(kb * 1024)
    print("host: %d bytes (x86 code, then text) against %d; best of 5 runs" % (len(data), SMALL))
    print("whole: one run on the large archive; decoding: large less small, the start-up cancelled")
    print("%-6s %9s %9s %7s %11s %11s %7s %10s" % (
        "method", "ours s", "lhasa s", "whole", "ours dec s", "lhasa dec s", "decode",
        "ours MB/s"))
    for name in methods:
        times = {}
        for size_name, part in (("L", data), ("S", data[:SMALL])):
            path = Path(tmp) / ("H%s%s.LZH" % (name.upper(), size_name))
            path.write_bytes(lzh(part, b"-%s-" % name.encode()))
            ours, text = best_of(5, [str(HOST_UNLZH), "T", str(path)], tmp)
            if ": ok " not in text:
                sys.exit("unlzh did not decode the %s member: %s" % (name, text))
            theirs, text = best_of(5, ["lhasa", "t", str(path)], tmp)
            if "Tested" not in text:
                sys.exit("lhasa did not test the %s member: %s" % (name, text))
            times[size_name] = (ours, theirs)
        ours_dec = times["L"][0] - times["S"][0]
        theirs_dec = times["L"][1] - times["S"][1]
        print("%-6s %9.4f %9.4f %7.2f %11.4f %11.4f %7.2f %10.1f" % (
            name, times["L"][0], times["L"][1], times["L"][1] / times["L"][0], ours_dec,
            theirs_dec, theirs_dec / ours_dec, (len(data) - SMALL) / ours_dec / 1e6))


def dos_figures(methods, kb, cycles, tmp):
    if not DOS_UNLZH.exists():
        sys.exit("%s is missing: make dos" % DOS_UNLZH)
    data = sample(kb * 1024)
    top = Path(tmp) / "dos"
    c = top / "c"
    c.mkdir(parents=True)
    (c / "TIMER.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "timer.asm"))
    (c / "UNLZH.COM").write_bytes(DOS_UNLZH.read_bytes())
    lines = ["@echo off"]
    folders = []
    for name in methods:
        for size_name, part in (("L", data), ("S", data[:SMALL])):
            folder = "%s%s" % (name.upper(), size_name)
            (c / folder).mkdir()
            (c / folder / "A.LZH").write_bytes(lzh(part, b"-%s-" % name.encode()))
            lines += ["cd \\%s" % folder, "C:\\TIMER.COM C:\\UNLZH.COM T A.LZH",
                      "C:\\UNLZH.COM T A.LZH > R.TXT", "cd \\"]
            folders.append(folder)
    lines.append("exit")
    run_batch(c, lines, cycles, timeout=3600)
    ticks = {}
    for folder in folders:
        verdict = (c / folder / "R.TXT").read_bytes().decode("latin-1")
        if ": ok " not in verdict:
            sys.exit("UNLZH under DOS did not decode %s: %r" % (folder, verdict))
        ticks[folder] = struct.unpack("<I", (c / folder / "TIME.BIN").read_bytes())[0]
    extra = len(data) - SMALL
    print("DOS: DOSBox core=normal cycles=fixed %d; %d bytes against %d" % (cycles, len(data),
                                                                            SMALL))
    for name in methods:
        large, small = ticks[name.upper() + "L"], ticks[name.upper() + "S"]
        dt = (large - small) * MS_PER_TICK
        print("%-6s %7.0f ms for %d more bytes: %6.1f cycles per output byte"
              % (name, dt, extra, dt * cycles / extra))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kb", type=int, default=1024, help="host data size")
    parser.add_argument("--dos-kb", type=int, default=256, help="DOS data size")
    parser.add_argument("--cycles", type=int, default=5000, help="DOSBox fixed cycles")
    parser.add_argument("--methods", default=",".join(METHODS))
    parser.add_argument("--no-dos", action="store_true")
    parser.add_argument("--no-host", action="store_true")
    args = parser.parse_args()
    methods = args.methods.split(",")
    with tempfile.TemporaryDirectory(prefix="bench-decoder-") as tmp:
        if not args.no_host:
            host_figures(methods, args.kb, tmp)
        if not args.no_dos:
            dos_figures(methods, args.dos_kb, args.cycles, tmp)


if __name__ == "__main__":
    main()
