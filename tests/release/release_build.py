"""What the release tests share: the release builds (host and DOS), the
project's version, installing into a temporary root, and one packing run of
an installed packer checked by the installed checker."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from tests.support.dosbox import dos_helper
from tests.support.host import Folder, run

ROOT = Path(__file__).resolve().parents[2]
VERSION = (ROOT / "VERSION").read_text().split()[0]
HOST_BUILD = Path(os.environ.get("SFX_HOST_BUILD", ROOT / "build" / "host"))
DOS_BIN = Path(os.environ.get("SFX_DOS_BIN", ROOT / "build" / "dos"))

# What a DOS user gets, in the order of the release's README.TXT.
DOS_RELEASE = ["SFXWRAP.COM", "SFXPROBE.COM", "LHARC.EXE", "SFXWRAP.DOC", "SFXPROBE.DOC",
               "README.TXT", "FILE_ID.DIZ"]
DOS_TEXTS = ["SFXWRAP.DOC", "SFXPROBE.DOC", "README.TXT", "FILE_ID.DIZ"]

# What `make install` puts under PREFIX (symlinks as "-> target").
INSTALLED = {
    "bin/sfxwrap": "-> ../libexec/sfxkit/sfxwrap",
    "bin/sfxprobe": "-> ../libexec/sfxkit/sfxprobe",
    "libexec/sfxkit/sfxwrap": "program",
    "libexec/sfxkit/sfxprobe": "program",
    "libexec/sfxkit/LHARC.EXE": "program",
    "libexec/sfxkit/COMMAND.COM": "program",
    "share/man/man1/sfxwrap.1": "file",
    "share/man/man1/sfxprobe.1": "file",
    "share/doc/sfxkit/README.md": "file",
    "share/doc/sfxkit/CHANGELOG.md": "file",
    "share/doc/sfxkit/LICENSE": "file",
    **{"share/sfxkit/dos/" + name: "file" for name in DOS_RELEASE},
}

SYSTEM_PATH = "/usr/bin:/bin"


def need(tool):
    path = shutil.which(tool)
    if path is None:
        raise FileNotFoundError(f"{tool} is not installed (tools/ensure-deps.sh installs it)")
    return path


def tree(top):
    """path under top -> "-> target" for a symlink, "program" for an
    executable file, "file" for any other."""
    result = {}
    for path in sorted(top.rglob("*")):
        name = path.relative_to(top).as_posix()
        if path.is_symlink():
            result[name] = "-> " + os.readlink(path)
        elif path.is_file():
            result[name] = "program" if os.access(path, os.X_OK) else "file"
    return result


def install(destdir, prefix):
    """cmake --install of the host release build; returns DESTDIR + PREFIX."""
    if not (HOST_BUILD / "cmake_install.cmake").exists():
        raise FileNotFoundError(f"{HOST_BUILD} is not configured (make host)")
    subprocess.run([need("cmake"), "--install", str(HOST_BUILD), "--prefix", prefix],
                   env=dict(os.environ, DESTDIR=str(destdir)), check=True,
                   capture_output=True)
    return Path(str(destdir) + prefix)


def pack_and_probe(test, sfxwrap, sfxprobe, extra_env=None):
    """The installed packer packs a program, with nothing but the system on
    PATH and no COMSPEC (and `extra_env`); the installed checker flags the
    result and turns it back into an archive that lhasa reads."""
    program = dos_helper("PARAMS.COM")
    env = dict({"PATH": SYSTEM_PATH, "COMSPEC": None}, **(extra_env or {}))
    with Folder({"PARAMS.COM": program}) as folder:
        code, out, err = run(sfxwrap, ["PARAMS.COM", "-v", "/x"], folder.path, env=env)
        test.assertEqual(code, 0, out.decode("latin-1") + err.decode("latin-1"))
        test.assertIn(b"Operation complete:", out)
        files = folder.files()
        test.assertEqual(sorted(files), ["PARAMS.COM", "VEDERAZO.BAT"])
        test.assertEqual(files["PARAMS.COM"][1290 + 2:1290 + 4], b"-l")

        code, out, _ = run(sfxprobe, ["*.COM", "/C"], folder.path, env=env)
        test.assertEqual(code, 0)
        test.assertIn(b"  Found PARAMS.COM: \r\nWarning!  VEDERAZO.BAT found in this file!\r\n"
                      b"   Creating PARAMS.LZH\r\n", out)
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run([need("lhasa"), "xq", str(folder.path / "PARAMS.LZH")],
                           cwd=unpacked, check=True)
            members = {p.name.upper(): p.read_bytes() for p in Path(unpacked).iterdir()}
            test.assertEqual(members, {"QBSBNT.COM": program,
                                       "VEDERAZO.BAT": files["VEDERAZO.BAT"]})
