"""The two DOS kernels a test can run its session on, with one interface:
DOSBox's own DOS, and the FreeDOS kernel with FreeCOM in qemu. A test class
written against `kernel` runs on both through one subclass per kernel:

    class PackingOnDosBox(Packing, unittest.TestCase):
        kernel = DOSBOX

    class PackingOnFreeDos(Packing, unittest.TestCase):
        kernel = FREEDOS
"""
from dataclasses import dataclass
from typing import Callable

from tests.support import dosbox, freedos


@dataclass(frozen=True)
class Kernel:
    name: str
    # run_dos(files, steps, programs=None, readonly=(), timeout=60), as in dosbox.py
    run_dos: Callable
    # the interpreter that COMSPEC names at the start of a session
    comspec: str
    # the BIOS teletype blanks to the next tab stop (render_stream's tabs)
    teletype_tabs: bool


DOSBOX = Kernel("DOSBox", dosbox.run_dos, dosbox.COMSPEC, teletype_tabs=True)
FREEDOS = Kernel("FreeDOS", freedos.run_dos, freedos.COMSPEC, teletype_tabs=False)
KERNELS = (DOSBOX, FREEDOS)
