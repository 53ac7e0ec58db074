"""Runs DOS programs under DOSBox for the tests: the session of
dos_session.py (the drives C:, D:, E: are host folders that DOSBox mounts),
in DOSBox's own DOS and its shell.

Read-only files: DOSBox running as root ignores host permissions, so a run
with read-only files runs DOSBox as the unprivileged user 65534 (setpriv).

KEEP_DOS_TMP=1 keeps each run's folder and prints where it is.
"""
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path, PurePosixPath

from tests.support.dos_session import (  # noqa: F401  (the names the tests import from here)
    COLUMNS, HARNESS_DRIVE, MAX_COMMAND, MEDIUM_DRIVE, PROGRAM_DRIVE, ROWS, SCREEN_BYTES,
    DosRunError, Step, StepResult, dos_bin, dos_helper, dos_lines, dos_program, dos_test_bin,
    errorlevel_batch, harness_files, read_tree, render_stream, screen_dumper, screen_rows,
    screen_text, step_batch, step_results, timed_out, write_tree)
from tests.support.tools import tool

NOBODY = 65534

# The interpreter of DOSBox's DOS.
COMSPEC = r"Z:\COMMAND.COM"

CONF = """\
[sdl]
output=surface
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
keyboardlayout=none
"""


def _open_to_nobody(top, readonly):
    for path in [top, *top.rglob("*")]:
        if path.is_dir():
            path.chmod(0o777)
        else:
            path.chmod(0o666)
    for name in readonly:
        path = top / "c" / PurePosixPath(name.replace("\\", "/"))
        if not path.is_file():
            raise ValueError("read-only file %s is not among the files" % name)
        path.chmod(0o444)


def run_dos(files, steps, programs=None, readonly=(), timeout=60, medium=None):
    """Runs `steps` in one DOSBox session.

    files: name -> bytes for drive C: ("SUB/X.COM" makes the folder, and
        "SUB/" with any value an empty one).
    programs: name -> bytes for drive D:, where the steps call them.
    readonly: names among `files` that are read-only for the whole run.
    medium: name -> bytes for drive B:, a folder mounted as a CD-ROM (a
        file cannot be made on it); none without it.
    Returns (list of StepResult, the files on C: afterwards).
    """
    dosbox = tool("dosbox")
    steps = list(steps)
    top = Path(tempfile.mkdtemp(prefix="sfx-dos-"))
    keep = os.environ.get("KEEP_DOS_TMP") == "1"
    try:
        drives = {name: top / name for name in ("b", "c", "d", "e", "home")}
        for path in drives.values():
            path.mkdir()
        write_tree(drives["c"], files)
        write_tree(drives["d"], programs or {})
        write_tree(drives["b"], medium or {})
        harness = drives["e"]
        write_tree(harness, dict(harness_files(), **{"RUN.BAT": step_batch(steps)}))
        conf = top / "dosbox.conf"
        conf.write_text(CONF)

        command = [dosbox, "-conf", str(conf),
                   "-c", 'mount c "%s"' % drives["c"],
                   "-c", 'mount %s "%s"' % (PROGRAM_DRIVE[0].lower(), drives["d"]),
                   "-c", 'mount %s "%s"' % (HARNESS_DRIVE[0].lower(), drives["e"]),
                   *(["-c", 'mount %s "%s" -t cdrom' % (MEDIUM_DRIVE[0].lower(), drives["b"])]
                     if medium is not None else []),
                   "-c", "c:",
                   "-c", "CALL %s\\RUN.BAT" % HARNESS_DRIVE]
        if readonly and os.geteuid() == 0:
            setpriv = tool("setpriv")
            _open_to_nobody(top, readonly)
            command = [setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                       "--clear-groups", *command]
        else:
            for name in readonly:
                (drives["c"] / PurePosixPath(name.replace("\\", "/"))).chmod(0o444)

        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=str(drives["home"]))
        proc = subprocess.Popen(command, cwd=top, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            log, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            log, _ = proc.communicate()
            raise timed_out("DOSBox", timeout, harness, steps, _tail(log))
        return step_results(harness, steps, _tail(log)), read_tree(drives["c"])
    finally:
        if keep:
            print("\nDOSBox folder kept:", top)
        else:
            for path in top.rglob("*"):
                if path.is_file() and not path.is_symlink():
                    path.chmod(0o644)
            shutil.rmtree(top, ignore_errors=True)


def _tail(log, limit=2000):
    return "DOSBox said:\n" + log.decode("latin-1")[-limit:]
