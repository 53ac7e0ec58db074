#!/usr/bin/env python3
"""How much conventional memory a program gets under each DOS kernel of the
tests, and how much the packer leaves the interpreter it starts.

    python3 bench/bench_dos_memory.py

MEMFREE.COM (tests/dos/stub/helpers) writes the size of the block DOS gave
it. It runs: directly; through COMSPEC /C (a second interpreter first); and
as COMSPEC itself while SFXWRAP.COM packs a program (so in the place of the
interpreter that would start the archiver: what the archiver gets is that
less the interpreter's own share, the second figure's difference). Needs
the DOS build (make dos). Not a test: it prints figures.
"""
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))
from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_program  # noqa: E402
from tests.support.kernels import KERNELS  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

MEMFREE = PROGRAM_DRIVE + r"\MEMFREE.COM"


def main():
    programs = {"MEMFREE.COM": assemble(ROOT / "tests" / "dos" / "stub" / "helpers" /
                                        "memfree.asm"),
                "SFXWRAP.COM": dos_program("SFXWRAP.COM")}
    files = {"DIRECT/": b"", "SHELL/": b"", "PACKER/P.COM": b"\xc3" * 100,
             "PACKER/LHARC.EXE": b"never run"}
    for kernel in KERNELS:
        steps = [Step(MEMFREE, cwd="DIRECT", screen=False),
                 Step(kernel.comspec + " /C " + MEMFREE, cwd="SHELL", screen=False),
                 Step("SET COMSPEC=" + MEMFREE, screen=False),
                 Step(PROGRAM_DRIVE + r"\SFXWRAP.COM P.COM", cwd="PACKER", screen=False),
                 Step("SET COMSPEC=" + kernel.comspec, screen=False)]
        _, after = kernel.run_dos(files, steps, programs=programs)
        got = {folder: int.from_bytes(after[folder + "/MEM.BIN"], "little") * 16
               for folder in ("DIRECT", "SHELL", "PACKER")}
        shell = got["DIRECT"] - got["SHELL"]
        print("%-8s direct %7d   through %s /C %7d (it takes %d)   beside the packer %7d"
              " (less the interpreter: %d)"
              % (kernel.name, got["DIRECT"], kernel.comspec, got["SHELL"], shell,
                 got["PACKER"], got["PACKER"] - shell))


if __name__ == "__main__":
    main()
