#!/usr/bin/env python3
"""Where a DOS program of this tree spends its instructions: a profile by
function, from one run under FreeDOS in qemu with every executed
translation block logged.

    python3 bench/dos_profile.py [--program LHARC] [--input FILE] [--top 30]
    python3 bench/dos_profile.py --program SFXPROBE --command "SFXPROBE.COM X.COM /T" --input X.COM

The program runs as the tests run it (tests/support/freedos.py: FreeDOS
under qemu-system-i386, TCG), with qemu's `-d exec,nochain` log: one line
per translation block executed, its linear address. The segment the
program was loaded at is the one under which the hottest blocks all start
on instructions of the program's ELF (objdump); each block's instructions
are counted from its start to the first jump, call, return or the start of
another block; a string instruction with REP counts once per block run (qemu
runs one iteration a block). What is counted is instructions, as DOSBox's
cycles are: the figures are in the same unit as the cycle benchmarks', not
of them. Default: LHARC.EXE A X INPUT, the input XCOPY.EXE of
bench/real_programs.py. Not a test: it prints figures.
"""
import argparse
import bisect
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
import real_programs  # noqa: E402
from tests.support import freedos  # noqa: E402
from tests.support.dos_session import Step  # noqa: E402

ELF = {"LHARC": ("standins/lharc/lharc.elf", "LHARC.EXE"),
       "SFXPROBE": ("checker/sfxprobe.elf", "SFXPROBE.COM"),
       "SFXWRAP": ("packer/sfxwrap.elf", "SFXWRAP.COM")}
ENDS = re.compile(r"^(j\w+|call\w*|ret\w*|lret\w*|iret\w*|loop\w*|int\w*|hlt|jmp\w*)$")


def disassembly(elf):
    """[(address, mnemonic)] of the ELF's code, and {address: function}."""
    out = subprocess.run(["objdump", "-d", "-M", "i8086", str(elf)], check=True,
                         capture_output=True, text=True).stdout
    code, names = [], {}
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if m:
            names[int(m.group(1), 16)] = m.group(2)
            continue
        m = re.match(r"^\s+([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(\S+)", line)
        if m:
            code.append((int(m.group(1), 16), m.group(2)))
    return code, names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="LHARC", choices=sorted(ELF))
    parser.add_argument("--input", type=Path, help="the input file (default XCOPY.EXE)")
    parser.add_argument("--command", help="the command line (default LHARC.EXE A X INPUT)")
    parser.add_argument("--top", type=int, default=30)
    args = parser.parse_args()
    elf_path, image_name = ELF[args.program]
    elf = ROOT / "build" / "dos-obj" / elf_path
    image = ROOT / "build" / "dos" / image_name
    data = args.input.read_bytes() if args.input else real_programs.program("XCOPY.EXE")
    name = args.input.name if args.input else "XCOPY.EXE"
    command = args.command or f"LHARC.EXE A X {name}"
    work = Path(tempfile.mkdtemp(prefix="sfx-dos-profile-"))
    log = work / "exec.log"
    wrapper = work / "qemu-system-i386"
    wrapper.write_text(f"#!/bin/sh\nexec /usr/bin/qemu-system-i386 -d exec,nochain -D {log} \"$@\"\n")
    wrapper.chmod(0o755)
    old_path = os.environ["PATH"]
    os.environ["PATH"] = f"{work}:{old_path}"
    try:
        results, _ = freedos.run_dos({name: data, image_name: image.read_bytes()},
                                     [Step(command, screen=False, stdout=True)], timeout=3600)
    finally:
        os.environ["PATH"] = old_path
    blocks = Counter()
    with open(log, "rb") as lines:
        for line in lines:
            if line.startswith(b"Trace"):
                blocks[int(line.split(b"[", 1)[1].split(b"/", 2)[1], 16)] += 1
    log.unlink()
    code, names = disassembly(elf)
    starts = {a for a, _ in code}
    hottest = [pc for pc, _ in blocks.most_common(60)]
    best = max(range(0x0400, 0xA000), key=lambda s: sum((pc - s * 16) in starts for pc in hottest))
    base = best * 16
    addresses = [a for a, _ in code]
    block_starts = {pc - base for pc in blocks}
    function_starts = sorted(names)
    per_function = Counter()
    total = 0
    for pc, runs in blocks.items():
        at = pc - base
        i = bisect.bisect_left(addresses, at)
        if i == len(addresses) or addresses[i] != at:
            continue
        count = 0
        while i < len(addresses):
            count += 1
            if ENDS.match(code[i][1]) or (i + 1 < len(addresses) and addresses[i + 1] in block_starts):
                break
            i += 1
        f = function_starts[bisect.bisect_right(function_starts, at) - 1]
        per_function[names[f]] += runs * count
        total += runs * count
    print(f"{command}: {len(data):,} bytes in; exit code {results[0].exit_code};"
          f" loaded at segment {best:04X}h")
    print(f"instructions of the program itself: {total:,} ({total / len(data):,.0f} a byte in)")
    print("| function | instructions | share | a byte in |")
    print("|---|---:|---:|---:|")
    for function, count in per_function.most_common(args.top):
        print(f"| `{function}` | {count:,} | {100 * count / total:.1f}% | {count / len(data):,.1f} |")


if __name__ == "__main__":
    main()
