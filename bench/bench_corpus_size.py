#!/usr/bin/env python3
"""How large the archiver's archives of a fixed corpus of DOS-like programs
come out, against a reference total: the size a speed-up of the encoder may
cost is held to a limit over that reference.

    python3 bench/bench_corpus_size.py [--lharc PATH] [--also NAME=PATH ...]
                                       [--reference BYTES] [--limit PERCENT]

The corpus never moves with the code: ten generated programs of 8 KB and
more (bench/dos_corpus.py), the seven of bench_packing.py and three more
at the sizes of the built LHARC.EXE, SFXPROBE.COM and SFXWRAP.COM. Each is
packed alone by the host LHARC.EXE (command A, one member) and the archive
sizes are summed; the stub is left out, since it changes on its own.

The reference is the archiver as it was before its DOS speed work (commit
80d3ea9), built apart:

    git worktree add /tmp/orig 80d3ea9 && make -C /tmp/orig host
    python3 bench/bench_corpus_size.py --lharc /tmp/orig/build/bin/LHARC.EXE

gives REFERENCE below; --also NAME=/tmp/orig/build/bin/LHARC.EXE shows it
beside this tree's. Not a test: it prints figures.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
import dos_corpus  # noqa: E402

# Total archive bytes of the corpus by the archiver of commit 80d3ea9.
REFERENCE = 284_361
LIMIT_PERCENT = 0.5


def corpus():
    extra = [(f"LIKE{size // 1000:03d}.COM", dos_corpus.program(300 + i, size))
             for i, size in enumerate((13_500, 20_576, 24_728))]
    return dos_corpus.programs() + extra


def archive_size(lharc, work, name, data):
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / name).write_bytes(data)
    subprocess.run(["setsid", str(lharc), "A", "X", name], cwd=folder, check=True,
                   capture_output=True)
    archive = (folder / "X.LZH").read_bytes()
    return len(archive), archive[2:7].decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lharc", type=Path, default=ROOT / "build" / "bin" / "LHARC.EXE")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another host LHARC.EXE, shown before this one")
    parser.add_argument("--reference", type=int, default=REFERENCE)
    parser.add_argument("--limit", type=float, default=LIMIT_PERCENT)
    args = parser.parse_args()
    builds = [(label, Path(path)) for label, path in (a.split("=", 1) for a in args.also)]
    builds.append(("this tree", args.lharc))
    for _, path in builds:
        if not path.exists():
            sys.exit(f"{path} is not built: run make host")
    work = tempfile.mkdtemp(prefix="sfx-corpus-")
    try:
        programs = corpus()
        sizes = [[archive_size(path.resolve(), work, name, data) for name, data in programs]
                 for _, path in builds]
        print("Host LHARC.EXE A, one member an archive: the archive's bytes (method)")
        print("| program | bytes | " + " | ".join(label for label, _ in builds) + " |")
        print("|---|---:|" + "---:|" * len(builds))
        for i, (name, data) in enumerate(programs):
            print(f"| {name} | {len(data):,} | "
                  + " | ".join(f"{made[i][0]:,} ({made[i][1]})" for made in sizes) + " |")
        totals = [sum(size for size, _ in made) for made in sizes]
        print(f"| total | {sum(len(d) for _, d in programs):,} | "
              + " | ".join(f"{t:,}" for t in totals) + " |")
        ceiling = int(args.reference * (1 + args.limit / 100))
        print(f"| against {args.reference:,} (commit 80d3ea9) | | "
              + " | ".join(f"{100 * (t - args.reference) / args.reference:+.2f}%" for t in totals)
              + " |")
        total = totals[-1]
        print(f"this tree: {total:,} bytes; limit +{args.limit}% = {ceiling:,}:"
              f" {'held' if total <= ceiling else 'EXCEEDED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
