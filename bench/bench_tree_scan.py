#!/usr/bin/env python3
"""How fast SFXPROBE scans a tree with /S, and what /J adds, against the
recursive walking floor (walking_floor.c -r: lists each folder in name
order, stats each entry, opens each file, reads its first 4 KB, follows
the member chain with one positioned read per header outside that block,
closes it; then descends into the folders, never through a symbolic link).

    python3 bench/bench_tree_scan.py [--files 100000] [--folders 1000]
                                     [--steps 100,250,500,1000] [--runs 7]
                                     [--out bench/results/tree_scan] [--revision REV]
                                     [--sfxprobe PROGRAM] [--work DIR] [--no-strace]
                                     [--before BEFORE.json] [--keep]

Makes one tree in a temporary folder (under --work; /dev/shm is tmpfs):
--folders folders, numbered breadth first, ten to a folder (folder i's
parent is folder (i - 1) // 10, 0 being the top), each holding an equal
share of the files, made as bench_checker.py makes its corpus (plain
programs and self-extracting files of a stub and 2 to 20 stored members,
some with the launcher batch, 1 KB to 300 KB). What no scan reads stands
as holes: a plain program's bytes after its first 4 KB and the members'
data, so that 100,000 files take about 1 GB, not 5. For each step of
--steps, a tree of the first N folders (a whole tree: a folder's parent
comes before it) as hard links. Builds a release sfxprobe as
bench_checker.py does and the floor; on each tree times, in turn and
--runs times each (warm cache, output to a file), the floor,
`sfxprobe TREE/*.CE /S` and `sfxprobe TREE/*.CE /SJ`, and takes medians.
Then on the largest tree counts system calls per file (strace -c -f).

Checks each run's work: the floor saw every file and archive, /S found
every file and flagged exactly the ones with the batch, /SJ gave one
record per file, in the same order, with the same verdicts, and a summary.
Writes OUT.json (every figure and run) and OUT.png (plot_scan_time.py).
Not a test: it prints figures, ratios and the goals they meet or miss.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
from bench_checker import (build, make_corpus, plotting_python, revision,  # noqa: E402
                           syscall_counts, write_results)

FANOUT = 10
BLOCK = 4096
ZEROS = bytes(BLOCK)


def folder_path(i):
    """The path of folder i (1 and up) below the top, as DOS writes it."""
    parts = []
    while i:
        parts.append("D%04d" % i)
        i = (i - 1) // FANOUT
    return "\\".join(reversed(parts))


def write_sparse(path, data):
    """Writes `data` with its all-zero 4 KB blocks left as holes."""
    with open(path, "wb") as out:
        for at in range(0, len(data), BLOCK):
            piece = data[at:at + BLOCK]
            if piece == ZEROS[:len(piece)] and at + len(piece) < len(data):
                continue
            out.seek(at)
            out.write(piece)
        out.truncate(len(data))


def make_tree(top, files, folders, largest=300_000, sparse=True):
    """Fills `top` with `folders` folders and `files` files, their shares
    as even as they go (the earlier folders take one more). Returns
    (name -> member passes, the flagged names, folder number -> its file
    names), names as DOS paths below `top`. The same arguments give the
    same bytes."""
    share, more = divmod(files, folders)
    folder_of = []
    for i in range(1, folders + 1):
        folder_of += [i] * (share + (1 if i <= more else 0))
    for i in range(1, folders + 1):
        (top / folder_path(i).replace("\\", "/")).mkdir()
    contents = {i: [] for i in range(1, folders + 1)}

    def place(i, name):
        full = folder_path(folder_of[i]) + "\\" + name
        contents[folder_of[i]].append(full)
        return full.replace("\\", "/")

    passes, flagged = make_corpus(top, files, place=place, largest=largest,
                                  fill=bytes if sparse else None,
                                  write=write_sparse if sparse else Path.write_bytes)
    passes = {name.replace("/", "\\"): n for name, n in passes.items()}
    flagged = {name.replace("/", "\\") for name in flagged}
    return passes, flagged, contents


def scan_order(names, folders):
    """The names in the order of a depth-first scan: in each folder its
    COM files by name, then its folders by name; then the EXE files the
    same way (mode CE passes over the whole tree twice)."""
    children = {i: [] for i in range(folders + 1)}
    for i in range(1, folders + 1):
        children[(i - 1) // FANOUT].append(i)
    by_folder = {}
    for name in names:
        by_folder.setdefault(name.rsplit("\\", 1)[0], []).append(name)
    order = []
    for extension in (".COM", ".EXE"):
        def visit(i):
            if i:
                order.extend(sorted(n for n in by_folder.get(folder_path(i), ())
                                    if n.endswith(extension)))
            for child in sorted(children[i], key=folder_path):
                visit(child)
        visit(0)
    return order


def subtree(top, contents, folders, work):
    """A tree of the first `folders` folders, their files as hard links."""
    tree = work / ("tree-%d" % folders)
    for i in range(1, folders + 1):
        (tree / folder_path(i).replace("\\", "/")).mkdir(parents=True)
        for name in contents[i]:
            path = name.replace("\\", "/")
            os.link(top / path, tree / path)
    return tree


FOUND = re.compile(rb"  Found (.*?): ")


def found_names(text, prefix):
    """The names on the text report's "Found" lines, less `prefix`, with
    backslashes."""
    names = []
    for raw in FOUND.findall(text):
        name = raw.decode("latin-1").replace("/", "\\")
        names.append(name[len(prefix):] if name.startswith(prefix) else name)
    return names


def json_records(text, prefix):
    """The /J report's records (one per file) and its last object, the
    summary; each record's file less `prefix`, with backslashes."""
    objects = [json.loads(line) for line in text.decode("utf-8").splitlines() if line.strip()]
    if not objects:
        raise RuntimeError("no records")
    records, summary = objects[:-1], objects[-1]
    for record in records:
        name = record["file"].replace("/", "\\")
        record["file"] = name[len(prefix):] if name.startswith(prefix) else name
    return records, summary


def check_work(tool, output, expected, passes, flagged, prefix):
    """Ends the run when a tool did less than the scan asks."""
    if tool == "floor":
        m = re.match(rb"(\d+) files, (\d+) archives, \d+ headers, (\d+) folders", output)
        archives = sum(1 for name in expected if passes[name])
        if m is None or int(m.group(1)) != len(expected) or int(m.group(2)) != archives:
            sys.exit(f"the floor saw {output!r} of {len(expected)} files, {archives} archives")
        return
    wanted = sum(1 for name in expected if name in flagged)
    if tool == "/S":
        names = found_names(output, prefix)
        warnings = output.count(b"Warning!  VEDERAZO.BAT found")
        if names != expected or warnings != wanted:
            sys.exit(f"/S found {len(names)} of {len(expected)} files (in order: "
                     f"{names == expected}) and flagged {warnings} of {wanted}")
    else:
        records, _ = json_records(output, prefix)
        names = [r["file"] for r in records]
        marked = sum(1 for r in records if r.get("verdict") == "flagged")
        if names != expected or marked != wanted:
            sys.exit(f"/SJ gave {len(names)} records of {len(expected)} files (in order: "
                     f"{names == expected}) and flagged {marked} of {wanted}")


TOOLS = ("floor", "/S", "/SJ")
# (what, the figure, the goal)
GOALS = (
    ("time, /S / walking floor", "s_over_floor", 1.25),
    ("time, /SJ / /S", "sj_over_s", 1.1),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=1000)
    parser.add_argument("--steps", default="100,250,500,1000",
                        help="tree sizes of the plot in folders, comma-separated")
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each tool on each tree")
    parser.add_argument("--out", default=str(ROOT / "bench" / "results" / "tree_scan"),
                        help="writes OUT.json and OUT.png")
    parser.add_argument("--revision", help="build sfxprobe from this commit")
    parser.add_argument("--sfxprobe", help="time this sfxprobe program instead of building one")
    parser.add_argument("--work", help="the folder to make the trees in (default: $TMPDIR)")
    parser.add_argument("--no-strace", action="store_true", help="leave the call counts out")
    parser.add_argument("--before", help="an earlier run's OUT.json, whose /S the plot "
                        "shows beside this one's")
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    args = parser.parse_args()
    for tool in ("strace", "cmake", "g++", "gcc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")
    python = plotting_python()
    if python is None:
        sys.exit("matplotlib is needed for the plot: apt-get install python3-matplotlib")
    steps = sorted({int(s) for s in args.steps.split(",")} | {args.folders})
    if steps[0] < 1 or steps[-1] > args.folders:
        sys.exit("each step is between 1 and --folders")
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)

    work = Path(tempfile.mkdtemp(prefix="sfx-tree-", dir=args.work))
    top = work / "all"
    top.mkdir()
    try:
        sfxprobe, walking, _ = build(work, args.revision)
        built_from = revision(args.revision)
        if args.sfxprobe:
            sfxprobe, built_from = Path(args.sfxprobe).resolve(), args.sfxprobe
        start = time.perf_counter()
        passes, flagged, contents = make_tree(top, args.files, args.folders)
        made = time.perf_counter() - start
        sfx_files = sum(1 for v in passes.values() if v)
        print(f"tree: {len(passes):,} files in {args.folders:,} folders, {sfx_files:,} "
              f"self-extracting ({len(flagged):,} with the batch), {sum(passes.values()):,} "
              f"member passes; made in {made:.1f} s; sfxprobe of {built_from}; in {work}")

        trees = {n: (top if n == args.folders else subtree(top, contents, n, work))
                 for n in steps}
        files = {n: sum(len(contents[i]) for i in range(1, n + 1)) for n in steps}
        seconds = {tool: [] for tool in TOOLS}   # per step, every run
        report = work / "report.txt"
        for n in steps:
            tree = trees[n]
            prefix = tree.name + "\\"
            commands = {
                "floor": [str(walking), "-r", tree.name],
                "/S": [str(sfxprobe), tree.name + "/*.CE", "/S"],
                "/SJ": [str(sfxprobe), tree.name + "/*.CE", "/SJ"],
            }
            names = [name for i in range(1, n + 1) for name in contents[i]]
            expected = scan_order(names, n)
            runs = {tool: [] for tool in TOOLS}
            for _ in range(args.runs):
                for tool in TOOLS:  # in turn, so that the machine's moods fall on all three
                    with open(report, "wb") as output:
                        begin = time.perf_counter()
                        proc = subprocess.run(commands[tool], cwd=tree.parent, stdout=output,
                                              stderr=subprocess.DEVNULL,
                                              stdin=subprocess.DEVNULL, start_new_session=True)
                        runs[tool].append(time.perf_counter() - begin)
                    if proc.returncode != 0:
                        sys.exit(f"{tool} ended with {proc.returncode} on {tree}")
                    check_work(tool, report.read_bytes(), expected, passes, flagged, prefix)
            for tool in TOOLS:
                seconds[tool].append(runs[tool])
            print(f"  {files[n]:,} files: " + ", ".join(
                f"{tool} {statistics.median(runs[tool]):.3f} s" for tool in TOOLS), flush=True)

        median = {tool: [statistics.median(r) for r in seconds[tool]] for tool in TOOLS}
        print(f"\nScan time in seconds (ms per file), median of {args.runs} "
              f"(fastest, slowest), warm cache\n")
        print("| files | folders | walking floor -r | /S | /SJ | /S / floor | /SJ / /S |")
        print("|---:|---:|---:|---:|---:|---:|---:|")
        for k, n in enumerate(steps):
            cells = []
            for tool in TOOLS:
                m = median[tool][k]
                cells.append(f"{m:.3f} ({1000 * m / files[n]:.4f}; "
                             f"{min(seconds[tool][k]):.3f}, {max(seconds[tool][k]):.3f})")
            print(f"| {files[n]:,} | {n:,} | " + " | ".join(cells) +
                  f" | {median['/S'][k] / median['floor'][k]:.3f}"
                  f" | {median['/SJ'][k] / median['/S'][k]:.3f} |")

        # Each round runs the three one after the other: its own ratios
        # carry less of the machine's drift than the ratio of the medians.
        per_round = {
            key: [statistics.median(a / b for a, b in zip(seconds[top][k], seconds[bottom][k]))
                  for k in range(len(steps))]
            for key, top, bottom in (("s_over_floor", "/S", "floor"), ("sj_over_s", "/SJ", "/S"))}
        print("\nThe rounds' own ratios, median: /S / floor " +
              ", ".join(f"{r:.3f}" for r in per_round["s_over_floor"]) + "; /SJ / /S " +
              ", ".join(f"{r:.3f}" for r in per_round["sj_over_s"]))
        figures = {
            "s_over_floor": median["/S"][-1] / median["floor"][-1],
            "sj_over_s": median["/SJ"][-1] / median["/S"][-1],
        }
        results = {
            "mode": "tree",
            "revision": built_from,
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "tree": {"files": len(passes), "folders": args.folders, "fanout": FANOUT,
                     "self_extracting": sfx_files, "with_batch": len(flagged),
                     "member_passes": sum(passes.values()), "work": str(work.parent)},
            "steps": steps,
            "files": [files[n] for n in steps],
            "runs": args.runs,
            "seconds": seconds,
            "median": median,
            "ratios": figures,
            "ratios_per_round_median": per_round,
        }

        if not args.no_strace:
            tree = trees[steps[-1]]
            n = files[steps[-1]]
            commands = {
                "floor": [str(walking), "-r", tree.name],
                "/S": [str(sfxprobe), tree.name + "/*.CE", "/S"],
                "/SJ": [str(sfxprobe), tree.name + "/*.CE", "/SJ"],
            }
            counts = {tool: syscall_counts(commands[tool], tree.parent, work) for tool in TOOLS}
            per_file = {tool: {call: c / n for call, c in counts[tool].items()}
                        for tool in TOOLS}
            shown = sorted({call for tool in TOOLS for call, c in counts[tool].items()
                            if call != "total" and c >= n / 50},
                           key=lambda call: -counts["/S"].get(call, 0))
            print(f"\nSystem calls per file over {n:,} files (strace -c -f), by call\n")
            print("| | walking floor -r | /S | /SJ |")
            print("|---|---:|---:|---:|")
            print("| **all** | " + " | ".join(f"**{per_file[t]['total']:.2f}**"
                                             for t in TOOLS) + " |")
            for call in shown:
                print(f"| {call} | " + " | ".join(f"{per_file[t].get(call, 0):.2f}"
                                                 for t in TOOLS) + " |")
            results["calls_by_name_per_file"] = per_file

        print(f"\nGoals over {files[steps[-1]]:,} files in {steps[-1]:,} folders\n")
        print("| | figure | goal | |")
        print("|---|---:|---:|---|")
        for what, key, goal in GOALS:
            print(f"| {what} | {figures[key]:.3f} | ≤ {goal:g} | "
                  f"{'met' if figures[key] <= goal else 'missed'} |")

        write_results(out, results, python, args.before)
    finally:
        if args.keep:
            print("trees kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
