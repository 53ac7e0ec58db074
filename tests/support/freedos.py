"""Runs DOS programs under the FreeDOS kernel for the tests: the session of
dos_session.py booted from the FreeDOS floppy of tests/fixtures/freedos in
qemu (`qemu-system-i386`, 16 MB, TCG), with the same drives and the same
interface as dosbox.run_dos, so that a test runs its steps on either DOS.

    A:  a copy of the floppy: KERNEL.SYS, FreeCOM as A:\\COMMAND.COM (COMSPEC;
        no PATH), the floppy's CONFIG.SYS, and an AUTOEXEC.BAT of ours that
        CALLs E:\\RUN.BAT and then LEAVE.COM, which ends qemu
    C:, D:, E:  three IDE disks made for the run, one FAT16 partition each
        (65 cylinders x 16 heads x 63 sectors), filled and read back with
        mtools
    B:  (with `medium`) a 1.44 MB FAT12 floppy that qemu write-protects:
        a write on it is FreeDOS's critical error 0, write-protected

FreeDOS keeps written sectors in its buffers: the batch ends normally, and
LEAVE.COM asks DOS to write them all (disk reset) before it leaves through
qemu's isa-debug-exit port. Read-only files get the DOS read-only attribute.

KEEP_DOS_TMP=1 keeps each run's folder (the images, what came off them) and
prints where it is.
"""
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from tests.support.dos_session import (HARNESS_DRIVE, DosRunError, harness_files, read_tree,
                                       step_batch, step_results, timed_out, write_tree)
from tests.support.tools import ROOT, tool

FLOPPY = ROOT / "tests" / "fixtures" / "freedos" / "freedos-boot-1.44MB.img"

# FreeCOM on the floppy; the floppy's CONFIG.SYS sets no PATH.
COMSPEC = r"A:\COMMAND.COM"

CYLINDERS, HEADS, SECTORS = 65, 16, 63
SECTOR_BYTES = 512
PARTITION_START = 63                      # the track after the partition table
DISK_SECTORS = CYLINDERS * HEADS * SECTORS
PARTITION_SECTORS = DISK_SECTORS - PARTITION_START
PARTITION_OFFSET = PARTITION_START * SECTOR_BYTES

# The drives in the order of the IDE disks: DOS gives the first partition of
# each disk the next letter from C: on.
DISKS = ("c", "d", "e")

# LEAVE.COM: the last thing each boot runs.
LEAVE = bytes([
    0xB4, 0x0D, 0xCD, 0x21,               # mov ah,0Dh / int 21h: write every buffer
    0xB0, 0x00, 0xE6, 0xF4,               # mov al,0 / out 0F4h,al: qemu exits
    0xCD, 0x20,                           # int 20h, should the port not be there
])
# isa-debug-exit makes qemu's exit status (value << 1) | 1.
LEFT_THROUGH_THE_PORT = 1

AUTOEXEC = "\r\n".join(["@ECHO OFF", "CLS", "CALL %s\\RUN.BAT" % HARNESS_DRIVE,
                        r"A:\LEAVE.COM", ""]).encode("ascii")


def _mtools_env(top):
    # No user's mtools settings: an empty configuration of our own.
    conf = top / "mtoolsrc"
    conf.touch()
    return dict(os.environ, MTOOLSRC=str(conf), MTOOLS_SKIP_CHECK="1")


def _mtool(name, args, env):
    proc = subprocess.run([tool(name), *args], env=env, capture_output=True,
                          stdin=subprocess.DEVNULL)
    if proc.returncode != 0:
        raise RuntimeError("%s %s failed:\n%s" % (name, " ".join(map(str, args)),
                                                 (proc.stdout + proc.stderr).decode("latin-1")))


def _on_partition(image):
    return "%s@@%d" % (image, PARTITION_OFFSET)


def make_disk(image, env, disk_sectors=DISK_SECTORS):
    """An empty hard disk image of `disk_sectors` (whole cylinders of HEADS x
    SECTORS): one FAT16 partition, marked active."""
    with open(image, "wb") as disk:
        disk.truncate(disk_sectors * SECTOR_BYTES)
    proc = subprocess.run([tool("sfdisk"), "--quiet", str(image)], capture_output=True,
                          input=b"start=%d, type=6, bootable\n" % PARTITION_START)
    if proc.returncode != 0:
        raise RuntimeError("sfdisk failed:\n%s" % (proc.stdout + proc.stderr).decode("latin-1"))
    _mtool("mformat", ["-i", _on_partition(image), "-T", str(disk_sectors - PARTITION_START),
                       "-h", str(HEADS), "-s", str(SECTORS), "-H", str(PARTITION_START),
                       "-r", "64", "::"], env)


def put_tree(image, folder, env):
    """Copies the files and folders under `folder` into the disk's root."""
    entries = sorted(folder.iterdir())
    if entries:
        _mtool("mcopy", ["-s", "-Q", "-m", "-i", _on_partition(image), *entries, "::/"], env)


def get_tree(image, folder, env):
    """Copies everything on the disk into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    _mtool("mcopy", ["-s", "-n", "-m", "-i", _on_partition(image), "::/", str(folder)], env)


def set_readonly(image, names, env):
    for name in names:
        _mtool("mattrib", ["-i", _on_partition(image), "+r", "::/" + name.replace("\\", "/")],
               env)


def run_dos(files, steps, programs=None, readonly=(), timeout=60, medium=None):
    """Runs `steps` in one boot of FreeDOS, as dosbox.run_dos runs them in
    DOSBox: the same arguments, the same result (list of StepResult, the
    files on C: afterwards); `medium`, the files of B:, goes on a
    write-protected floppy."""
    qemu = tool("qemu-system-i386")
    steps = list(steps)
    top = Path(tempfile.mkdtemp(prefix="sfx-freedos-"))
    keep = os.environ.get("KEEP_DOS_TMP") == "1"
    try:
        env = _mtools_env(top)
        given = {name: top / "in" / name for name in DISKS}
        write_tree(given["c"], files)
        write_tree(given["d"], programs or {})
        write_tree(given["e"], dict(harness_files(), **{"RUN.BAT": step_batch(steps, last=())}))
        for name in readonly:
            if not (given["c"] / name.replace("\\", "/")).is_file():
                raise ValueError("read-only file %s is not among the files" % name)
        images = {name: top / ("%s.img" % name.upper()) for name in DISKS}
        for name, image in images.items():
            given[name].mkdir(parents=True, exist_ok=True)
            make_disk(image, env)
            put_tree(image, given[name], env)
        set_readonly(images["c"], readonly, env)

        medium_drive = []
        if medium is not None:
            given["b"] = top / "in" / "b"
            write_tree(given["b"], medium)
            given["b"].mkdir(parents=True, exist_ok=True)
            images["b"] = top / "B.img"
            _mtool("mformat", ["-C", "-i", images["b"], "-f", "1440", "::"], env)
            entries = sorted(given["b"].iterdir())
            if entries:
                _mtool("mcopy", ["-s", "-Q", "-m", "-i", images["b"], *entries, "::/"], env)
            medium_drive = ["-drive", "file=%s,format=raw,if=floppy,index=1,readonly=on"
                            % images["b"]]

        floppy = top / "A.img"
        shutil.copyfile(FLOPPY, floppy)
        floppy.chmod(0o644)
        for name, data in (("AUTOEXEC.BAT", AUTOEXEC), ("LEAVE.COM", LEAVE)):
            (top / name).write_bytes(data)
            _mtool("mcopy", ["-o", "-i", floppy, top / name, "::/" + name], env)

        command = [qemu, "-display", "none", "-m", "16", "-boot", "a", "-no-reboot",
                   "-nic", "none", "-accel", "tcg",
                   "-drive", "file=%s,format=raw,if=floppy,index=0" % floppy, *medium_drive,
                   *[arg for index, name in enumerate(DISKS)
                     for arg in ("-drive", "file=%s,format=raw,if=ide,index=%d"
                                 % (images[name], index))],
                   "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
        proc = subprocess.Popen(command, cwd=top, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        out = {name: top / "out" / name for name in DISKS}
        try:
            log, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            log, _ = proc.communicate()
            get_tree(images["e"], out["e"], env)
            raise timed_out("FreeDOS in qemu", timeout, out["e"], steps, _tail(log))
        if proc.returncode != LEFT_THROUGH_THE_PORT:
            raise DosRunError("qemu ended with %d, not through the exit port\n%s"
                               % (proc.returncode, _tail(log)))
        for name in ("c", "e"):
            get_tree(images[name], out[name], env)
        return step_results(out["e"], steps, _tail(log)), read_tree(out["c"])
    finally:
        if keep:
            print("\nFreeDOS folder kept:", top)
        else:
            shutil.rmtree(top, ignore_errors=True)


def _tail(log, limit=2000):
    return "qemu said:\n" + log.decode("latin-1")[-limit:]
