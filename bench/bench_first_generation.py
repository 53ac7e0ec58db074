#!/usr/bin/env python3
"""The first archiver's results against today's, and the test support's
copy of them (tests/support/first_generation.py) against that archiver.

    python3 bench/bench_first_generation.py [--first DIR [--dos]]

Sizes: for a 60 KB program of the tests' code model (the one of
tests/host/test_first_generation.py) and for each DOS program the build
makes, the first archiver's -lz5- member (or stored, where -lz5- does not
shrink it) against today's host LHARC.EXE (make host), and the whole
packer result of each: first generation (build_result) against today's
SFXWRAP with the same parameters. The Python encoder's time is given too.

--first DIR holds the support's bytes against the first archiver itself:
its host build (LHARC.EXE, sfxwrap, COMMAND.COM) from the commit before
068b923 in DIR, built there from this repository's history when missing
(git archive, then cmake, outside the tree). Every input of the table
below is packed by its command A and S and by its SFXWRAP, and each file is
compared byte for byte. --dos does the same with its DOS build (built in
DIR too) under DOSBox, commands A and S. Not a test: it prints figures.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
from tests.support import first_generation as fg  # noqa: E402
from tests.support.lzh import LZ5, lz5_preset  # noqa: E402
from tests.support.textgen import periodic, random_bytes, text_bytes, x86_like  # noqa: E402

BIN = ROOT / "build" / "bin"
DOS_BIN = ROOT / "build" / "dos"
FIRST_COMMIT = "068b923^"
# The first archiver dated every member so: 00:00, 1 January 1989.
FIRST_TIME, FIRST_DATE = 0, 0x1221
PARAMS = ["-v", "/x"]


def table():
    """name -> bytes: the edges of the encoder, the 60 KB program, the DOS build."""
    ring = lz5_preset()
    inputs = {
        "EMPTY.DAT": b"", "ONE.DAT": b"A", "ALL256.DAT": bytes(range(256)),
        "RUNS.DAT": b"\0" * 40 + b"x" * 19 + b"y" * 37 + b"\xff" * 1000,
        "PROG60K.COM": x86_like(60, 60 * 1024),
        "PRESET.DAT": bytes(ring[0xFEE:] + ring[:2000]),
        "P4095.DAT": periodic(4095, 30000), "P4096.DAT": periodic(4096, 30000),
        "TEXT.TXT": text_bytes(5, 50000), "RANDOM.DAT": random_bytes(9, 5000),
        "BIG.DAT": x86_like(13, 150000),
    }
    for path in sorted(DOS_BIN.glob("*.[CE][OX][ME]")):
        inputs[path.name.upper()] = path.read_bytes()
    return inputs


def run(program, args, cwd, env=None):
    return subprocess.run(["setsid", "-w", str(program), *args], cwd=cwd, env=env,
                          capture_output=True, check=True)


def today_member(work, name, data):
    """(method, packed size) of today's LHARC A."""
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / name).write_bytes(data)
    run(BIN / "LHARC.EXE", ["A", "X", name], folder)
    archive = (folder / "X.LZH").read_bytes()
    return archive[2:7].decode(), int.from_bytes(archive[7:11], "little")


def packer_result(work, bin_dir, name, data):
    """What SFXWRAP of `bin_dir` leaves under the program's base name."""
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / name).write_bytes(data)
    env = {"PATH": f"{bin_dir}:/usr/bin:/bin", "COMSPEC": str(bin_dir / "COMMAND.COM")}
    run(bin_dir / "sfxwrap", [name, *PARAMS], folder, env)
    stem = name.rsplit(".", 1)[0]
    return next((folder / (stem + e)).read_bytes() for e in (".COM", ".EXE")
                if (folder / (stem + e)).exists())


def build_first(where, dos=False):
    """The first archiver's host build in `where`/bin (and its DOS build in
    `where`/dos), from this repository's history."""
    target = where / ("dos" if dos else "bin")
    if (target / "LHARC.EXE").exists():
        return target
    source = where / "src"
    if not (source / "CMakeLists.txt").exists():
        source.mkdir(parents=True, exist_ok=True)
        tree = subprocess.run(["git", "-C", str(ROOT), "archive", FIRST_COMMIT], check=True,
                              capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", str(source)], input=tree, check=True)
    build = source / "build" / ("dos-obj" if dos else "host")
    toolchain = source / "cmake" / "dos-toolchain.cmake"
    toolchain = [f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"] if dos else []
    subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    f"-DSFX_BIN_DIR={target}", *toolchain], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build), "-j", "4"], check=True, capture_output=True)
    return target


def against_first_dos(first_dos, inputs):
    from tests.support.dosbox import Step, run_dos
    files, steps = {}, []
    for k, name in enumerate(inputs):
        files[f"C{k}/{name}"] = inputs[name]
        steps += [Step(r"D:\LHARC.EXE A X " + name, cwd=f"C{k}", screen=False, stdout=True),
                  Step(r"D:\LHARC.EXE S X", cwd=f"C{k}", screen=False, stdout=True)]
    lharc = (first_dos / "LHARC.EXE").read_bytes()
    _, after = run_dos(files, steps, programs={"LHARC.EXE": lharc}, timeout=600)
    print(f"\nthe same against its DOS build under DOSBox ({first_dos}):")
    print("| input | A (archive) | S (result) |")
    print("|---|---|---|")
    differ = 0
    for k, (name, data) in enumerate(inputs.items()):
        ours = fg.member(name, data, FIRST_TIME, FIRST_DATE) + b"\0"
        result = after.get(f"C{k}/X.COM") or after.get(f"C{k}/X.EXE")
        same = (after.get(f"C{k}/X.LZH") == ours,
                result == fg.stub_bytes("auto", len(ours)) + ours)
        differ += same.count(False)
        print(f"| {name} | " + " | ".join("same" if x else "DIFFERENT" for x in same) + " |")
    print(f"files that differ: {differ}")


def against_first(work, first_bin, inputs):
    print(f"\nbyte for byte against the first archiver ({first_bin}):")
    print("| input | size | method | A (archive) | S (result) | SFXWRAP " + " ".join(PARAMS)
          + " |")
    print("|---|---:|---|---|---|---|")
    differ = 0
    for name, data in inputs.items():
        folder = Path(tempfile.mkdtemp(dir=work))
        (folder / name).write_bytes(data)
        run(first_bin / "LHARC.EXE", ["A", "X", name], folder)
        run(first_bin / "LHARC.EXE", ["S", "X"], folder)
        archive = (folder / "X.LZH").read_bytes()
        result = next(p for p in folder.iterdir() if p.name in ("X.COM", "X.EXE")).read_bytes()
        ours = fg.member(name, data, FIRST_TIME, FIRST_DATE) + b"\0"
        same_a = archive == ours
        same_s = result == fg.stub_bytes("auto", len(ours)) + ours
        if name.endswith((".COM", ".EXE")):
            packed = packer_result(work, first_bin, name, data)
            same_p = packed == fg.build_result(name, data, PARAMS, "auto", FIRST_TIME,
                                               FIRST_DATE)
        else:
            same_p = None
        marks = ["—" if s is None else ("same" if s else "DIFFERENT")
                 for s in (same_a, same_s, same_p)]
        differ += marks.count("DIFFERENT")
        print(f"| {name} | {len(data):,} | {ours[2:7].decode()} | " + " | ".join(marks) + " |")
    print(f"files that differ: {differ}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--first", type=Path, help="the first archiver's build folder")
    parser.add_argument("--dos", action="store_true", help="with --first: its DOS build too")
    args = parser.parse_args()
    for name in ("LHARC.EXE", "sfxwrap", "COMMAND.COM"):
        if not (BIN / name).exists():
            sys.exit(f"{BIN / name} is not built: run make host")
    inputs = table()
    work = tempfile.mkdtemp(prefix="sfx-bench-")
    try:
        print("| program | size | first: -lz5- | first result | today | today result |"
              " today / first |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        programs = {n: d for n, d in inputs.items() if n.endswith((".COM", ".EXE"))}
        for name, data in programs.items():
            started = time.perf_counter()
            member = fg.member(name, data, FIRST_TIME, FIRST_DATE)
            seconds = time.perf_counter() - started
            first_packed = len(member) - 24 - len(name)
            method, packed = today_member(work, name, data)
            first_result = len(fg.build_result(name, data, PARAMS, "auto"))
            today_result = len(packer_result(work, BIN, name, data))
            first_method = "" if member[2:7] == LZ5 else " (stored)"
            print(f"| {name} | {len(data):,} | {first_packed:,}{first_method} | {first_result:,} |"
                  f" {packed:,} {method} | {today_result:,} |"
                  f" {today_result / first_result:.3f} |")
            if name == "PROG60K.COM":
                rate = len(data) / seconds / 1024
        print("\nresults: the packer's (batch and hidden copy, SFXWRAP PROG " + " ".join(PARAMS)
              + "); the first archiver's in its COM or EXE form as its size asked")
        print(f"Python -lz5- encoder: {rate:.0f} KB/s on PROG60K.COM")
        if args.first:
            against_first(work, build_first(args.first.resolve()), inputs)
            if args.dos:
                against_first_dos(build_first(args.first.resolve(), dos=True), inputs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
