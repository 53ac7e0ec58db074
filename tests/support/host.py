"""Runs the host programs the way the tests need them: in a folder of their
own, without a controlling terminal (so the screen text reaches stdout), with
an environment the test chooses."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from tests.support.dates import write_dated
from tests.support.tools import ROOT, built, tool

HOST_BIN = Path(os.environ.get("SFX_HOST_BIN", ROOT / "build" / "bin")).resolve()


# The tests' own helper programs, built apart from the deliverables.
HOST_TEST_BIN = Path(os.environ.get("SFX_HOST_TEST_BIN", ROOT / "build" / "test-bin")).resolve()


def host_program(name):
    """The built host program `name` (a Path); fails the test without it."""
    return built(HOST_BIN / name)


def host_helper(name):
    """The tests' helper program `name` of the host build (a Path)."""
    return built(HOST_TEST_BIN / name)


class Folder:
    """A temporary folder filled with files (name -> bytes), each dated
    FILE_TIME (dates.py)."""

    def __init__(self, files=None):
        self.path = Path(tempfile.mkdtemp(prefix="sfx-host-"))
        for name, data in (files or {}).items():
            self.write(name, data)

    def write(self, name, data):
        target = self.path / name
        target.parent.mkdir(parents=True, exist_ok=True)
        return write_dated(target, data)

    def files(self):
        return {p.relative_to(self.path).as_posix(): p.read_bytes()
                for p in sorted(self.path.rglob("*")) if p.is_file()}

    def remove(self):
        for p in self.path.rglob("*"):
            if not p.is_symlink():
                p.chmod(0o755 if p.is_dir() else 0o644)
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def run(program, args, cwd, env=None, stdout=None, timeout=60):
    """Runs `program` (a path) with `args` in `cwd` under setsid; returns
    (exit code, stdout bytes, stderr bytes). The time zone (TZ) is passed
    on, as to DOSBox: both give file dates in local time."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TZ"):
        if key in os.environ:
            full_env[key] = os.environ[key]
    if env is not None:
        full_env.update(env)
        full_env = {k: v for k, v in full_env.items() if v is not None}
    proc = subprocess.run([tool("setsid"), "-w", str(program), *args], cwd=cwd, env=full_env,
                          stdin=subprocess.DEVNULL,
                          stdout=stdout if stdout is not None else subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return proc.returncode, proc.stdout or b"", proc.stderr

