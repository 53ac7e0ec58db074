#!/usr/bin/env python3
"""Where each DOS program's image ends in its 64 KB segment, and how many
bytes lie free between that end and the 4 KB the stack keeps at the top
(0xF000, platform/dos/com.ld): the room the packer copies the used part
of its environment into. With the largest .bss symbols, from the link maps.

    python3 bench/bench_dos_room.py [BUILD_DIR]

BUILD_DIR is a DOS build folder (make dos: build/dos-obj). To compare with
another revision, build it in a worktree of its own and name its folder.
Not a test: it prints figures.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
STACK_FLOOR = 0xF000
MAPS = {"SFXWRAP.COM": "packer/sfxwrap.map", "SFXPROBE.COM": "checker/sfxprobe.map",
        "LHARC.EXE": "standins/lharc/lharc.map"}


def read_map(path):
    text = path.read_text()
    end = int(re.search(r"^\s+0x([0-9a-f]+)\s+_end = \.", text, re.M).group(1), 16)
    # ".bss.NAME" then, on the next line, address and size.
    kept = text.split("Linker script and memory map", 1)[1]
    symbols = [(int(size, 16), name) for name, size in re.findall(
        r"^ \.bss\.(\S+)\s*\n?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", kept, re.M)]
    return end, sorted(symbols, reverse=True)[:3]


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "dos-obj"
    print(f"{'program':14} {'_end':>8} {'free below 0xF000':>18}   largest .bss")
    for program, rel in MAPS.items():
        end, largest = read_map(build / rel)
        big = ", ".join(f"{name} {size}" for size, name in largest)
        print(f"{program:14} {end:#8x} {STACK_FLOOR - end:18,}   {big}")


if __name__ == "__main__":
    main()
