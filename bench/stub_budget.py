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
# a label, or a local one spelled in full (get_bit.load: counts to get_bit)
LABEL = re.compile(r"^([A-Za-z_]\w*)(?:\.\w+)?(?::|\s+(?:db|dw|times|equ)\b)")
# What each top-level label is part of; a label not named here is shown by
# itself.
PARTS = {
    "start-up (memory check, COMSPEC, batch name, own file)":
        ["start", "main", "startup", "find_comspec", "decode_batch_name",
         "open_self", "s_comspec", "upcase", "upcase_shown"],
    "critical errors (INT 24h ours for the run, DOS's back before the batch and the end)":
        ["take_int24", "give_int24", "set_int24", "int24"],
    "batch field at 98 and the interpreter's tail": ["batch_field", "exec_tail", "batch_name"],
    "reserved field at 130 (zeros in the file; two variables start in them)":
        ["reserved", "batch_made", "comspec"],
    "archive walk (the checker's formula)": ["next_member", "member_header"],
    "member names (refused bytes, dots, devices)": ["check_name", "name_verdict",
                                                    "device_hashes", "refused_bytes"],
    "method (-lh0-: its two sizes; np and pbit)": ["pick_method"],
    "member files (create or replace, CRC check, close)": ["create_member", "chunk_end",
                                                          "chunk_next", "count_down"],
    "bit and byte input (reads bounded by the packed size)": [
        "get_bit", "get_bits", "get_more_bits", "fill_inbuf", "read_archive", "archive_call"],
    "decoder (-lh0-, -lh5/6/7- symbols, trees, tables)": [
        "stored_byte", "put_literal", "lh_next", "lh_symbol", "new_block", "read_c_lengths",
        "read_pt_lengths", "build_tree", "start_tree", "decode_pt", "decode_symbol"],
    "output and CRC (a bit a round)": ["flush_window"],
    "faults (\"Error N: NAME\", erase the member)": [
        "e_io", "e_data", "e_name", "e_meth", "e_member", "fault_plain", "fault",
        "line_end", "s_err", "io_texts", "s_crlf", "e_exec", "e_archive"],
    "batch start (shrink, EXEC, exit code)": ["run_batch", "exec_block"],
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
