"""One boot of the FreeDOS kernel in qemu, for the benchmarks that need a
real DOS kernel (the boot floppy and how it boots: /work/shared/dos, or
FREEDOS_IMG).

run_batch(drive_c, lines) copies the folder `drive_c` (a Path) onto a
FAT16 hard disk C: (65 x 16 x 63, one partition made with sfdisk and
mformat), boots the floppy with 16 MB and the disk's CONFIG.SYS, whose
AUTOEXEC.BAT calls C:\\RUN.BAT (the `lines`) and then ends qemu through
isa-debug-exit; afterwards the disk's files replace the folder's.
Needs qemu-system-i386, mtools and sfdisk (apt-get install
qemu-system-x86 mtools fdisk).
"""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

FLOPPY = Path(os.environ.get("FREEDOS_IMG", "/work/shared/dos/freedos-boot-1.44MB.img"))
CYLINDERS, HEADS, SECTORS = 65, 16, 63
START = 63
# mov al, 0 / out 0F4h, al / int 20h: isa-debug-exit ends qemu.
EXIT_PROGRAM = bytes([0xB0, 0x00, 0xE6, 0xF4, 0xCD, 0x20])


def _run(*command, **kwargs):
    subprocess.run(command, check=True, capture_output=True, **kwargs)


def _disk(path):
    total = CYLINDERS * HEADS * SECTORS
    with open(path, "wb") as image:
        image.truncate(total * 512)
    _run("sfdisk", "-q", str(path), input=f"start={START}, type=6, bootable\n".encode())
    _run("mformat", "-i", f"{path}@@{START * 512}", "-T", str(total - START), "-h", str(HEADS),
         "-s", str(SECTORS), "-H", str(START), "-r", "64", "::")


def run_batch(drive_c, lines, timeout=1800):
    if not FLOPPY.exists():
        raise SystemExit(f"{FLOPPY} is missing (FREEDOS_IMG names another)")
    work = Path(tempfile.mkdtemp(prefix="sfx-freedos-"))
    try:
        floppy = work / "A.img"
        shutil.copyfile(FLOPPY, floppy)
        autoexec = b"@echo off\r\nC:\r\nCD \\\r\nCALL C:\\RUN.BAT\r\nC:\\QEMUEXIT.COM\r\n"
        (work / "AUTOEXEC.BAT").write_bytes(autoexec)
        _run("mcopy", "-o", "-i", str(floppy), str(work / "AUTOEXEC.BAT"), "::AUTOEXEC.BAT")
        (drive_c / "RUN.BAT").write_bytes("\r\n".join(lines).encode() + b"\r\n")
        (drive_c / "QEMUEXIT.COM").write_bytes(EXIT_PROGRAM)
        disk = work / "C.img"
        _disk(disk)
        target = f"{disk}@@{START * 512}"
        entries = [str(p) for p in drive_c.iterdir()]
        _run("mcopy", "-s", "-i", target, *entries, "::")
        subprocess.run(["qemu-system-i386", "-display", "none", "-m", "16", "-boot", "a",
                        "-drive", f"file={floppy},format=raw,if=floppy",
                        "-drive", f"file={disk},format=raw,if=ide",
                        "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"],
                       capture_output=True, timeout=timeout)
        shutil.rmtree(drive_c)
        drive_c.mkdir()
        _run("mcopy", "-s", "-n", "-i", target, "::*", str(drive_c))
    finally:
        shutil.rmtree(work, ignore_errors=True)
