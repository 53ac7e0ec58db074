#!/usr/bin/env python3
"""What memory the DOS LHARC.EXE has under SFXWRAP, on the FreeDOS kernel
(qemu) and in DOSBox, through the tests' own DOS sessions
(tests/support/kernels.py), and whether the shipped programs then pack as
the host does.

    python3 bench/bench_lharc_memory.py [--only freedos|dosbox] [--squeeze]

Per DOS:
- MEMFREE.COM (tests/dos/stub/helpers/memfree.asm) run directly, and in the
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
from tests.support.dos_session import Step  # noqa: E402
from tests.support.kernels import DOSBOX, FREEDOS  # noqa: E402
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


MEMFREE = ROOT / "tests" / "dos" / "stub" / "helpers" / "memfree.asm"


def block_bytes(files, name):
    """MEMFREE.COM's answer (paragraphs, two bytes) in bytes, or None."""
    data = files.get(name)
    return int.from_bytes(data, "little") * 16 if data and len(data) == 2 else None


def session(kernel, files):
    """One session: the probe directly and in the archiver's place, then the
    shipped programs on each of `files`; gives (results, files after)."""
    probe = assemble(MEMFREE)
    wrap = (DOS_BIN / "SFXWRAP.COM").read_bytes()
    lharc = (DOS_BIN / "LHARC.EXE").read_bytes()
    given = {"DIRECT/MEMFREE.COM": probe, "WRAP/BIG.COM": files["BIG.COM"],
             "WRAP/SFXWRAP.COM": wrap, "WRAP/LHARC.EXE": probe}
    steps = [Step("MEMFREE.COM", cwd="DIRECT", screen=False),
             Step("SFXWRAP.COM BIG.COM", cwd="WRAP", screen=False)]
    for i, (name, data) in enumerate(files.items()):
        given.update({f"REAL{i}/{name}": data, f"REAL{i}/SFXWRAP.COM": wrap,
                      f"REAL{i}/LHARC.EXE": lharc})
        steps.append(Step(f"SFXWRAP.COM {name}", cwd=f"REAL{i}"))
    return kernel.run_dos(given, steps, timeout=3600)


def archiver_line(result):
    """The archiver's line for the program (under its hidden name)."""
    shown = [row for row in result.screen_text
             if row.startswith("  Adding ") and not row.startswith("  Adding VEDERAZO")]
    return shown[-1].strip() if shown else "(no line)"


def report(dos, results, after, files, work):
    direct = block_bytes(after, "DIRECT/MEM.BIN")
    wrapped = block_bytes(after, "WRAP/MEM.BIN")
    print(f"\n{dos}: memory block of a program run directly: {direct:,} bytes;"
          f" of the archiver under SFXWRAP: {wrapped:,} bytes"
          f" ({wrapped - 65536:,} bytes above its 64 KB segment)" if direct and wrapped
          else f"\n{dos}: the probe left no figure (direct {direct}, wrapped {wrapped})")
    print("| program | bytes | result | method | same as the host | archiver's line |")
    print("|---|---:|---:|---|---|---|")
    for i, (name, data) in enumerate(files.items()):
        result = after.get(f"REAL{i}/{name}", b"")
        ours = members(result) if result[:3] != data[:3] else []
        theirs = members(host_result(work, name, data))
        method = ", ".join(h[2:7].decode("latin-1") for h, _ in ours) or "not packed"
        line = archiver_line(results[2 + i])
        print(f"| {name} | {len(data):,} | {len(result):,} | {method} |"
              f" {'yes' if ours == theirs else 'NO'} | {line} |")


def squeeze(files):
    """DOSBox's LOADFIX takes N KB below the archiver; the least block that
    still packs without the fallback."""
    given = {"MEMFREE.COM": assemble(MEMFREE), "LHARC.EXE": (DOS_BIN / "LHARC.EXE").read_bytes()}
    sizes = [0] + list(range(288, 544, 16))
    steps = []
    for k in sizes:
        for name, data in files.items():
            given[f"S{k}/{name}"] = data
        loadfix = f"LOADFIX -{k} " if k else ""
        steps.append(Step(loadfix + "C:\\MEMFREE.COM", cwd=f"S{k}", screen=False))
        for j, name in enumerate(files):
            steps.append(Step(f"{loadfix}C:\\LHARC.EXE A A{j} {name}", cwd=f"S{k}",
                              screen=False, stdout=True))
    results, after = DOSBOX.run_dos(given, steps, timeout=7200)
    print("\nDOSBox, LHARC.EXE A under LOADFIX: the memory block and the archiver's line")
    print("| block (bytes) | " + " | ".join(files) + " |")
    print("|---:|" + "---|" * len(files))
    per_size = 1 + len(files)
    for n, k in enumerate(sizes):
        block = block_bytes(after, f"S{k}/MEM.BIN")
        shown = []
        for j in range(len(files)):
            text = (results[n * per_size + 1 + j].stdout or b"").decode("latin-1")
            lines_out = [x for x in text.split("\r\n") if x.startswith("  Adding")]
            shown.append(lines_out[-1][9:] if lines_out else "(none)")
        print(f"| {block:,} | " if block else "| ? | ", end="")
        print(" | ".join(shown) + " |")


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
            report("FreeDOS kernel 2040, FreeCOM, 16 MB, the floppy's CONFIG.SYS",
                   *session(FREEDOS, files), files, work)
        if args.only in (None, "dosbox"):
            report("DOSBox (memsize=16, its own shell)", *session(DOSBOX, files), files, work)
        if args.squeeze:
            squeeze(files)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
