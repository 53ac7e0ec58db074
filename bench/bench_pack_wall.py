#!/usr/bin/env python3
"""How long a user waits for SFXWRAP.COM to pack a 60 KB program in DOSBox
at its default settings, and at a faster emulated machine.

    python3 bench/bench_pack_wall.py [--tree DIR] [--cycles auto,10000,max]

The program: NASM60.COM, the first 61,440 bytes of NASM.EXE of
bench/real_programs.py (real code, under a COM name so that the packer
takes it as a 60 KB COM program). One DOSBox session per setting runs
`SFXWRAP.COM NASM60.COM` (output to a file) between two runs of TICKS.COM
(bench/helpers/ticks.asm); `auto` is DOSBox 0.74's default (core=auto,
cycles=auto: 3,000 cycles a millisecond for a real-mode program), where
emulated time is the user's time as long as the host keeps up, which the
session's wall clock, printed beside it, shows. The packed file's size is
held against the host sfxwrap's result of the same program and date (DOSBox
0.74 sets no file date, so the batch member's date is the session's: the
bytes differ there; tests/dos holds them byte for byte where dates are set). --tree
times another built work tree's DOS programs. Not a test: it prints
figures.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
import real_programs  # noqa: E402
from dosbox_fixed import MS_PER_TICK  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

CONF = """\
[sdl]
output=surface
[cpu]
{cpu}
[mixer]
nosound=true
[speaker]
pcspeaker=false
"""
NAME = "NASM60.COM"
MTIME = 946684800  # 2000-01-01, both sides


def host_result(tree, data, work):
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / NAME).write_bytes(data)
    os.utime(folder / NAME, (MTIME, MTIME))
    host_bin = tree / "build" / "bin"
    env = {"PATH": f"{host_bin}:/usr/bin:/bin", "COMSPEC": str(host_bin / "COMMAND.COM")}
    subprocess.run(["setsid", str(host_bin / "sfxwrap"), NAME], cwd=folder, env=env, check=True,
                   capture_output=True)
    return (folder / NAME).read_bytes()


def session(tree, data, setting, work):
    """(seconds in emulated time, seconds of wall clock, the packed file)."""
    top = Path(tempfile.mkdtemp(dir=work))
    c = top / "c"
    c.mkdir()
    for program in ("SFXWRAP.COM", "LHARC.EXE"):
        shutil.copy(tree / "build" / "dos" / program, c / program)
    (c / "TICKS.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "ticks.asm"))
    (c / NAME).write_bytes(data)
    os.utime(c / NAME, (MTIME, MTIME))
    lines = ["@echo off", "TICKS.COM >T0.TXT", f"SFXWRAP.COM {NAME} >OUT.TXT",
             "TICKS.COM >T1.TXT", "EXIT"]
    (c / "RUN.BAT").write_bytes("\r\n".join(lines).encode() + b"\r\n")
    cpu = "" if setting == "auto" else f"core=normal\ncycles={setting}"
    if setting == "max":
        cpu = "core=auto\ncycles=max"
    (top / "dosbox.conf").write_text(CONF.format(cpu=cpu))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(top))
    started = time.monotonic()
    subprocess.run(["dosbox", "-conf", str(top / "dosbox.conf"), "-c", f'mount c "{c}"', "-c",
                    "c:", "-c", "CALL RUN.BAT"], env=env, capture_output=True, timeout=900,
                   check=True)
    wall = time.monotonic() - started
    ticks = int((c / "T1.TXT").read_text().strip(), 16) - int((c / "T0.TXT").read_text().strip(), 16)
    return ticks * MS_PER_TICK / 1000, wall, (c / NAME).read_bytes()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", type=Path, default=ROOT)
    parser.add_argument("--cycles", default="auto,10000,max")
    args = parser.parse_args()
    data = real_programs.program("NASM.EXE")[:61440]
    work = Path(tempfile.mkdtemp(prefix="sfx-pack-wall-"))
    try:
        expected = host_result(args.tree, data, work)
        print(f"SFXWRAP.COM {NAME} ({len(data):,} bytes) in DOSBox, the DOS programs of"
              f" {args.tree}; result {len(expected):,} bytes on the host")
        print("| DOSBox cycles | packing, emulated time | DOSBox session, wall clock | result |")
        print("|---|---:|---:|---|")
        for setting in args.cycles.split(","):
            seconds, wall, made = session(args.tree, data, setting, work)
            label = "auto (the default)" if setting == "auto" else setting
            print(f"| {label} | {seconds:.1f} s | {wall:.1f} s |"
                  f" {'the host size' if len(made) == len(expected) else 'DIFFERENT SIZE'} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
