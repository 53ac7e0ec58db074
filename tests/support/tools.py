"""The outside tools the tests call, and the one rule for a missing one: the
test fails and says which tool and which Debian package to install (`make
deps` installs them all). A test never skips for want of a tool or a build.
"""
import shutil
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# tool -> the Debian package that brings it
PACKAGES = {
    "lhasa": "lhasa",
    "jlha": "jlha-utils",
    "7z": "p7zip-full",
    "bsdtar": "libarchive-tools",
    "nasm": "nasm",
    "dosbox": "dosbox",
    "strace": "strace",
    "jq": "jq",
    "setpriv": "util-linux",
    "setsid": "util-linux",
    "mount": "mount",
    "umount": "mount",
    "qemu-system-i386": "qemu-system-x86",
    "sfdisk": "fdisk",
    "mformat": "mtools",
    "mcopy": "mtools",
    "mattrib": "mtools",
}


class Missing(AssertionError):
    """A tool or a build the test needs is not there. An AssertionError, so
    that a test method counts it as a failure and a class set-up as an
    error: the run is red either way."""


def tool(name):
    """The path of the installed tool `name`; fails the test without it."""
    # sfdisk lives in /usr/sbin, which a user's PATH may leave out.
    path = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if path is None:
        raise Missing("%s is not installed: install the Debian package %s (make deps)"
                      % (name, PACKAGES[name]))
    return path


def built(path, how="make"):
    """`path` as a Path when the build made it; fails the test otherwise."""
    path = Path(path)
    if not path.exists():
        raise Missing("%s is not built (%s)" % (path, how))
    return path


def assemble(source):
    """The flat binary nasm makes of `source` (a Path to an .asm file, or
    the assembly text itself)."""
    with tempfile.TemporaryDirectory(prefix="sfx-nasm-") as tmp:
        if isinstance(source, str):
            text, source = source, Path(tmp) / "source.asm"
            source.write_text(text)
        out = Path(tmp) / "out.bin"
        proc = subprocess.run([tool("nasm"), "-f", "bin", "-o", str(out), str(source)],
                              capture_output=True)
        if proc.returncode != 0:
            raise AssertionError("nasm cannot assemble %s:\n%s"
                                 % (source, proc.stderr.decode("latin-1")))
        return out.read_bytes()
