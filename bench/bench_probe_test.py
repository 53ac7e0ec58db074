#!/usr/bin/env python3
"""How fast `sfxprobe FILE /T` tests a self-extracting file: on the host
against `7z t` on the same files, and under DOSBox in cycles per byte.

    python3 bench/bench_probe_test.py [--runs 7] [--dos-kb 256] [--cycles 5000] [--tree TREE]
                                      [--no-host] [--no-dos] [--out bench/results/probe_test]

TREE is another work tree built with `make host dos` whose programs are
measured instead of this tree's (the files are made by its LHARC.EXE too),
for instance the tree before the decoder's CRC went two bytes a step:

    git worktree add /tmp/base 827d3da && make -C /tmp/base host dos
    python3 bench/bench_probe_test.py --tree /tmp/base --out bench/results/probe_test_before

Needs `make host dos`. The files are made by this tree's host LHARC.EXE
(command A, then S: the archive behind the stub, as SFXWRAP makes them):

- BIG.EXE: one member of the DOSBox binary and 13 MB of generated 16-bit
  code (tests/support/textgen.py, x86_like), an archive of about 8 MB
  (-lh7-);
- TEXT.EXE: one member of 4 MB of generated text (-lh7-);
- REAL.EXE: the real DOS programs of bench/real_programs.py, one member
  each (-lh5- to -lh7-, by size), 300 KB of them;
- SMALL.EXE: one member of 4 KB (the start-up, taken off on DOS).

Host: the release build's sfxprobe and `7z t`, each the best of `--runs`
runs (warm cache), and the ratio 7z / ours (above 1: ours is faster).
Both verdicts are checked (every member sound, 7z "Everything is Ok").
DOS: DOSBox core=normal at cycles=fixed N; TIMER.COM (bench/helpers/
timer.asm) counts BIOS ticks around `SFXPROBE.COM FILE /T` on a member of
`--dos-kb` KB of the same data and on SMALL.EXE, and

    cycles/byte = (ticks_large - ticks_small) * 54.925 ms * N / (bytes_large - bytes_small)

with bytes the members' original sizes; the report of each run is checked.
Not a test: it prints figures (and writes them to OUT.txt and OUT.json).
"""
import argparse
import json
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
import real_programs  # noqa: E402
from dosbox_fixed import MS_PER_TICK, run_batch  # noqa: E402
from tests.support.textgen import text_bytes, x86_like  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

HOST_BIN = ROOT / "build" / "bin"  # or --tree's
DOS_BIN = ROOT / "build" / "dos"
SMALL = 4096
SOUND = "members are sound."


def big_data():
    return Path(shutil.which("dosbox")).read_bytes() + x86_like(26, 13 * 1024 * 1024)


def sfx(work, name, members):
    """The self-extracting file of `members` ({file name: bytes}), by the
    host LHARC.EXE, saved as `name`."""
    folder = Path(tempfile.mkdtemp(dir=work))
    for file_name, data in members.items():
        (folder / file_name).write_bytes(data)
    lharc = str(HOST_BIN / "LHARC.EXE")
    stem = name.split(".")[0]
    subprocess.run([lharc, "A", stem, *members], cwd=folder, check=True, capture_output=True)
    subprocess.run([lharc, "S", stem], cwd=folder, check=True, capture_output=True)
    # A result small enough for a COM is made as one.
    made = next(folder / f"{stem}.{ext}" for ext in ("EXE", "COM")
                if (folder / f"{stem}.{ext}").exists())
    target = Path(work) / name
    made.rename(target)
    shutil.rmtree(folder)
    return target


def best_of(runs, command, cwd, verdict):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(command, cwd=cwd, capture_output=True, timeout=600)
        elapsed = time.perf_counter() - start
        if verdict not in proc.stdout.decode("latin-1"):
            sys.exit(f"{command} did not pass the file: {proc.stdout.decode('latin-1')}")
        best = elapsed if best is None else min(best, elapsed)
    return best


def host_figures(files, runs, work, out):
    sfxprobe = str(HOST_BIN / "sfxprobe")
    if shutil.which("7z") is None:
        sys.exit("7z is missing: tools/ensure-deps.sh installs p7zip-full")
    out.append(f"host: sfxprobe FILE /T (build/bin) against 7z t FILE; best of {runs} runs,"
               " warm cache")
    out.append("| file | file bytes | members' bytes | sfxprobe /T s | 7z t s | 7z / ours |"
               " ours MB/s |")
    out.append("|---|---:|---:|---:|---:|---:|---:|")
    rows = {}
    for name, (path, original) in files.items():
        ours = best_of(runs, [sfxprobe, path.name, "/T"], work, SOUND)
        theirs = best_of(runs, ["7z", "t", path.name], work, "Everything is Ok")
        rows[name] = {"bytes": path.stat().st_size, "original": original, "ours_s": ours,
                      "7z_s": theirs, "ratio": theirs / ours}
        out.append(f"| {name} | {path.stat().st_size:,} | {original:,} | {ours:.4f} |"
                   f" {theirs:.4f} | {theirs / ours:.2f} | {original / ours / 1e6:.1f} |")
    return rows


def dos_figures(files, cycles, work, out):
    probe = DOS_BIN / "SFXPROBE.COM"
    if not probe.exists():
        sys.exit(f"{probe} is missing: make dos")
    c = Path(tempfile.mkdtemp(dir=work)) / "c"
    c.mkdir()
    (c / "TIMER.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "timer.asm"))
    (c / "SFXPROBE.COM").write_bytes(probe.read_bytes())
    lines = ["@echo off"]
    for i, (name, (path, _)) in enumerate(files.items()):
        folder = c / f"R{i}"
        folder.mkdir()
        shutil.copy(path, folder / "X.EXE")
        lines += [f"cd \\R{i}", "C:\\TIMER.COM C:\\SFXPROBE.COM X.EXE /T",
                  "C:\\SFXPROBE.COM X.EXE /T >R.TXT", "cd \\"]
    lines.append("exit")
    run_batch(c, lines, cycles, timeout=3600)
    ticks = {}
    for i, name in enumerate(files):
        report = (c / f"R{i}" / "R.TXT").read_bytes().decode("latin-1")
        if SOUND not in report:
            sys.exit(f"SFXPROBE.COM under DOS did not pass {name}: {report!r}")
        ticks[name] = struct.unpack("<I", (c / f"R{i}" / "TIME.BIN").read_bytes())[0]
    small_ticks, small_bytes = ticks["SMALL.EXE"], files["SMALL.EXE"][1]
    out.append(f"DOS: SFXPROBE.COM FILE /T, DOSBox core=normal cycles=fixed {cycles}"
               f" (one tick: {MS_PER_TICK * cycles:,.0f} cycles); SMALL.EXE"
               f" ({small_bytes:,} bytes, {small_ticks} ticks) taken off")
    out.append("| file | members' bytes | ticks | cycles per byte |")
    out.append("|---|---:|---:|---:|")
    rows = {}
    for name, (_, original) in files.items():
        if name == "SMALL.EXE":
            continue
        per_byte = ((ticks[name] - small_ticks) * MS_PER_TICK * cycles
                    / (original - small_bytes))
        rows[name] = {"original": original, "ticks": ticks[name], "cycles_per_byte": per_byte}
        out.append(f"| {name} | {original:,} | {ticks[name]} | {per_byte:.1f} |")
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dos-kb", type=int, default=256)
    parser.add_argument("--cycles", type=int, default=5000)
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--no-dos", action="store_true")
    parser.add_argument("--out", type=Path, help="writes OUT.txt and OUT.json")
    parser.add_argument("--tree", type=Path, help="the built work tree to measure")
    args = parser.parse_args()
    global HOST_BIN, DOS_BIN
    if args.tree:
        HOST_BIN, DOS_BIN = args.tree / "build" / "bin", args.tree / "build" / "dos"
    if not (HOST_BIN / "LHARC.EXE").exists():
        sys.exit("build/bin/LHARC.EXE is missing: make host")
    work = Path(tempfile.mkdtemp(prefix="sfx-probe-test-"))
    out, figures = [], {}
    try:
        big = big_data()
        text = text_bytes(27, 4 * 1024 * 1024)
        real = {name: data for name, data in real_programs.programs().items()}
        small = {"SMALL.BIN": big[:SMALL]}
        if not args.no_host:
            files = {"BIG.EXE": (sfx(work, "BIG.EXE", {"BIG.BIN": big}), len(big)),
                     "TEXT.EXE": (sfx(work, "TEXT.EXE", {"TEXT.TXT": text}), len(text)),
                     "REAL.EXE": (sfx(work, "REAL.EXE", real),
                                  sum(len(d) for d in real.values()))}
            figures["host"] = host_figures(files, args.runs, work, out)
            out.append("")
        if not args.no_dos:
            part = args.dos_kb * 1024
            files = {"CODE.EXE": (sfx(work, "CODE.EXE", {"CODE.BIN": big[:part]}), part),
                     "TEXT.EXE": (sfx(work, "TEXT.EXE", {"TEXT.TXT": text[:part]}), part),
                     "REAL.EXE": (sfx(work, "REAL.EXE", real),
                                  sum(len(d) for d in real.values())),
                     "SMALL.EXE": (sfx(work, "SMALL.EXE", small), SMALL)}
            figures["dos"] = dos_figures(files, args.cycles, work, out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    text_out = "\n".join(out) + "\n"
    print(text_out, end="")
    if args.out:
        args.out.with_suffix(".txt").write_text(text_out)
        args.out.with_suffix(".json").write_text(json.dumps(figures, indent=1) + "\n")


if __name__ == "__main__":
    main()
