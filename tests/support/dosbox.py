"""Runs DOS programs under DOSBox for the tests.

One DOSBox session runs a list of steps through a batch file. Three drives:

    C:  the test folder: exactly the files the test hands in, and what the
        programs leave there (returned afterwards)
    D:  the programs under test (``programs``), nothing else
    E:  the harness: the batch files, the screen-dump helper and, per step,
        the exit code, the screen dump and the redirected standard output

After each step the batch records ERRORLEVEL through a chain of
``IF ERRORLEVEL n`` from 255 down, in a CALLed batch, and then runs
SCRDUMP.COM, which copies the text screen (B800:0000, 4000 bytes) to a file.

Read-only files: DOSBox running as root ignores host permissions, so a run
with read-only files runs DOSBox as the unprivileged user 65534 (setpriv).

KEEP_DOS_TMP=1 keeps each run's folder and prints where it is.
"""
import os
import shutil
import signal
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path, PurePosixPath

from tests.support.dates import write_dated
from tests.support.tools import ROOT, assemble, built, tool

HELPERS = ROOT / "tests" / "dos" / "helpers"

ROWS = 25
COLUMNS = 80
SCREEN_BYTES = ROWS * COLUMNS * 2
# DOS passes at most 126 characters of a command tail.
MAX_COMMAND = 126

PROGRAM_DRIVE = "D:"
HARNESS_DRIVE = "E:"

NOBODY = 65534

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


class DosRunError(RuntimeError):
    """DOSBox did not finish the steps: it timed out, or a step left no result."""


@dataclass
class Step:
    """One command line run by the batch.

    command: the DOS command line, e.g. r"D:\\SFXWRAP.COM PROG.COM".
    cwd: folder on C: to run it in ("" for the root), e.g. "CASE1" or "A\\B".
    screen: dump the screen after the step.
    stdout: redirect the step's standard output to a file and return it.
    """
    command: str
    cwd: str = ""
    screen: bool = True
    stdout: bool = False


@dataclass
class StepResult:
    exit_code: int
    screen_raw: bytes = None  # 4000 bytes: character, attribute per cell
    stdout: bytes = None

    @property
    def screen(self):
        """25 rows of 80 characters (cp437), attributes dropped."""
        return screen_rows(self.screen_raw)

    @property
    def screen_text(self):
        """The rows with trailing blanks stripped."""
        return screen_text(self.screen_raw)


def screen_rows(raw):
    if raw is None or len(raw) != SCREEN_BYTES:
        raise ValueError("a screen dump is %d bytes" % SCREEN_BYTES)
    chars = bytes(raw[0::2])
    return [chars[r * COLUMNS:(r + 1) * COLUMNS].decode("cp437") for r in range(ROWS)]


def screen_text(raw):
    """The rows of a screen dump, trailing blanks (and NUL cells) stripped."""
    return [row.rstrip(" \0") for row in screen_rows(raw)]


def render_stream(data, rows=ROWS, columns=COLUMNS):
    """The screen that console bytes leave when written with the BIOS
    teletype (INT 10h 0Eh, as DOSBox does it) on a cleared screen, cursor
    home: CR to column 0, LF down a row, backspace left within the row, bell
    silent, tab blanks to the next multiple of 8; a write in the last column
    wraps, a move below the last row scrolls up. Rows as screen_text."""
    screen = [bytearray(b" " * columns) for _ in range(rows)]
    row = column = 0

    def advance_row():
        nonlocal row
        row += 1
        if row == rows:
            del screen[0]
            screen.append(bytearray(b" " * columns))
            row = rows - 1

    def put(byte):
        nonlocal column
        screen[row][column] = byte
        column += 1
        if column == columns:
            column = 0
            advance_row()

    for byte in data:
        if byte == 7:
            continue
        if byte == 8:
            column = max(column - 1, 0)
        elif byte == 13:
            column = 0
        elif byte == 10:
            advance_row()
        elif byte == 9:
            put(0x20)
            while column % 8:
                put(0x20)
        else:
            put(byte)
    return [bytes(line).decode("cp437").rstrip(" \0") for line in screen]


# --------------------------------------------------------------------------
# The helper programs

def dos_bin():
    return Path(os.environ.get("SFX_DOS_BIN", ROOT / "build" / "dos"))


def dos_test_bin():
    """The tests' helper programs of the DOS build, apart from the deliverables."""
    return Path(os.environ.get("SFX_DOS_TEST_BIN", ROOT / "build" / "dos-test"))


HOW_TO_BUILD = ("make dos, or cmake -S . -B build/dos-obj "
                "-DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake -DSFX_BIN_DIR=build/dos "
                "-DSFX_TEST_BIN_DIR=build/dos-test && cmake --build build/dos-obj")


def dos_program(name):
    """The built DOS program `name` (e.g. "SFXWRAP.COM") as bytes."""
    return built(dos_bin() / name, HOW_TO_BUILD).read_bytes()


def dos_helper(name):
    """The tests' DOS helper program `name` (e.g. "PARAMS.COM") as bytes."""
    return built(dos_test_bin() / name, HOW_TO_BUILD).read_bytes()


_assembled = {}


def _helper(name, source):
    """A nasm helper from the DOS build, else assembled here once."""
    made = dos_test_bin() / name
    if made.exists():
        return made.read_bytes()
    if name not in _assembled:
        _assembled[name] = assemble(HELPERS / source)
    return _assembled[name]


def screen_dumper():
    return _helper("SCRDUMP.COM", "scrdump.asm")


def errorlevel_batch():
    """ERRLVL.BAT FILE: writes ERRORLEVEL (0 to 255) to FILE."""
    lines = ["@ECHO OFF"]
    lines += ["IF ERRORLEVEL %d GOTO L%d" % (n, n) for n in range(255, 0, -1)]
    lines += ["ECHO 0 >%1", "GOTO END"]
    for n in range(255, 0, -1):
        lines += [":L%d" % n, "ECHO %d >%%1" % n, "GOTO END"]
    lines.append(":END")
    return dos_lines(lines)


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


# --------------------------------------------------------------------------
# The run

def _write_tree(folder, files):
    for name, data in files.items():
        target = folder / PurePosixPath(name.replace("\\", "/"))
        if name.endswith("/"):
            target.mkdir(parents=True, exist_ok=True)
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        write_dated(target, data)


def _read_tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file()}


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


def _batch(steps):
    lines = ["@ECHO OFF"]
    for n, step in enumerate(steps, 1):
        folder = step.cwd.replace("/", "\\").strip("\\")
        lines += ["C:", "CD \\" + folder]
        # As typed at the prompt: in the batch a "%" would start a variable.
        command = step.command.replace("%", "%%")
        if step.stdout:
            command += " >%s\\O%d.TXT" % (HARNESS_DRIVE, n)
        if len(command) > MAX_COMMAND:
            raise ValueError("step %d: command line longer than %d characters"
                             % (n, MAX_COMMAND))
        lines.append(command)
        lines.append("CALL %s\\ERRLVL.BAT %s\\E%d.TXT" % (HARNESS_DRIVE, HARNESS_DRIVE, n))
        if step.screen:
            lines.append("%s\\SCRDUMP.COM %s\\S%d.BIN" % (HARNESS_DRIVE, HARNESS_DRIVE, n))
        lines.append("CD \\")
    lines.append("EXIT")
    return dos_lines(lines)


def run_dos(files, steps, programs=None, readonly=(), timeout=60):
    """Runs `steps` in one DOSBox session.

    files: name -> bytes for drive C: ("SUB/X.COM" makes the folder, and
        "SUB/" with any value an empty one), each dated FILE_TIME (dates.py).
    programs: name -> bytes for drive D:, where the steps call them.
    readonly: names among `files` that are read-only for the whole run.
    Returns (list of StepResult, the files on C: afterwards).
    """
    dosbox = tool("dosbox")
    steps = list(steps)
    top = Path(tempfile.mkdtemp(prefix="sfx-dos-"))
    keep = os.environ.get("KEEP_DOS_TMP") == "1"
    try:
        drives = {name: top / name for name in ("c", "d", "e", "home")}
        for path in drives.values():
            path.mkdir()
        _write_tree(drives["c"], files)
        _write_tree(drives["d"], programs or {})
        harness = drives["e"]
        (harness / "ERRLVL.BAT").write_bytes(errorlevel_batch())
        (harness / "SCRDUMP.COM").write_bytes(screen_dumper())
        (harness / "RUN.BAT").write_bytes(_batch(steps))
        conf = top / "dosbox.conf"
        conf.write_text(CONF)

        command = [dosbox, "-conf", str(conf),
                   "-c", 'mount c "%s"' % drives["c"],
                   "-c", 'mount %s "%s"' % (PROGRAM_DRIVE[0].lower(), drives["d"]),
                   "-c", 'mount %s "%s"' % (HARNESS_DRIVE[0].lower(), drives["e"]),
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
            done = sum(1 for n in range(1, len(steps) + 1)
                       if (harness / ("E%d.TXT" % n)).exists())
            raise DosRunError(
                "DOSBox did not finish within %d s; %d of %d steps recorded an exit code; "
                "the next one was %r\n%s" % (timeout, done, len(steps),
                                             steps[done].command if done < len(steps) else "",
                                             _tail(log)))

        results = []
        for n, step in enumerate(steps, 1):
            code_file = harness / ("E%d.TXT" % n)
            if not code_file.exists():
                raise DosRunError("step %d (%r) recorded no exit code\n%s"
                                  % (n, step.command, _tail(log)))
            result = StepResult(int(code_file.read_bytes().split()[0]))
            if step.screen:
                result.screen_raw = (harness / ("S%d.BIN" % n)).read_bytes()
            if step.stdout:
                result.stdout = (harness / ("O%d.TXT" % n)).read_bytes()
            results.append(result)
        return results, _read_tree(drives["c"])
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

