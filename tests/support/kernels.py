"""The two DOS kernels a test can run its session on, with one interface:
DOSBox's own DOS, and the FreeDOS kernel with FreeCOM in qemu. A test class
written against `kernel` runs on both through one subclass per kernel:

    class PackingOnDosBox(Packing, unittest.TestCase):
        kernel = DOSBOX

    class PackingOnFreeDos(Packing, unittest.TestCase):
        kernel = FREEDOS
        # why it fails there today
        test_x = expected_failure(Packing.test_x)
"""
import functools
import unittest
from dataclasses import dataclass
from typing import Callable

from tests.support import dosbox, freedos
from tests.support.dates import batch_dated_as


@dataclass(frozen=True)
class Kernel:
    name: str
    # run_dos(files, steps, programs=None, readonly=(), timeout=60), as in dosbox.py
    run_dos: Callable
    # the interpreter that COMSPEC names at the start of a session
    comspec: str
    # the folders PATH names at the start of a session
    path: str
    # the BIOS teletype blanks to the next tab stop (render_stream's tabs)
    teletype_tabs: bool
    # INT 21h 5701h sets a file's date (DOSBox 0.74 answers it and sets
    # nothing: the batch keeps the time it was written at)
    sets_file_dates: bool


DOSBOX = Kernel("DOSBox", dosbox.run_dos, dosbox.COMSPEC, path="Z:\\", teletype_tabs=True,
                sets_file_dates=False)
FREEDOS = Kernel("FreeDOS", freedos.run_dos, freedos.COMSPEC, path="", teletype_tabs=False,
                 sets_file_dates=True)


def as_the_kernel_dates(kernel, dos, host):
    """The host's result as the kernel's run would have made it: with the
    batch member dated as in `dos` where the kernel cannot set a date."""
    return host if kernel.sets_file_dates else batch_dated_as(dos, host)
KERNELS = (DOSBOX, FREEDOS)


def path_with(kernel, folder):
    """The command that puts `folder` in front of the kernel's own PATH."""
    return "SET PATH=" + ";".join(p for p in (folder, kernel.path) if p)


def expected_failure(test):
    """An inherited test marked as failing on one kernel's class today; the
    mark is on a copy, so the other kernel's class keeps the test as it is.
    Once it passes, unittest reports an unexpected success and the run
    fails: then the mark goes."""
    @functools.wraps(test)
    def copy(self):
        return test(self)
    return unittest.expectedFailure(copy)
