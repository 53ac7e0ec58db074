#!/usr/bin/env python3
"""How many INT 21h calls SFXPROBE.COM makes per file of a DOSBox scan.

    python3 bench/bench_dos_calls.py [--plain 50] [--sfx 100] [--out bench/results/dos_calls]
                                     [--revision REV]

Makes a corpus as bench_checker.py does (plain programs, self-extracting
files of a stub and 2 to 20 stored members, some with the launcher batch)
and, in one DOSBox session, runs `SFXPROBE *.CE` under COUNT21.COM (the
INT 21h counter of tests/dos/helpers) over: an empty folder (what a scan
costs before its first file), the whole corpus with the report going to
CON (a device, written as it comes) and again redirected to a file
(written through the console's buffer), the plain programs alone,
and the self-extracting files grouped by the number of member passes the
walk makes. A folder's calls less the empty folder's, over its files, are
its calls per file (to a file: less the empty folder's to a file); a
least-squares line over the groups gives the calls
per member pass. COUNT21's own start call is left out of every figure.

Needs the DOS build (make dos): SFXPROBE.COM in build/dos (or SFX_DOS_BIN)
and COUNT21.COM in build/dos-test (or SFX_DOS_TEST_BIN); with --revision,
SFXPROBE.COM is built from that commit in build/bench-HASH/dos-obj. Writes OUT.json. Not a test: it prints figures.
"""
import argparse
import json
import random
import sys
import time
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
from bench_checker import (build_sfxprobe, fit, log_uniform, plain, revision,  # noqa: E402
                           self_extracting, sources)
from tests.support.dosbox import (PROGRAM_DRIVE, Step, dos_helper, dos_program,  # noqa: E402
                                   run_dos)

FUNCTIONS = {
    0x09: "print string", 0x19: "current drive", 0x1A: "set DTA", 0x25: "set vector",
    0x2F: "get DTA", 0x30: "version", 0x33: "Ctrl-C state", 0x35: "get vector",
    0x3C: "create", 0x3D: "open", 0x3E: "close", 0x3F: "read", 0x40: "write",
    0x42: "seek", 0x43: "attributes", 0x44: "IOCTL", 0x47: "current folder",
    0x4A: "resize block", 0x4B: "start program", 0x4C: "exit", 0x4E: "find first",
    0x4F: "find next", 0x62: "PSP",
}
START_CALL = 0x4B  # COUNT21's own


def make_corpus(plain_files, sfx_files, seed=1989):
    """name -> (bytes, member passes, carries the batch)."""
    rng = random.Random(seed)
    kinds = [False] * plain_files + [True] * sfx_files
    rng.shuffle(kinds)
    corpus = {}
    for i, is_sfx in enumerate(kinds):
        size = log_uniform(rng, 1000, 300_000)
        name = "P%07d.%s" % (i, "COM" if rng.random() < 0.5 else "EXE")
        if is_sfx:
            with_batch = rng.random() < 0.25
            data, passes = self_extracting(rng, size, with_batch)
            corpus[name] = (data, passes, with_batch)
        else:
            corpus[name] = (plain(rng, size), 0, False)
    return corpus


def parse_report(text):
    """COUNT21's report as Counter {AH: calls}, without its start call."""
    counts = Counter()
    lines = text.decode("ascii").splitlines()
    if not lines or lines[-1] != "EXIT 0":
        raise RuntimeError("SFXPROBE did not end with 0 under COUNT21:\n" + "\n".join(lines))
    for line in lines:
        if line.startswith("AH "):
            _, ah, calls = line.split()
            counts[int(ah, 16)] = int(calls)
    total = int(lines[0].split()[1])
    if total != sum(counts.values()):
        raise RuntimeError("COUNT21's total is not the sum of its functions")
    counts[START_CALL] -= 1
    return +counts


def per_file(counts, empty, files):
    return {ah: (counts[ah] - empty[ah]) / files for ah in set(counts) | set(empty)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plain", type=int, default=50)
    parser.add_argument("--sfx", type=int, default=100)
    parser.add_argument("--out", default=str(ROOT / "bench" / "results" / "dos_calls"),
                        help="writes OUT.json")
    parser.add_argument("--revision", help="build SFXPROBE.COM from this commit (e.g. the one "
                        "before a change) instead of taking the DOS build's")
    args = parser.parse_args()
    if args.revision is None:
        probe = dos_program("SFXPROBE.COM")
        built_from = revision()
    else:
        source, build_dir = sources(args.revision)
        toolchain = "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/dos-toolchain.cmake" % source
        probe = (build_sfxprobe(source, build_dir.with_name("dos-obj"), toolchain)
                 / "SFXPROBE.COM").read_bytes()
        built_from = revision(args.revision)
    programs = {"SFXPROBE.COM": probe, "COUNT21.COM": dos_helper("COUNT21.COM")}
    corpus = make_corpus(args.plain, args.sfx)

    groups = {}  # folder -> names
    groups["ALL"] = sorted(corpus)
    groups["PLAIN"] = [n for n, (_, passes, _) in corpus.items() if passes == 0]
    for passes in sorted({p for _, p, _ in corpus.values() if p}):
        groups["PASS%02d" % passes] = [n for n, (_, p, _) in corpus.items() if p == passes]
    files = {"EMPTY/": b""}
    for folder, names in groups.items():
        files.update({"%s/%s" % (folder, n): corpus[n][0] for n in names})

    def counted(folder, report):
        return Step(r"%s\COUNT21.COM C:\%s %s\SFXPROBE.COM *.CE"
                    % (PROGRAM_DRIVE, report, PROGRAM_DRIVE), cwd=folder, screen=False)

    def to_a_file(step):
        step.stdout = True
        return step

    steps = {"EMPTY": counted("EMPTY", "EMPTY.TXT")}
    steps.update({folder: counted(folder, folder + ".TXT") for folder in groups})
    steps["EMPTY to a file"] = to_a_file(counted("EMPTY", "EMPTYF.TXT"))
    steps["ALL to a file"] = to_a_file(counted("ALL", "ALLF.TXT"))
    reports = {name: step.command.split()[1][3:] for name, step in steps.items()}
    start = time.perf_counter()
    results, after = run_dos(files, steps.values(), programs=programs, timeout=600)
    spent = time.perf_counter() - start
    by_step = dict(zip(steps, results))

    flagged = sum(1 for _, _, batch in corpus.values() if batch)
    warnings = by_step["ALL to a file"].stdout.count(b"\r\nWarning!  VEDERAZO.BAT found")
    if warnings != flagged:
        sys.exit(f"SFXPROBE flagged {warnings} files, the corpus has {flagged}")

    counts = {name: parse_report(after[reports[name]]) for name in steps}
    empty = counts["EMPTY"]
    n = len(corpus)
    to_con = per_file(counts["ALL"], empty, n)
    redirected = per_file(counts["ALL to a file"], counts["EMPTY to a file"], n)
    plain_cost = sum(per_file(counts["PLAIN"], empty, len(groups["PLAIN"])).values())
    points = []
    for folder, names in groups.items():
        if folder.startswith("PASS"):
            cost = sum(per_file(counts[folder], empty, len(names)).values())
            points += [(int(folder[4:]), cost)] * len(names)
    base, per_pass = fit(points)
    sfx_cost = sum(c for _, c in points) / len(points)

    print(f"corpus: {n} files ({len(groups['PLAIN'])} plain, {len(points)} self-extracting, "
          f"{flagged} with the batch), {sum(p for _, p, _ in corpus.values())} member passes; "
          f"SFXPROBE.COM of {built_from}; DOSBox ran {len(steps)} scans in {spent:.0f} s\n")
    print(f"INT 21h calls of a scan of an empty folder: {sum(empty.values())} with the output "
          f"to CON, {sum(counts['EMPTY to a file'].values())} to a file\n")
    print(f"INT 21h calls per file over {n} files, by function\n")
    print("| AH | function | output to CON | output to a file |")
    print("|---|---|---:|---:|")
    print(f"| | **all** | **{sum(to_con.values()):.2f}** | **{sum(redirected.values()):.2f}** |")
    for ah in sorted(set(to_con) | set(redirected), key=lambda a: -abs(redirected.get(a, 0))):
        if abs(to_con.get(ah, 0)) < 0.005 and abs(redirected.get(ah, 0)) < 0.005:
            continue
        print(f"| {ah:02X}h | {FUNCTIONS.get(ah, '')} | {to_con.get(ah, 0):.2f} | "
              f"{redirected.get(ah, 0):.2f} |")
    print(f"\nper plain program: {plain_cost:.2f}; per self-extracting file: {sfx_cost:.2f} "
          f"= {base:.2f} + {per_pass:.2f} per member pass (output to CON)")

    results = {
        "revision": built_from,
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "files": n, "plain": len(groups["PLAIN"]), "self_extracting": len(points),
        "empty_folder_calls": {"%02X" % a: c for a, c in sorted(empty.items())},
        "empty_folder_calls_to_file": {"%02X" % a: c
                                       for a, c in sorted(counts["EMPTY to a file"].items())},
        "per_file_to_con": {"%02X" % a: c for a, c in sorted(to_con.items())},
        "per_file_to_file": {"%02X" % a: c for a, c in sorted(redirected.items())},
        "per_plain_program": plain_cost,
        "per_self_extracting_file": sfx_cost,
        "per_member_pass_fit": [base, per_pass],
    }
    out = Path(args.out).with_suffix(".json")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(results, indent=1) + "\n")
    print(f"\nwrote {out}")


if __name__ == "__main__":
    main()
