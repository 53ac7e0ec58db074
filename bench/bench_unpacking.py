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
three times, with TICKS.COM (bench/ticks.asm) reading the BIOS tick count in
between: with fixed cycles DOSBox advances that count in emulated time, so
ticks times 54.925 ms times N cycles per ms are cycles spent. The plain run's
ticks are taken off both; what is left, over the bytes unpacked, is cycles
per byte. At 1000 cycles per ms one tick is about 55,000 cycles.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
import dos_corpus  # noqa: E402
from bench_packing import UPX_GUESSES  # noqa: E402

HOST_BIN = ROOT / "build" / "bin"
DOS_TEST_BIN = ROOT / "build" / "dos-test"
MS_PER_TICK = 65536 / 1193.182
RUNS = 3

CONF = """\
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=fixed {cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
"""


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
    env = {k: v for k, v in os.environ.items() if k != "UPX"}
    subprocess.run([tool, "--best", "-q", "-o", str(folder / "out.com"), str(folder / "wide.com")],
                   check=True, capture_output=True, env=env)
    return (folder / "out.com").read_bytes()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--upx", help="the upx binary")
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--size", type=int, default=60000)
    parser.add_argument("--host-bin", type=Path, default=HOST_BIN,
                        help="where sfxwrap, LHARC.EXE and COMMAND.COM lie")
    args = parser.parse_args()
    tool = args.upx or shutil.which("upx") or next((g for g in UPX_GUESSES if Path(g).exists()), None)
    if tool is None:
        sys.exit("upx not found (see bench/bench_packing.py)")
    work = Path(tempfile.mkdtemp(prefix="sfx-unpack-"))
    try:
        data = program(args.size)
        forms = {"PLAIN": data, "OURS": ours(work, data, args.host_bin), "UPX": upx(tool, work, data)}
        c = work / "c"
        c.mkdir()
        subprocess.run(["nasm", "-f", "bin", "-o", str(c / "TICKS.COM"),
                        str(ROOT / "bench" / "ticks.asm")], check=True)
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
        (c / "RUN.BAT").write_bytes("\r\n".join(lines).encode() + b"\r\n")
        conf = work / "dosbox.conf"
        conf.write_text(CONF.format(cycles=args.cycles))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(work))
        subprocess.run(["dosbox", "-conf", str(conf), "-c", f'mount c "{c}"', "-c", "c:",
                        "-c", "CALL RUN.BAT"], env=env, capture_output=True, timeout=1200)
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
