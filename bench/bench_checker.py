#!/usr/bin/env python3
"""How fast SFXPROBE scans a folder of old software, against a loop of
`lhasa l` over the same files and a floor program that only opens each
file, reads its first 1,400 bytes and closes it.

    python3 bench/bench_checker.py [--files 10000] [--keep]

Makes a corpus in a temporary folder: plain programs and self-extracting
files (stub and 2 to 20 stored members, some with the launcher batch),
sizes log-uniform from 1 KB to 300 KB. Builds a release sfxprobe into
build/bench and the floor program, times each tool (best of three for the
two fast ones, warm cache), then counts system calls with strace: per file
for each tool, and per member pass for sfxprobe. Not a test: it prints
figures and ratios.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
from tests.support.lzh import BATCH, END_MARK, exe_header, member, stub_bytes  # noqa: E402

PLAIN_SHARE = 0.4
BATCH_SHARE = 0.25  # of the self-extracting files


def log_uniform(rng, low, high):
    return int(low * (high / low) ** rng.random())


def plain(rng, size):
    data = bytearray(rng.randbytes(size))
    for pos in (1292, 1324):  # never a header by chance
        if pos < size:
            data[pos] = 0
    return bytes(data)


def self_extracting(rng, size, with_batch):
    """Returns the bytes and the number of passes the walk makes over them."""
    count = rng.randint(2, 20)
    names = [b"FILE%04d.%s" % (i, rng.choice([b"EXE", b"DOC", b"DAT", b"TXT"]))
             for i in range(count)]
    batch_at = rng.randrange(count) if with_batch else None
    if batch_at is not None:
        names[batch_at] = BATCH
    budget = max(size - 1322, count * 40)
    cuts = sorted(rng.randrange(budget) for _ in range(count - 1))
    lengths = [b - a for a, b in zip([0, *cuts], [*cuts, budget])]
    members = [member(n, rng.randbytes(max(length - 40, 0)), crc=0)
               for n, length in zip(names, lengths)]
    archive = b"".join(members) + END_MARK
    stub = stub_bytes(BATCH)
    if rng.random() < 0.5:
        data = stub + archive
    else:
        data = exe_header(len(stub) + len(archive), min_alloc=0x0100) + stub + archive
    passes = batch_at + 1 if batch_at is not None else count + 1
    return data, passes


def make_corpus(folder, files, seed=1989):
    rng = random.Random(seed)
    passes = {}
    flagged = 0
    for i in range(files):
        size = log_uniform(rng, 1000, 300_000)
        extension = "COM" if rng.random() < 0.5 else "EXE"
        name = "P%07d.%s" % (i, extension)
        if rng.random() < PLAIN_SHARE:
            data = plain(rng, size)
            passes[name] = 0
        else:
            with_batch = rng.random() < BATCH_SHARE
            data, passes[name] = self_extracting(rng, size, with_batch)
            flagged += with_batch
        (folder / name).write_bytes(data)
    return passes, flagged


def build(work):
    build_dir = ROOT / "build" / "bench"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                    "-DSFX_BIN_DIR=" + str(build_dir / "bin")], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "sfxprobe", "-j"],
                   check=True, stdout=subprocess.DEVNULL)
    floor = work / "floor"
    subprocess.run(["g++", "-O2", "-o", str(floor), str(ROOT / "bench" / "floor.cpp")],
                   check=True)
    return build_dir / "bin" / "sfxprobe", floor


def timed(command, cwd, runs, stdout_file):
    best = None
    for _ in range(runs):
        with open(stdout_file, "wb") as out:
            start = time.perf_counter()
            subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, check=True, start_new_session=True)
            spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    return best


def syscall_total(command, cwd, work):
    """Total system calls of `command` and its children (strace -c -f)."""
    summary = work / "strace-summary"
    # Output to a file, as in the timed runs: on a device every write is a call.
    with open(work / "strace-out", "wb") as out:
        subprocess.run(["strace", "-c", "-f", "-o", str(summary), *command], cwd=cwd,
                       stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                       check=True)
    for line in summary.read_text().splitlines():
        fields = line.split()
        if fields and fields[-1] == "total":
            # % time, seconds, usecs/call, calls, [errors], total
            numbers = [f for f in fields[:-1] if f.replace(".", "").isdigit()]
            return int(numbers[3]) if len(numbers) >= 4 else int(numbers[-1])
    raise RuntimeError("no total in strace's summary")


def calls_per_examined_file(command, cwd, work):
    """For each corpus file: the calls on its handle, from its open to its close."""
    trace = work / "strace-trace"
    with open(work / "strace-out", "wb") as out:
        subprocess.run(["strace", "-o", str(trace), "-e", "trace=openat,read,lseek,close",
                        *command], cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True)
    per_file = {}
    open_fds = {}
    for line in trace.read_text().splitlines():
        m = re.match(r'openat\([^,]+, "(?:.*/)?(P\d{7}\.(?:COM|EXE))", [^)]*\) = (\d+)', line)
        if m:
            open_fds[m.group(2)] = m.group(1)
            per_file.setdefault(m.group(1), 1)
            continue
        m = re.match(r'(read|lseek|close)\((\d+)', line)
        if m and m.group(2) in open_fds:
            per_file[open_fds[m.group(2)]] += 1
            if m.group(1) == "close":
                del open_fds[m.group(2)]
    return per_file


def fit(points):
    """Least-squares line y = a + b x."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    sxy = sum((x - mx) * (y - my) for x, y in points)
    b = sxy / sxx
    return my - b * mx, b


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--keep", action="store_true", help="keep the corpus folder")
    args = parser.parse_args()
    for tool in ("lhasa", "strace", "cmake", "g++"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")

    work = Path(tempfile.mkdtemp(prefix="sfx-bench-"))
    corpus = work / "corpus"
    corpus.mkdir()
    try:
        sfxprobe, floor = build(work)
        start = time.perf_counter()
        passes, flagged = make_corpus(corpus, args.files)
        total_bytes = sum(p.stat().st_size for p in corpus.iterdir())
        sfx_files = sum(1 for v in passes.values() if v)
        print(f"corpus: {args.files} files, {total_bytes / 1e6:.0f} MB, {sfx_files} "
              f"self-extracting ({flagged} with the batch), {sum(passes.values())} member "
              f"passes; made in {time.perf_counter() - start:.1f} s")

        probe = [str(sfxprobe), "*.CE"]
        report = work / "report.txt"
        t_probe = timed(probe, corpus, 3, report)
        warnings = report.read_bytes().count(b"\r\nWarning!  VEDERAZO.BAT found")
        if warnings != flagged:
            sys.exit(f"sfxprobe flagged {warnings} files, the corpus has {flagged}")
        t_floor = timed([str(floor), "."], corpus, 3, work / "floor.txt")
        lhasa_loop = ["sh", "-c", 'for f in *; do lhasa l "$f"; done']
        t_lhasa = timed(lhasa_loop, corpus, 1, work / "lhasa.txt")

        n = args.files
        print(f"\n{'':14}{'seconds':>9}{'ms/file':>9}")
        for label, t in (("sfxprobe", t_probe), ("lhasa l loop", t_lhasa), ("floor", t_floor)):
            print(f"{label:14}{t:9.3f}{1000 * t / n:9.3f}")
        print(f"\nlhasa loop / sfxprobe: {t_lhasa / t_probe:8.1f} x")
        print(f"sfxprobe / floor:      {t_probe / t_floor:8.2f} x")

        c_probe = syscall_total(probe, corpus, work)
        c_floor = syscall_total([str(floor), "."], corpus, work)
        c_lhasa = syscall_total(lhasa_loop, corpus, work)
        print(f"\nsystem calls per file: sfxprobe {c_probe / n:.1f}, lhasa l loop "
              f"{c_lhasa / n:.1f}, floor {c_floor / n:.1f}")

        per_file = calls_per_examined_file(probe, corpus, work)
        points = [(passes[name], calls) for name, calls in per_file.items() if passes[name]]
        plain_calls = [calls for name, calls in per_file.items() if not passes[name]]
        base, per_pass = fit(points)
        print(f"calls on a file's handle, open to close: plain program "
              f"{sum(plain_calls) / len(plain_calls):.1f}; self-extracting "
              f"{base:.1f} + {per_pass:.2f} per member pass (fit over {len(points)} files)")
    finally:
        if args.keep:
            print("corpus kept in", corpus)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
