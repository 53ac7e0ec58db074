#!/usr/bin/env python3
"""How long a DOS session of the tests takes, under each kernel.

    python3 bench/bench_session_time.py [--steps 20] [--repeat 3]

For each kernel of tests/support/kernels.py (DOSBox; FreeDOS in qemu), the
wall time of run_dos over: no step at all (the start and the end: for
FreeDOS the three disks made with sfdisk and mtools, the boot, the files
copied back), `--steps` steps of an internal command (REM: the harness's own
lines per step, the exit-code batch included), and as many runs of
SVCPROBE.COM EXIT 3 with a screen dump each (an external program as most
steps are). Prints the median of `--repeat` runs of each, and the cost of
one step over the empty session. Needs the DOS build's SVCPROBE.COM (make
dos). Not a test: it prints figures.
"""
import argparse
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))
from tests.support.dos_session import PROGRAM_DRIVE, Step, dos_helper  # noqa: E402
from tests.support.kernels import KERNELS  # noqa: E402


def timed(kernel, steps, programs, repeat):
    times = []
    for _ in range(repeat):
        started = time.monotonic()
        kernel.run_dos({}, steps, programs=programs, timeout=600)
        times.append(time.monotonic() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--steps", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    programs = {"SVCPROBE.COM": dos_helper("SVCPROBE.COM")}
    shapes = [
        ("no step", []),
        ("%d x REM" % args.steps, [Step("REM", screen=False)] * args.steps),
        ("%d x SVCPROBE, screen" % args.steps,
         [Step(PROGRAM_DRIVE + r"\SVCPROBE.COM EXIT 3")] * args.steps),
    ]
    print("median of %d runs, seconds" % args.repeat)
    for kernel in KERNELS:
        empty = None
        for what, steps in shapes:
            seconds = timed(kernel, steps, programs, args.repeat)
            line = "%-8s %-24s %6.2f" % (kernel.name, what, seconds)
            if empty is None:
                empty = seconds
            else:
                line += "   %.3f per step" % ((seconds - empty) / len(steps))
            print(line, flush=True)


if __name__ == "__main__":
    main()
