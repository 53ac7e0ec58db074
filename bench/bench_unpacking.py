#!/usr/bin/env python3
"""How many CPU cycles a byte the self-extractor stub takes to unpack, against
upx --best's decompressor, in DOSBox at fixed cycles.

    python3 bench/bench_unpacking.py [--upx PATH] [--cycles 1000] [--size 60000]

The program: PARAMS.COM (build/dos-test) with DOS-like code behind it that never
runs (bench/dos_corpus.py), so that it is large and yet exits at once. It is
packed by the host sfxwrap (build/bin, or --host-bin; the stub is the one
built into its LHARC.EXE) and
by upx --best (see bench/bench_packing.py for where to get upx). One DOSBox
session at cycles=fixed N runs the plain program, our result and upx's, each
three times, with TICKS.COM (bench/helpers/ticks.asm) reading the BIOS tick count in
between: with fixed cycles DOSBox advances that count in emulated time, so
ticks times 54.925 ms times N cycles per ms are cycles spent. The plain run's
ticks are taken off both; what is left, over the bytes unpacked, is cycles
per byte. At 1000 cycles per ms one tick is about 55,000 cycles.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
import dos_corpus  # noqa: E402
from dosbox_fixed import MS_PER_TICK, run_batch  # noqa: E402
from upx_peer import find_upx, upx_best  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

HOST_BIN = ROOT / "build" / "bin"
DOS_TEST_BIN = ROOT / "build" / "dos-test"
RUNS = 3


def program(size):
    code = (DOS_TEST_BIN / "PARAMS.COM").read_bytes()
    return code + dos_corpus.program(31, size - len(code))


def ours(work, data, host_bin):
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / "WIDE.COM").write_bytes(data)
    env = {"PATH": f"{host_bin}:/usr/bin:/bin", "COMSPEC": str(host_bin / "COMMAND.COM")}
    subprocess.run(["setsid", str(host_bin / "sfxwrap"), "WIDE.COM", "/t"], cwd=folder, env=env,
                   check=True, capture_output=True)
    return (folder / "WIDE.COM").read_bytes()


def upx(tool, work, data):
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / "wide.com").write_bytes(data)
    if not upx_best(tool, folder / "wide.com", folder / "out.com"):
        sys.exit("upx could not pack the program")
    return (folder / "out.com").read_bytes()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--upx", help="the upx binary")
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--size", type=int, default=60000)
    parser.add_argument("--host-bin", type=Path, default=HOST_BIN,
                        help="where sfxwrap, LHARC.EXE and COMMAND.COM lie")
    args = parser.parse_args()
    tool = find_upx(args.upx)
    if tool is None:
        sys.exit("upx not found (see bench/bench_packing.py)")
    work = Path(tempfile.mkdtemp(prefix="sfx-unpack-"))
    try:
        data = program(args.size)
        forms = {"PLAIN": data, "OURS": ours(work, data, args.host_bin), "UPX": upx(tool, work, data)}
        c = work / "c"
        c.mkdir()
        (c / "TICKS.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "ticks.asm"))
        lines = ["@echo off"]
        mark = 0
        for run in range(RUNS):
            for name, image in forms.items():
                folder = c / f"{name}{run}"
                folder.mkdir()
                (folder / "WIDE.COM").write_bytes(image)
                lines += [f"C:\\TICKS.COM >C:\\T{mark}.TXT", f"CD \\{name}{run}", "WIDE.COM /t",
                          "CD \\"]
                mark += 1
        lines += [f"C:\\TICKS.COM >C:\\T{mark}.TXT", "EXIT"]
        run_batch(c, lines, args.cycles, timeout=1200)
        ticks = [int((c / f"T{i}.TXT").read_text().strip(), 16) for i in range(mark + 1)]
        spent = {name: [] for name in forms}
        for i in range(mark):
            spent[list(forms)[i % len(forms)]].append(ticks[i + 1] - ticks[i])
        ran = {name: all((c / f"{name}{r}" / "PARAMS.TXT").exists() for r in range(RUNS))
               for name in forms}
        cycles_per_tick = MS_PER_TICK * args.cycles
        plain = sum(spent["PLAIN"]) / RUNS
        print(f"program: {len(data):,} bytes; ours {len(forms['OURS']):,} bytes,"
              f" upx --best {len(forms['UPX']):,} bytes; cycles=fixed {args.cycles}")
        print("| form | ticks per run | ran the program | cycles per byte unpacked |")
        print("|---|---|---|---:|")
        for name in forms:
            extra = sum(spent[name]) / RUNS - plain
            per_byte = "" if name == "PLAIN" else f"{extra * cycles_per_tick / len(data):.1f}"
            print(f"| {name} | {spent[name]} | {'yes' if ran[name] else 'NO'} | {per_byte} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
