"""What must hold after any run of the packer or of `sfxprobe *.COM /C`,
however it ended: the program is never lost, success is never claimed over
an unsound result, a failure never exits 0, and nothing the user had is
touched. Shared by the fault-injection walks and the full-disk runs.

A scene is a root folder holding the work folder (the current folder of the
run) and a file of its own beside it, so that writes outside the work
folder show."""
import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from tests.support.dates import write_dated
from tests.support.host import HOST_BIN, run
from tests.support.tools import tool

SFX_OFFSETS = (1290, 1322)
BATCH = "VEDERAZO.BAT"
# Files of the user's beside the program: no run may touch them.
USER_FILES = {"README.TXT": b"Read me first.\r\n", "OTHER.EXE": b"MZ" + bytes(600)}


def report(text):
    """Appends a line to the file SFX_TRUST_REPORT names, if any: the walks'
    figures and findings, for reading after a run."""
    path = os.environ.get("SFX_TRUST_REPORT")
    if path:
        with open(path, "a") as f:
            f.write(text + "\n")


def archive_offset(data):
    for offset in SFX_OFFSETS:
        if data[offset + 2:offset + 4] == b"-l":
            return offset
    return None


def snapshot(folder):
    """name ('/' separated, relative) -> bytes for the files, ("link", target)
    for links (never followed), ("fifo",) and ("device",) for the others."""
    found = {}
    for p in sorted(Path(folder).rglob("*")):
        rel = p.relative_to(folder).as_posix()
        if p.is_symlink():
            found[rel] = ("link", os.readlink(p))
        elif p.is_fifo():
            found[rel] = ("fifo",)
        elif p.is_char_device() or p.is_block_device():
            found[rel] = ("device",)
        elif p.is_file():
            found[rel] = p.read_bytes()
    return found


def tool_state():
    """Size and change time of the host programs: none of them may be written."""
    return {p.name: (p.stat().st_size, p.stat().st_mtime_ns) for p in HOST_BIN.iterdir()
            if p.is_file()}


def unpack(archive):
    """lhasa's view of an LZH archive: (problem or None, {NAME: bytes})."""
    scratch = Path(tempfile.mkdtemp(prefix="sfx-unpack-"))
    try:
        (scratch / "A.LZH").write_bytes(archive)
        out = scratch / "out"
        out.mkdir()
        test = subprocess.run([tool("lhasa"), "t", "../A.LZH"], cwd=out, capture_output=True)
        text = (test.stdout + test.stderr).lower()
        if test.returncode != 0 or b"error" in text or b"fail" in text:
            last = text.replace(b"\r", b"\n").strip().splitlines()[-1:]
            return f"lhasa t: exit {test.returncode}: {b''.join(last).decode(errors='replace')}", {}
        extract = subprocess.run([tool("lhasa"), "xq", "../A.LZH"], cwd=out, capture_output=True)
        if extract.returncode != 0:
            return f"lhasa x: exit {extract.returncode}", {}
        return None, {p.name.upper(): p.read_bytes() for p in out.iterdir() if p.is_file()}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def self_extracting_problem(data, hidden, program):
    """None when `data` is a self-extracting file that the checker flags and
    whose archive lhasa tests and unpacks to the batch and the program under
    its hidden name; else what is wrong."""
    offset = archive_offset(data)
    if offset is None:
        return "no archive at 1290 or 1322"
    scratch = Path(tempfile.mkdtemp(prefix="sfx-probe-"))
    try:
        (scratch / "R.COM").write_bytes(data)
        code, out, _ = run(HOST_BIN / "sfxprobe", ["R.COM"], scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if b"Warning!  VEDERAZO.BAT found in this file!" not in out:
        return f"the checker does not flag it (exit {code}): {out[-120:]!r}"
    problem, members = unpack(data[offset:])
    if problem:
        return problem
    if members.get(hidden) != program:
        return f"{hidden} in the archive is {'missing' if hidden not in members else 'different'}"
    if BATCH not in members:
        return "no VEDERAZO.BAT in the archive"
    return None


def assert_none_broken(case, failures):
    """Fails `case` with every broken run listed, one a line."""
    if failures:
        case.fail(f"{len(failures)} runs broke what must hold:\n" + "\n".join(failures))


@dataclass
class Outcome:
    code: int
    out: bytes
    err: bytes
    before: dict
    after: dict
    outside_before: dict
    outside_after: dict
    tools_before: dict
    tools_after: dict
    log: str = ""
    notes: list = field(default_factory=list)


class Scene:
    """A root folder: work/ (the run's current folder, filled from `files`)
    and OUTSIDE.TXT beside it. The work folder may be a mount point."""

    def __init__(self, files, mount=None):
        self.root = Path(tempfile.mkdtemp(prefix="sfx-trust-"))
        self.work = self.root / "work"
        self.work.mkdir()
        (self.root / "OUTSIDE.TXT").write_bytes(b"not the program's\r\n")
        self.logs = Path(tempfile.mkdtemp(prefix="sfx-trust-log-"))
        self.files = files
        self.mount = mount  # a callable that mounts over self.work, or None

    def fill(self):
        for p in self.work.iterdir():
            if p.is_dir() and not p.is_symlink():
                shutil.rmtree(p)
            else:
                p.unlink()
        for name, data in self.files.items():
            write_dated(self.work / name, data)

    def run(self, program, args, env=None):
        self.fill()
        log = self.logs / "calls"
        if log.exists():
            log.unlink()
        full_env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin", "SFX_FAULT_LOG": str(log)}
        full_env.update(env or {})
        before, outside, tools = snapshot(self.work), self.outside(), tool_state()
        code, out, err = run(HOST_BIN / program, args, self.work, full_env)
        return Outcome(code, out, err, before, snapshot(self.work), outside, self.outside(),
                       tools, tool_state(), log.read_text() if log.exists() else "")

    def outside(self):
        return {k: v for k, v in snapshot(self.root).items() if not k.startswith("work/")}

    def remove(self):
        shutil.rmtree(self.logs, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)


def calls(log, program, arg=None):
    """The file calls one process logged: [(N, 'Service detail...')]."""
    result = []
    for line in log.splitlines():
        parts = line.split(" ", 3)
        if len(parts) == 4 and parts[0] == program:
            result.append((int(parts[2]), parts[3]))
    return result


def faulted_call(log):
    for line in log.splitlines():
        if " FAULT" in line:
            return line
    return None


def common_problems(o):
    problems = []
    if o.outside_after != o.outside_before:
        changed = sorted(set(o.outside_after) ^ set(o.outside_before) |
                         {k for k in o.outside_before
                          if o.outside_after.get(k) != o.outside_before[k]})
        problems.append(f"outside the folder changed: {changed}")
    if o.tools_after != o.tools_before:
        problems.append("a host program was written")
    if b"ERROR: AddressSanitizer" in o.err or b"runtime error:" in o.err:
        problems.append(f"sanitizer: {o.err[-300:]!r}")
    return problems


def packing_problems(o, name, hidden, program, user_files, archive_checked=False):
    """The invariants of a packing run of `name` (its bytes `program`, its
    hidden name `hidden`); `user_files` must come through unchanged. With
    `archive_checked` (a fault past the packer's check of NAME.LZH), a failed
    run that gives the program back leaves no NAME.LZH either."""
    problems = common_problems(o)
    archive = name.rsplit(".", 1)[0] + ".LZH"
    if (archive_checked and o.code != 0 and o.after.get(name) == program
            and archive in o.after and archive not in o.before):
        problems.append(f"{archive} left after the failure, the program back")
    kept = o.after.get(name) == program
    results = [r for r in (name, name[:-3] + "COM", name[:-3] + "EXE")
               if r in o.after and o.after[r] != o.before.get(r)]
    sound = {}
    for r in dict.fromkeys(results):
        sound[r] = self_extracting_problem(o.after[r], hidden, program)
    packed = [r for r, problem in sound.items() if problem is None]
    if not kept and not packed:
        where = (f"only under {hidden}" if o.after.get(hidden) == program else
                 "nowhere")
        problems.append(f"program lost: {name} is "
                        f"{'missing' if name not in o.after else 'not the program'}, "
                        f"the program is {where}; results: {sound}")
    saved = b"bytes saved." in o.out
    if saved and not packed:
        problems.append(f"'bytes saved' without a sound result: {sound}")
    if saved and packed:
        sizes = re.findall(rb"   (Original|Compressed) Size: +(-?\d+)\r\n", o.out)
        if dict(sizes) != {b"Original": b"%d" % len(program),
                           b"Compressed": b"%d" % len(o.after[packed[0]])}:
            problems.append(f"the sizes reported are not the program's and {packed[0]}'s:"
                            f" {sizes}")
    if o.code == 0 and saved and packed:
        extra = sorted(set(o.after) - set(user_files) - {BATCH, packed[0]})
        if extra:
            problems.append(f"exit 0 leaves {extra} behind")
    if o.code == 0 and not (saved and packed):
        problems.append("exit 0 without a sound result and its report"
                        f" (kept={kept}, results={sound})")
    for f in user_files:
        if o.after.get(f) != o.before.get(f):
            problems.append(f"user file {f} changed"
                            f"{' (gone)' if f not in o.after else ''}")
    if o.code != 0:
        left = sorted(set(o.after) - set(o.before) - {BATCH})
        if o.after.get(hidden) == program and kept:
            left = [f for f in left if f != hidden] + [f"{hidden} (a second copy)"]
        if left:
            o.notes.append(f"left after the failure: {left}")
    return problems


def conversion_problems(o, sources):
    """The invariants of `sfxprobe *.COM /C`: `sources` maps each
    self-extracting file to the one name its archive part may be written to
    (the first free one). Whatever the search did not reach is not claimed;
    what the output says it creates must be whole, and a run that failed
    leaves no part of one behind."""
    problems = common_problems(o)
    for f, data in o.before.items():
        if o.after.get(f) != data:
            problems.append(f"{f} changed{' (gone)' if f not in o.after else ''}")
    claimed = [line.split(b"Creating ", 1)[1].decode(errors="replace")
               for line in o.out.split(b"\r\n") if line.startswith(b"   Creating ")]
    targets = {name: source for source, name in sources.items()}
    for f in claimed:
        if f not in targets:
            problems.append(f"creates {f}, not the first free name")
    for f in sorted(set(o.after) - set(o.before)):
        if f not in targets:
            problems.append(f"unexpected new file {f}")
            continue
        whole = o.before[targets[f]][archive_offset(o.before[targets[f]]):]
        if o.after[f] == whole:
            continue
        cut = len(o.after[f]) < len(whole) and whole.startswith(o.after[f])
        what = f"cut ({len(o.after[f])} of {len(whole)} bytes)" if cut else "not the archive part"
        if o.code == 0:
            problems.append(f"{f} is {what} and the run exits 0")
        else:
            problems.append(f"{f} left {what} after the failure")
    if o.code == 0:
        for f in claimed:
            if f in targets and f not in o.after:
                problems.append(f"says it creates {f}, exits 0, and there is none")
    return problems
