#!/usr/bin/env python3
"""How much each DOS program may still grow, from the link maps
(platform/dos/com.ld), with the largest .bss symbols.

A program has two segments. The code segment holds the PSP, the code and,
behind it, the initialised data as the file brings it: code and data
together must end at 0xFF00 (a COM file of 65,024 bytes). The data segment
holds .rodata, .data and .bss up to _end, which must end at the stack's
floor (0xF000 for the 4 KB stack, 0xE800 for SFXWRAP's 6 KB) so that the
stack fits above it; the environment's copy (SFXWRAP) goes above the stack,
in what that room leaves. "holds" is the memory the program keeps below its
heap, the environment's copy aside (65,536 in the one-segment layout).

    python3 bench/bench_dos_room.py [BUILD_DIR]

BUILD_DIR is a DOS build folder (make dos: build/dos-obj). To compare with
another revision, build it in a worktree of its own and name its folder; a
build of the one-segment layout (code, data, .bss and stack in one 64 KB
segment, _end below 0xF000) is read too, and its one room printed under
both columns' heading "one segment".
Not a test: it prints figures.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
STACK_FLOOR = 0xF000
IMAGE_LIMIT = 0xFF00
MAPS = {"SFXWRAP.COM": "packer/sfxwrap.map", "SFXPROBE.COM": "checker/sfxprobe.map",
        "LHARC.EXE": "standins/lharc/lharc.map"}


def symbol(text, name):
    found = re.search(r"^\s+0x([0-9a-f]+)\s+%s = " % re.escape(name), text, re.M)
    return int(found.group(1), 16) if found else None


def read_map(path):
    text = path.read_text()
    kept = text.split("Linker script and memory map", 1)[1]
    # ".bss.NAME" then, on the next line, address and size.
    symbols = [(int(size, 16), name) for name, size in re.findall(
        r"^ \.bss\.(\S+)\s*\n?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", kept, re.M)]
    return {"end": symbol(text, "_end"), "floor": symbol(text, "dos_stack_floor"), "code_end": symbol(text, "dos_code_end"),
            "image_end": symbol(text, "dos_image_end"), "top": symbol(text, "dos_stack_top"),
            "largest": sorted(symbols, reverse=True)[:3]}


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "dos-obj"
    print(f"{'program':14} {'code end':>9} {'image end':>10} {'free below 0xFF00':>18}"
          f" {'_end':>8} {'free below floor':>18} {'holds':>7}   largest .bss")
    for program, rel in MAPS.items():
        found = read_map(build / rel)
        big = ", ".join(f"{name} {size}" for size, name in found["largest"])
        end = found["end"]
        if found["code_end"] is None:
            room = f"one segment {STACK_FLOOR - end:,}"
            print(f"{program:14} {'':>9} {'':>10} {'':>18} {end:#8x} {room:>18} {65536:7,}   {big}")
            continue
        image = found["image_end"]
        # From the PSP to the stack's top: the data segment begins a
        # paragraph below the code's end.
        holds = found["code_end"] - 16 + found["top"]
        print(f"{program:14} {found['code_end']:#9x} {image:#10x} {IMAGE_LIMIT - image:18,}"
              f" {end:#8x} {found['floor'] - (end + 15) // 16 * 16:18,} {holds:7,}   {big}")


if __name__ == "__main__":
    main()
