#!/usr/bin/env python3
"""The self-extractor stub's bytes by part: assembles the stub with a
listing and adds up the bytes from each top-level label to the next.

    python3 bench/stub_budget.py [path/to/sfxstub.asm]

The padding (`times ... db 0`) is counted apart: zero bytes that fill the
image up to the batch field at 98, the reserved field and the end at 1290.
Not a test: it prints figures.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
# a label, or a local one spelled in full (walk.l: counts to walk)
LABEL = re.compile(r"^([A-Za-z_]\w*)(?:\.\w+)?(?::|\s+(?:db|dw|times|equ)\b)")
# What each top-level label is part of; a label not named here is shown by
# itself.
PARTS = {
    "start-up (memory check, CRC table, COMSPEC, batch name, own file)":
        ["start", "main", "main2", "s_comspec", "upcase", "upname"],
    "batch field at 98 and the interpreter's tail": ["batfield", "tail", "batch"],
    "reserved field at 130 (zeros in the file; two variables start in them)":
        ["reserved", "found", "cmsp"],
    "archive walk (the checker's formula)": ["walk"],
    "member names (refused bytes, dots, devices)": ["names", "e_name3", "devices", "badch"],
    "member files (create or replace, CRC check, close)": ["create", "chunk_end",
                                                          "chunk_next", "take"],
    "bit and byte input (reads bounded by the packed size)": [
        "getbit", "getbits", "getbits_ax", "getck", "rd", "dos"],
    "decoder (-lh0-, -lh5/6/7- symbols, trees, tables)": [
        "stsym", "lit", "lhsym", "lhgo", "newblk", "rcl", "rpt", "build", "rdn", "decode"],
    "output and CRC": ["flush"],
    "faults (\"Error N: NAME\", erase the member)": [
        "e_exist", "e_write", "e_data", "e_name", "e_meth", "e_member", "fault0", "fault", "tailp",
        "s_err", "s_exists", "s_crlf", "e_run", "e_bad"],
    "batch start (shrink, EXEC, exit code)": ["finish", "pblock"],
}
REP = re.compile(r"^([0-9A-F]+)<rep ([0-9A-F]+)h>$")


def byte_count(field):
    """Bytes in a listing's code field: hex pairs, [relocated] words, repeats."""
    field = field.rstrip("-")
    rep = REP.match(field)
    if rep:
        return len(rep.group(1)) // 2 * int(rep.group(2), 16)
    digits = re.sub(r"[\[\]()]", "", field)
    return len(digits) // 2 if re.fullmatch(r"[0-9A-F]*", digits) else 0


def budget(source):
    with tempfile.TemporaryDirectory() as tmp:
        listing = Path(tmp) / "stub.lst"
        subprocess.run(["nasm", "-f", "bin", "-o", str(Path(tmp) / "stub.bin"),
                        "-l", str(listing), str(source)], check=True)
        lines = listing.read_text().splitlines()
    parts, order, current, padding = {}, [], "(start)", 0
    for line in lines:
        # nasm's columns: line number, address, the bytes, then the source
        code, text = line[16:36].strip(), line[40:]   # (36-39: a macro level)
        if text.lstrip().startswith("absolute"):
            break                       # past the image: only reserved space follows
        label = LABEL.match(text)
        if label and not label.group(0).rstrip().endswith("equ"):
            current = label.group(1)
        count = byte_count(code)
        zeros = code.startswith("00<rep") or re.fullmatch(r"(00)+", code)
        if not label and text.lstrip().startswith("times") and zeros:
            padding += count            # zeros that only fill up to a fixed offset
            continue
        if count:
            if current not in parts:
                order.append(current)
                parts[current] = 0
            parts[current] += count
    return order, parts, padding


def main():
    source = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "standins/sfxstub/sfxstub.asm"
    order, parts, padding = budget(source)
    total = sum(parts.values())
    part_of = {label: part for part, labels in PARTS.items() for label in labels}
    sums, labels_of = {}, {}
    for name in order:
        part = part_of.get(name, name)
        sums[part] = sums.get(part, 0) + parts[name]
        labels_of.setdefault(part, []).append(f"{name} {parts[name]}")
    print("| part | bytes | labels |\n|---|---:|---|")
    for part, size in sums.items():
        print(f"| {part} | {size} | {', '.join(labels_of[part])} |")
    print(f"| **code and data** | **{total}** | |")
    print(f"| zero padding (up to 98, the reserved field, free space) | {padding} | |")
    print(f"| **image** | **{total + padding}** | |")


if __name__ == "__main__":
    main()
