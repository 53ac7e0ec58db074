#!/usr/bin/env python3
"""What memory the DOS LHARC.EXE has under SFXWRAP, on the FreeDOS kernel
(qemu, bench/freedos_qemu.py) and in DOSBox, and whether the shipped
programs then pack as the host does.

    python3 bench/bench_lharc_memory.py [--only freedos|dosbox] [--squeeze]

Per DOS:
- FREEMEM.COM (bench/helpers/freemem.asm) run directly, and in the
  archiver's place (named LHARC.EXE) under SFXWRAP: the bytes of the memory
  block the archiver gets, its 64 KB segment included.
- the shipped SFXWRAP.COM and LHARC.EXE (build/dos) packing BIG.COM (60,000
  bytes: three copies of one 20,000), GEN062.COM (63,488) and MAX.COM
  (65,280, the largest COM program), each result held against the host
  sfxwrap's (build/bin) for the same program, the members' dates aside; and
  the line the archiver left on the screen for the program.
--squeeze (DOSBox): LHARC.EXE A of each program run directly under
  LOADFIX -N, N from 288 to 528 KB in 16 KB steps: where the archiver
  turns to a smaller window, and to storing.
Not a test: it prints figures.
"""
import argparse
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
import dos_corpus  # noqa: E402
import dosbox_fixed  # noqa: E402
import freedos_qemu  # noqa: E402
from tests.support.dosbox import screen_text  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

DOS_BIN = ROOT / "build" / "dos"
HOST_BIN = ROOT / "build" / "bin"
STUB = 1290


def programs():
    twenty = dos_corpus.program(7, 20000)
    gen = dict(dos_corpus.programs())["GEN062.COM"]
    return {"BIG.COM": twenty * 3, "GEN062.COM": gen,
            "MAX.COM": dos_corpus.program(65, 0xFF00 - 0x100)}


def members(result):
    """Each member's header without its checksum, time and date, and its data."""
    at = STUB + (32 if result[:2] == b"MZ" else 0)
    found = []
    while at < len(result) and result[at] != 0:
        size = 2 + result[at]
        packed = struct.unpack_from("<I", result, at + 7)[0]
        header = bytearray(result[at:at + size])
        header[1] = 0
        header[15:19] = b"\0\0\0\0"
        found.append((bytes(header), result[at + size:at + size + packed]))
        at += size + packed
    return found


def host_result(work, name, data):
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / name).write_bytes(data)
    env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
    subprocess.run(["setsid", str(HOST_BIN / "sfxwrap"), name], cwd=folder, env=env, check=True,
                   capture_output=True)
    return (folder / name).read_bytes()


def prepare(c, files):
    probe = assemble(ROOT / "bench" / "helpers" / "freemem.asm")
    scrdump = assemble(ROOT / "tests" / "dos" / "helpers" / "scrdump.asm")
    wrap = (DOS_BIN / "SFXWRAP.COM").read_bytes()
    lharc = (DOS_BIN / "LHARC.EXE").read_bytes()
    (c / "SCRDUMP.COM").write_bytes(scrdump)
    (c / "DIRECT").mkdir()
    (c / "DIRECT" / "FREEMEM.COM").write_bytes(probe)
    (c / "WRAP").mkdir()
    (c / "WRAP" / "BIG.COM").write_bytes(files["BIG.COM"])
    (c / "WRAP" / "SFXWRAP.COM").write_bytes(wrap)
    (c / "WRAP" / "LHARC.EXE").write_bytes(probe)
    lines = ["CD \\DIRECT", "FREEMEM.COM", "CD \\WRAP", "SFXWRAP.COM BIG.COM", "CD \\"]
    for i, (name, data) in enumerate(files.items()):
        folder = c / f"REAL{i}"
        folder.mkdir()
        (folder / name).write_bytes(data)
        (folder / "SFXWRAP.COM").write_bytes(wrap)
        (folder / "LHARC.EXE").write_bytes(lharc)
        lines += [f"CD \\REAL{i}", f"SFXWRAP.COM {name}", "C:\\SCRDUMP.COM SCREEN.BIN", "CD \\"]
    return lines


def archiver_line(screen):
    """The archiver's line for the program (under its hidden name)."""
    shown = [row for row in screen_text(screen)
             if row.startswith("  Adding ") and not row.startswith("  Adding VEDERAZO")]
    return shown[-1].strip() if shown else "(no line)"


def report(dos, c, files, work):
    def number(path):
        return int(path.read_text().strip()) if path.exists() else None

    direct = number(c / "DIRECT" / "FREEMEM.TXT")
    wrapped = number(c / "WRAP" / "FREEMEM.TXT")
    print(f"\n{dos}: memory block of a program run directly: {direct:,} bytes;"
          f" of the archiver under SFXWRAP: {wrapped:,} bytes"
          f" ({wrapped - 65536:,} bytes above its 64 KB segment)" if direct and wrapped
          else f"\n{dos}: the probe left no figure (direct {direct}, wrapped {wrapped})")
    print("| program | bytes | result | method | same as the host | archiver's line |")
    print("|---|---:|---:|---|---|---|")
    for i, (name, data) in enumerate(files.items()):
        folder = c / f"REAL{i}"
        made = folder / name
        result = made.read_bytes() if made.exists() else b""
        ours = members(result) if result[:3] != data[:3] else []
        theirs = members(host_result(work, name, data))
        method = ", ".join(h[2:7].decode("latin-1") for h, _ in ours) or "not packed"
        screen = folder / "SCREEN.BIN"
        line = archiver_line(screen.read_bytes()) if screen.exists() else "(no screen)"
        print(f"| {name} | {len(data):,} | {len(result):,} | {method} |"
              f" {'yes' if ours == theirs else 'NO'} | {line} |")


def squeeze(files, work):
    """DOSBox's LOADFIX takes N KB below the archiver; the least block that
    still packs without the fallback."""
    c = Path(tempfile.mkdtemp(dir=work)) / "c"
    c.mkdir()
    (c / "FREEMEM.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "freemem.asm"))
    (c / "LHARC.EXE").write_bytes((DOS_BIN / "LHARC.EXE").read_bytes())
    sizes = [0] + list(range(288, 544, 16))
    lines = ["@echo off"]
    for k in sizes:
        folder = c / f"S{k}"
        folder.mkdir()
        for name, data in files.items():
            (folder / name).write_bytes(data)
        lines.append(f"CD \\S{k}")
        lines.append(f"LOADFIX -{k} C:\\FREEMEM.COM" if k else "C:\\FREEMEM.COM")
        for j, name in enumerate(files):
            run = f"C:\\LHARC.EXE A A{j} {name} >OUT{j}.TXT"
            lines.append(f"LOADFIX -{k} {run}" if k else run)
        lines.append("CD \\")
    lines.append("EXIT")
    dosbox_fixed.run_batch(c, lines, 200000, timeout=7200)
    print("\nDOSBox, LHARC.EXE A under LOADFIX: the memory block and the archiver's line")
    print("| block (bytes) | " + " | ".join(files) + " |")
    print("|---:|" + "---|" * len(files))
    for k in sizes:
        folder = c / f"S{k}"
        block = (folder / "FREEMEM.TXT").read_text().strip() if (folder / "FREEMEM.TXT").exists() else "?"
        shown = []
        for j in range(len(files)):
            out = folder / f"OUT{j}.TXT"
            text = out.read_bytes().decode("latin-1") if out.exists() else ""
            lines_out = [x for x in text.split("\r\n") if x.startswith("  Adding")]
            shown.append(lines_out[-1][9:] if lines_out else "(none)")
        print(f"| {int(block):,} | " + " | ".join(shown) + " |" if block != "?" else
              f"| ? | " + " | ".join(shown) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", choices=["freedos", "dosbox"])
    parser.add_argument("--squeeze", action="store_true")
    args = parser.parse_args()
    for path in (DOS_BIN / "SFXWRAP.COM", DOS_BIN / "LHARC.EXE", HOST_BIN / "sfxwrap"):
        if not path.exists():
            sys.exit(f"{path} is not built: run make host dos")
    work = Path(tempfile.mkdtemp(prefix="sfx-lharc-memory-"))
    try:
        files = programs()
        if args.only in (None, "freedos"):
            c = work / "freedos"
            c.mkdir()
            lines = prepare(c, files)
            freedos_qemu.run_batch(c, lines)
            report("FreeDOS kernel 2040, FreeCOM, 16 MB, the floppy's CONFIG.SYS", c, files, work)
        if args.only in (None, "dosbox"):
            c = work / "dosbox" / "c"
            c.mkdir(parents=True)
            lines = ["@echo off"] + prepare(c, files) + ["EXIT"]
            dosbox_fixed.run_batch(c, lines, 200000, timeout=3600)
            report("DOSBox (memsize=16, its own shell)", c, files, work)
        if args.squeeze:
            squeeze(files, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
