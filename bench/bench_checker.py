#!/usr/bin/env python3
"""How fast SFXPROBE scans a folder of old software, against a loop of
`lhasa l` over the same files and two floor programs:

  walking floor  (walking_floor.c) lists the folder in name order, stats
                 each entry, opens it, reads its first 4 KB in one call,
                 follows the member chain with one positioned read per
                 header outside that block, closes it;
  read floor     (floor.cpp) opens each file, reads its first 1,400 bytes,
                 closes it.

    python3 bench/bench_checker.py [--files 10000] [--sizes 1000,2000,5000,10000,20000]
                                   [--out bench/results/scan_time] [--revision REV]
                                   [--before BEFORE.json] [--keep]

Makes one corpus in a temporary folder (plain programs and self-extracting
files of a stub and 2 to 20 stored members, some with the launcher batch,
sizes log-uniform from 1 KB to 300 KB) and, for each size, a folder that
holds its first N files as hard links. Builds a release sfxprobe into
build/bench (or, with --revision, from that commit in build/bench-HASH)
and the two floors, times each tool on each folder (best of
five for the fast ones, one run of the lhasa loop, warm cache), then on
the --files folder counts system calls with strace: per file for each tool
by call, and per member pass for sfxprobe and the walking floor.

Writes OUT.json (every figure) and OUT.png (scan time against the number of
files, drawn by bench/plot_scan_time.py with matplotlib). Not a test: it
prints figures, ratios and the goals they meet or miss.
"""
import argparse
import json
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


def plain(rng, size, fill=None):
    """Random bytes; with `fill` (length -> bytes), random only in the first
    4 KB, which is all that a scan reads of a plain program."""
    if fill is None:
        data = bytearray(rng.randbytes(size))
    else:
        data = bytearray(rng.randbytes(min(size, 4096)) + fill(max(size - 4096, 0)))
    for pos in (1292, 1324):  # never a header by chance
        if pos < size:
            data[pos] = 0
    return bytes(data)


def self_extracting(rng, size, with_batch, fill=None):
    """Returns the bytes and the number of passes the walk makes over them.
    The members' data are random, or fill(length) when `fill` is given."""
    fill = fill or rng.randbytes
    count = rng.randint(2, 20)
    names = [b"FILE%04d.%s" % (i, rng.choice([b"EXE", b"DOC", b"DAT", b"TXT"]))
             for i in range(count)]
    batch_at = rng.randrange(count) if with_batch else None
    if batch_at is not None:
        names[batch_at] = BATCH
    budget = max(size - 1322, count * 40)
    cuts = sorted(rng.randrange(budget) for _ in range(count - 1))
    lengths = [b - a for a, b in zip([0, *cuts], [*cuts, budget])]
    members = [member(n, fill(max(length - 40, 0)), crc=0)
               for n, length in zip(names, lengths)]
    archive = b"".join(members) + END_MARK
    stub = stub_bytes(BATCH)
    if rng.random() < 0.5:
        data = stub + archive
    else:
        data = exe_header(len(stub) + len(archive), min_alloc=0x0100) + stub + archive
    passes = batch_at + 1 if batch_at is not None else count + 1
    return data, passes


def make_corpus(folder, files, seed=1989, place=None, fill=None, largest=300_000,
                write=Path.write_bytes):
    """Returns name -> member passes (0 for a plain program) and the set of
    names that carry the batch. The first N files are the same for any
    `files` of at least N.

    place(i, name): the file's name under `folder` (by default `name`);
    fill: what stands where nothing is read (see plain); largest: the
    largest size; write(path, data): how a file is written."""
    rng = random.Random(seed)
    passes = {}
    flagged = set()
    for i in range(files):
        size = log_uniform(rng, 1000, largest)
        extension = "COM" if rng.random() < 0.5 else "EXE"
        name = "P%07d.%s" % (i, extension)
        if place is not None:
            name = place(i, name)
        if rng.random() < PLAIN_SHARE:
            data = plain(rng, size, fill)
            passes[name] = 0
        else:
            with_batch = rng.random() < BATCH_SHARE
            data, passes[name] = self_extracting(rng, size, with_batch, fill)
            if with_batch:
                flagged.add(name)
        write(folder / name, data)
    return passes, flagged


def sources(commit):
    """The source tree to build sfxprobe from, and the folder to build it
    in: this work tree and build/bench, or the commit unpacked (git archive)
    into build/bench-HASH/src and built in build/bench-HASH/obj."""
    if commit is None:
        return ROOT, ROOT / "build" / "bench"
    top = ROOT / "build" / ("bench-" + revision(commit))
    tree = top / "src"
    if not tree.exists():
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", "--format=tar", commit],
                                 check=True, capture_output=True).stdout
        tree.mkdir(parents=True)
        subprocess.run(["tar", "-x", "-C", str(tree)], input=archive, check=True)
    return tree, top / "obj"


def build_sfxprobe(source, build_dir, *configure):
    """Builds the target sfxprobe of `source` in `build_dir`; returns its
    program folder."""
    subprocess.run(["cmake", "-S", str(source), "-B", str(build_dir),
                    "-DSFX_BIN_DIR=" + str(build_dir / "bin"), *configure], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "sfxprobe", "-j"],
                   check=True, stdout=subprocess.DEVNULL)
    return build_dir / "bin"


def build(work, commit):
    source, build_dir = sources(commit)
    sfxprobe = build_sfxprobe(source, build_dir, "-DCMAKE_BUILD_TYPE=Release") / "sfxprobe"
    floor = work / "floor"
    subprocess.run(["g++", "-O2", "-o", str(floor), str(ROOT / "bench" / "floor.cpp")],
                   check=True)
    walking = work / "walking_floor"
    subprocess.run(["gcc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", str(walking),
                    str(ROOT / "bench" / "walking_floor.c")], check=True)
    return sfxprobe, walking, floor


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


def syscall_counts(command, cwd, work):
    """System call -> calls of `command` and its children (strace -c -f),
    with "total"."""
    summary = work / "strace-summary"
    # Output to a file, as in the timed runs: on a device every write is a call.
    with open(work / "strace-out", "wb") as out:
        subprocess.run(["strace", "-c", "-f", "-o", str(summary), *command], cwd=cwd,
                       stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                       check=True)
    counts = {}
    for line in summary.read_text().splitlines():
        fields = line.split()
        # % time, seconds, usecs/call, calls, [errors], name
        if len(fields) >= 5 and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    if "total" not in counts:
        raise RuntimeError("no total in strace's summary")
    return counts


HANDLE_CALLS = ("read", "pread64", "lseek", "close", "fstat")


def calls_per_examined_file(command, cwd, work):
    """For each corpus file: the calls on its handle, from its open to its close."""
    trace = work / "strace-trace"
    with open(work / "strace-out", "wb") as out:
        subprocess.run(["strace", "-o", str(trace), "-e",
                        "trace=openat," + ",".join(HANDLE_CALLS), *command],
                       cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True)
    per_file = {}
    open_fds = {}
    calls = re.compile(r'(%s)\((\d+)' % "|".join(HANDLE_CALLS))
    for line in trace.read_text().splitlines():
        m = re.match(r'openat\([^,]+, "(?:.*/)?(P\d{7}\.(?:COM|EXE))", [^)]*\) = (\d+)', line)
        if m:
            open_fds[m.group(2)] = m.group(1)
            per_file.setdefault(m.group(1), 1)
            continue
        m = calls.match(line)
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


def mean(values):
    values = list(values)
    return sum(values) / len(values)


def subset(corpus, names, n, work):
    """A folder holding the first n corpus files as hard links."""
    folder = work / ("files-%d" % n)
    folder.mkdir()
    for name in names[:n]:
        os.link(corpus / name, folder / name)
    return folder


def plotting_python():
    """An interpreter that imports matplotlib: this one, else Debian's."""
    for python in (sys.executable, "/usr/bin/python3"):
        if Path(python).exists() and subprocess.run(
                [python, "-c", "import matplotlib"], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def revision(commit=None):
    """The commit that sfxprobe was built from, as git names it briefly;
    "-dirty" when the work tree's sources differ from it (the results that
    the benchmarks write do not count)."""
    def git(*words):
        return subprocess.run(["git", "-C", str(ROOT), *words], capture_output=True,
                              text=True).stdout.strip()
    name = git("rev-parse", "--short", commit or "HEAD") or "unknown"
    if commit is None and git("status", "--porcelain", "--untracked-files=no", "--", ".",
                              ":(exclude)bench/results"):
        name += "-dirty"
    return name


def check_work(tool, output, names, passes, flagged):
    """Ends the run when a tool did less than the scan asks: sfxprobe must
    flag exactly the files with the batch, the floors must see every file
    (and the walking floor every archive)."""
    if tool == "sfxprobe":
        warnings = output.count(b"\r\nWarning!  VEDERAZO.BAT found")
        expected = sum(1 for name in names if name in flagged)
        if warnings != expected:
            sys.exit(f"sfxprobe flagged {warnings} of {len(names)} files, "
                     f"the corpus has {expected}")
    elif tool in ("walking floor", "read floor"):
        m = re.match(rb"(\d+) files(?:, (\d+) archives)?", output)
        archives = sum(1 for name in names if passes[name])
        if (m is None or int(m.group(1)) != len(names)
                or (tool == "walking floor" and int(m.group(2)) != archives)):
            sys.exit(f"the {tool} saw {output!r} of {len(names)} files, {archives} archives")


TOOLS = ("sfxprobe", "walking floor", "read floor", "lhasa l loop")
# (what, the figure, the goal, True when the figure must stay at most the goal)
GOALS = (
    ("time, sfxprobe / walking floor", "probe_over_walk", 1.25, True),
    ("time, lhasa l loop / sfxprobe", "lhasa_over_probe", 50.0, False),
    ("system calls per file, sfxprobe / walking floor", "calls_probe_over_walk", 1.3, True),
)


def write_results(out, results, python, before=None):
    """OUT.json with the figures and OUT.png, the plot plot_scan_time.py draws of
    them (beside an earlier run's figures when `before` names them)."""
    data = out.with_suffix(".json")
    data.write_text(json.dumps(results, indent=1) + "\n")
    subprocess.run([python, str(ROOT / "bench" / "plot_scan_time.py"), str(data),
                    str(out.with_suffix(".png")), *([before] if before else [])], check=True)
    print(f"\nwrote {data} and {out.with_suffix('.png')}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=10_000,
                        help="the corpus size of the table and the system call counts")
    parser.add_argument("--sizes", default="1000,2000,5000,10000,20000",
                        help="corpus sizes of the plot, comma-separated")
    parser.add_argument("--out", default=str(ROOT / "bench" / "results" / "scan_time"),
                        help="writes OUT.json and OUT.png")
    parser.add_argument("--revision", help="build sfxprobe from this commit (e.g. the one "
                        "before a change) instead of the work tree")
    parser.add_argument("--before", help="an earlier run's OUT.json, whose sfxprobe the plot "
                        "shows beside this one's")
    parser.add_argument("--keep", action="store_true", help="keep the corpus folder")
    args = parser.parse_args()
    for tool in ("lhasa", "strace", "cmake", "g++", "gcc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")
    python = plotting_python()
    if python is None:
        sys.exit("matplotlib is needed for the plot: apt-get install python3-matplotlib")
    sizes = sorted({int(s) for s in args.sizes.split(",")} | {args.files})
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)

    work = Path(tempfile.mkdtemp(prefix="sfx-bench-"))
    corpus = work / "corpus"
    corpus.mkdir()
    try:
        sfxprobe, walking, floor = build(work, args.revision)
        built_from = revision(args.revision)
        start = time.perf_counter()
        passes, flagged = make_corpus(corpus, sizes[-1])
        names = sorted(passes)
        total_bytes = sum(p.stat().st_size for p in corpus.iterdir())
        sfx_files = sum(1 for v in passes.values() if v)
        print(f"corpus: {len(names)} files, {total_bytes / 1e6:.0f} MB, {sfx_files} "
              f"self-extracting ({len(flagged)} with the batch), {sum(passes.values())} member "
              f"passes; made in {time.perf_counter() - start:.1f} s; sfxprobe of {built_from}")

        commands = {
            "sfxprobe": [str(sfxprobe), "*.CE"],
            "walking floor": [str(walking), "."],
            "read floor": [str(floor), "."],
            # lhasa fails on a plain program; the loop's status is not the figure
            "lhasa l loop": ["sh", "-c", 'for f in *; do lhasa l "$f"; done; true'],
        }
        seconds = {tool: [] for tool in TOOLS}
        folders = {}
        for n in sizes:
            folders[n] = folder = subset(corpus, names, n, work)
            report = work / "report.txt"
            for tool in TOOLS:
                runs = 1 if tool == "lhasa l loop" else 5
                seconds[tool].append(timed(commands[tool], folder, runs, report))
                check_work(tool, report.read_bytes(), names[:n], passes, flagged)

        print("\nScan time in seconds (ms per file), best of five; the lhasa loop once\n")
        print("| files | " + " | ".join(TOOLS) + " |")
        print("|---:|" + "---:|" * len(TOOLS))
        for i, n in enumerate(sizes):
            cells = [f"{seconds[t][i]:.3f} ({1000 * seconds[t][i] / n:.3f})" for t in TOOLS]
            print(f"| {n:,} | " + " | ".join(cells) + " |")

        n = args.files
        at = sizes.index(n)
        folder = folders[n]
        counts = {tool: syscall_counts(commands[tool], folder, work) for tool in TOOLS}
        handle = {tool: calls_per_examined_file(commands[tool], folder, work)
                  for tool in ("sfxprobe", "walking floor")}
        per_file = {tool: counts[tool]["total"] / n for tool in TOOLS}

        print(f"\nSystem calls per file over {n:,} files (strace -c -f), by call\n")
        shown = sorted({call for tool in ("sfxprobe", "walking floor", "read floor")
                        for call, c in counts[tool].items() if call != "total" and c >= n / 20},
                       key=lambda call: -counts["sfxprobe"].get(call, 0))
        print("| | " + " | ".join(TOOLS) + " |")
        print("|---|" + "---:|" * len(TOOLS))
        print("| **all** | " + " | ".join(f"**{per_file[t]:.2f}**" for t in TOOLS) + " |")
        for call in shown:
            print(f"| {call} | " + " | ".join(f"{counts[t].get(call, 0) / n:.2f}"
                                             for t in TOOLS) + " |")

        plain = {t: mean(c for name, c in handle[t].items() if not passes[name]) for t in handle}
        archive = {t: mean(c for name, c in handle[t].items() if passes[name]) for t in handle}
        base, per_pass = fit([(passes[name], c) for name, c in handle["sfxprobe"].items()
                              if passes[name]])
        print(f"\nCalls on a file's handle, open to close: plain program sfxprobe "
              f"{plain['sfxprobe']:.2f}, walking floor {plain['walking floor']:.2f}; "
              f"self-extracting sfxprobe {archive['sfxprobe']:.2f} "
              f"({base:.2f} + {per_pass:.2f} per member pass), walking floor "
              f"{archive['walking floor']:.2f} (it walks every member)")

        figures = {
            "probe_over_walk": seconds["sfxprobe"][at] / seconds["walking floor"][at],
            "probe_over_read_floor": seconds["sfxprobe"][at] / seconds["read floor"][at],
            "lhasa_over_probe": seconds["lhasa l loop"][at] / seconds["sfxprobe"][at],
            "calls_probe_over_walk": per_file["sfxprobe"] / per_file["walking floor"],
        }
        print(f"\nGoals over {n:,} files\n")
        print("| | figure | goal | |")
        print("|---|---:|---:|---|")
        for what, key, goal, at_most in GOALS:
            met = figures[key] <= goal if at_most else figures[key] >= goal
            print(f"| {what} | {figures[key]:.2f} | {'≤' if at_most else '≥'} {goal:g} | "
                  f"{'met' if met else 'missed'} |")
        print(f"| time, sfxprobe / read floor | {figures['probe_over_read_floor']:.2f} | | |")

        results = {
            "revision": built_from,
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "corpus": {"files": len(names), "bytes": total_bytes, "self_extracting": sfx_files,
                       "with_batch": len(flagged), "member_passes": sum(passes.values())},
            "sizes": sizes,
            "seconds": seconds,
            "table_files": n,
            "calls_per_file": per_file,
            "calls_by_name_per_file": {t: {c: v / n for c, v in counts[t].items()}
                                       for t in TOOLS},
            "handle_calls": {"plain": plain, "self_extracting": archive,
                             "sfxprobe_fit": [base, per_pass]},
            "ratios": figures,
        }
        write_results(out, results, python, args.before)
    finally:
        if args.keep:
            print("corpus kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
