"""What a DOS session of the tests is, whichever DOS runs it: the steps, their
results, the batch that runs them, the screen dumps and the helper programs.

A session runs a list of steps through a batch file, with three drives:

    C:  the test folder: exactly the files the test hands in, and what the
        programs leave there (returned afterwards)
    D:  the programs under test (``programs``), nothing else
    E:  the harness: the batch files, the screen-dump helper and, per step,
        the exit code, the screen dump and the redirected standard output
    B:  (only when asked for) a read-only medium holding the files the test
        hands in for it

After each step the batch records ERRORLEVEL through a chain of
``IF ERRORLEVEL n`` in a CALLed batch, and then runs SCRDUMP.COM, which
copies the text screen (B800:0000, 4000 bytes) to a file.

The runners: dosbox.py (DOSBox's own DOS) and freedos.py (the FreeDOS
kernel and FreeCOM in qemu); kernels.py names them for tests that run on
both.
"""
import os
from dataclasses import dataclass
from pathlib import Path, PurePosixPath

from tests.support.dates import write_dated
from tests.support.tools import ROOT, assemble, built

HELPERS = ROOT / "tests" / "dos" / "helpers"

ROWS = 25
COLUMNS = 80
SCREEN_BYTES = ROWS * COLUMNS * 2
# DOS passes at most 126 characters of a command tail.
MAX_COMMAND = 126

PROGRAM_DRIVE = "D:"
HARNESS_DRIVE = "E:"
# The read-only medium a session may have (run_dos's `medium`): under
# DOSBox a folder mounted as a CD-ROM, under FreeDOS a write-protected
# floppy.
MEDIUM_DRIVE = "B:"


class DosRunError(RuntimeError):
    """The session did not finish the steps: it timed out, or a step left no result."""


@dataclass
class Step:
    """One command line run by the batch.

    command: the DOS command line, e.g. r"D:\\SFXWRAP.COM PROG.COM".
    cwd: folder to run it in ("" for the root), e.g. "CASE1" or "A\\B".
    screen: dump the screen after the step.
    stdout: redirect the step's standard output to a file and return it.
    drive: the drive of `cwd`: C:, or the read-only medium (MEDIUM_DRIVE).
    """
    command: str
    cwd: str = ""
    screen: bool = True
    stdout: bool = False
    drive: str = "C:"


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


def render_stream(data, rows=ROWS, columns=COLUMNS, tabs=True):
    """The screen that console bytes leave when written with the BIOS
    teletype (INT 10h 0Eh) on a cleared screen, cursor home: CR to column 0,
    LF down a row, backspace left within the row, bell silent; a write in
    the last column wraps, a move below the last row scrolls up. A tab
    blanks to the next multiple of 8 as DOSBox's BIOS does it (`tabs`), or
    shows its glyph as IBM's BIOS and the VGA BIOS in qemu do. Rows as
    screen_text."""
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
        elif byte == 9 and tabs:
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
    """ERRLVL.BAT FILE: writes ERRORLEVEL (0 to 255) to FILE, as three digits.

    IF ERRORLEVEL n holds for the code n and every code above it: counting
    up, the last SET that runs gives the digit, hundreds first, then the
    tens and the units behind the digits found so far. Both shells take n
    modulo 256, so the numbers past 255 (260 and up, 256 and up) are not
    asked. 30 lines, no GOTO (FreeCOM seeks a label from the top of the file
    each time, and reads a batch line by line), and no redirection but the
    last (a shell opens a line's redirection whether or not its IF holds).
    """
    lines = ["@ECHO OFF", "SET SFXH=0", "IF ERRORLEVEL 100 SET SFXH=1",
             "IF ERRORLEVEL 200 SET SFXH=2", "SET SFXT=0"]
    for d in range(1, 10):
        guard = "IF NOT %SFXH%==2 " if d > 5 else ""
        lines.append("%sIF ERRORLEVEL %%SFXH%%%d0 SET SFXT=%d" % (guard, d, d))
    lines.append("SET SFXU=0")
    for d in range(1, 10):
        guard = "IF NOT %SFXH%%SFXT%==25 " if d > 5 else ""
        lines.append("%sIF ERRORLEVEL %%SFXH%%%%SFXT%%%d SET SFXU=%d" % (guard, d, d))
    lines += ["ECHO %SFXH%%SFXT%%SFXU% >%1", "SET SFXH=", "SET SFXT=", "SET SFXU="]
    return dos_lines(lines)


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def harness_files():
    """The files every session puts on the harness drive, besides RUN.BAT."""
    return {"ERRLVL.BAT": errorlevel_batch(), "SCRDUMP.COM": screen_dumper()}


# --------------------------------------------------------------------------
# The run

def write_tree(folder, files):
    """Writes name -> bytes under `folder`, each dated FILE_TIME (dates.py);
    "SUB/" makes an empty folder."""
    for name, data in files.items():
        target = folder / PurePosixPath(name.replace("\\", "/"))
        if name.endswith("/"):
            target.mkdir(parents=True, exist_ok=True)
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        write_dated(target, data)


def read_tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def step_batch(steps, last=("EXIT",)):
    """RUN.BAT: each step in its folder on C:, then its exit code and screen
    on the harness drive; `last` ends it."""
    lines = ["@ECHO OFF"]
    for n, step in enumerate(steps, 1):
        folder = step.cwd.replace("/", "\\").strip("\\")
        lines += [step.drive, "CD \\" + folder]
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
    lines += list(last)
    return dos_lines(lines)


def steps_done(harness, steps):
    """How many steps left an exit code in the harness folder."""
    return sum(1 for n in range(1, len(steps) + 1) if (harness / ("E%d.TXT" % n)).exists())


def timed_out(who, timeout, harness, steps, said):
    done = steps_done(harness, steps)
    return DosRunError(
        "%s did not finish within %d s; %d of %d steps recorded an exit code; "
        "the next one was %r\n%s" % (who, timeout, done, len(steps),
                                     steps[done].command if done < len(steps) else "", said))


def step_results(harness, steps, said):
    """The results the steps left in the harness folder."""
    results = []
    for n, step in enumerate(steps, 1):
        code_file = harness / ("E%d.TXT" % n)
        if not code_file.exists():
            raise DosRunError("step %d (%r) recorded no exit code\n%s"
                              % (n, step.command, said))
        result = StepResult(int(code_file.read_bytes().split()[0]))
        if step.screen:
            result.screen_raw = (harness / ("S%d.BIN" % n)).read_bytes()
        if step.stdout:
            result.stdout = (harness / ("O%d.TXT" % n)).read_bytes()
        results.append(result)
    return results
