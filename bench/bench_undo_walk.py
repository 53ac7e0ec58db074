#!/usr/bin/env python3
"""The figures of the undo's fault walk: how many file calls a `sfxwrap /U`
makes, how many runs the walk makes (each call failed with error 5, each
write cut short, each call met by a SIGTERM) and how many broke what must
hold, for a result under the program's own name and one under another.

    python3 bench/bench_undo_walk.py

Needs the tests' host build (make san). It runs the walk of
tests/host/test_file_faults.py (UndoWalk) with SFX_TRUST_REPORT set and
prints the report. Not a test: it prints figures.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def main():
    with tempfile.TemporaryDirectory() as scratch:
        report = Path(scratch) / "report.txt"
        env = dict(os.environ, SFX_TRUST_REPORT=str(report),
                   SFX_HOST_BIN=str(ROOT / "build" / "san" / "bin"),
                   SFX_HOST_TEST_BIN=str(ROOT / "build" / "san" / "test-bin"))
        test = subprocess.run([sys.executable, "-m", "unittest",
                               "tests.host.test_file_faults.UndoWalk"], cwd=ROOT, env=env,
                              capture_output=True, text=True)
        print(report.read_text() if report.exists() else "(no report)", end="")
        if test.returncode != 0:
            print(test.stderr)
        return test.returncode


if __name__ == "__main__":
    sys.exit(main())
