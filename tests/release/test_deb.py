"""`make deb`: the package installs with dpkg into a temporary root (a dpkg
database of its own, the machine's libraries standing in for the declared
dependencies), puts everything `make install` puts under /usr in its place,
verifies, packs and probes from there, removes without a trace, and passes
lintian without an error or a warning."""
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.release.release_build import (INSTALLED, ROOT, VERSION, HOST_BUILD, need,
                                         pack_and_probe, tree)

# What Debian asks for beside the installed files: the man pages compressed,
# copyright and changelogs in the documentation folder.
DEBIAN_NAMES = {"share/man/man1/sfxwrap.1": "share/man/man1/sfxwrap.1.gz",
                "share/man/man1/sfxprobe.1": "share/man/man1/sfxprobe.1.gz",
                "share/doc/sfxkit/CHANGELOG.md": "share/doc/sfxkit/changelog.gz"}
DEBIAN_EXTRA = {"share/doc/sfxkit/copyright": "file",
                "share/doc/sfxkit/changelog.Debian.gz": "file"}


def packaged_tree():
    files = {DEBIAN_NAMES.get(name, name): kind for name, kind in INSTALLED.items()
             if name != "share/doc/sfxkit/LICENSE"}  # Debian's copyright carries it
    files.update(DEBIAN_EXTRA)
    return files


def dpkg(root, *args):
    return subprocess.run([need("dpkg"), f"--root={root}", "--log=/dev/null", *args],
                          capture_output=True, text=True)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="sfx-deb-"))
        arch = subprocess.run([need("dpkg"), "--print-architecture"], capture_output=True,
                              text=True, check=True).stdout.strip()
        subprocess.run(["sh", str(ROOT / "tools" / "make_deb.sh"), str(HOST_BUILD),
                        str(cls.tmp / "out"), VERSION], check=True, capture_output=True)
        cls.deb = cls.tmp / "out" / f"sfxkit_{VERSION}_{arch}.deb"
        cls.root = cls.tmp / "root"
        for folder in ("info", "updates", "triggers"):
            (cls.root / "var/lib/dpkg" / folder).mkdir(parents=True)
        for name in ("status", "available"):
            (cls.root / "var/lib/dpkg" / name).touch()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def install(self):
        proc = dpkg(self.root, "--force-depends", "-i", str(self.deb))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def test_control_fields(self):
        fields = subprocess.run([need("dpkg-deb"), "-f", str(self.deb)], capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("Package: sfxkit\n", fields)
        self.assertIn(f"Version: {VERSION}\n", fields)
        self.assertRegex(fields, r"Depends: .*libc6 \(>= ")
        self.assertRegex(fields, r"Installed-Size: [1-9]")

    def test_installs_verifies_works_and_removes(self):
        self.install()
        self.assertIn("Status: install ok installed", dpkg(self.root, "-s", "sfxkit").stdout)
        self.assertEqual(tree(self.root / "usr"), packaged_tree())
        verify = dpkg(self.root, "--verify", "sfxkit")
        self.assertEqual((verify.returncode, verify.stdout), (0, ""))
        usr = self.root / "usr"
        pack_and_probe(self, usr / "bin" / "sfxwrap", usr / "bin" / "sfxprobe")

        removed = dpkg(self.root, "--force-depends", "--purge", "sfxkit")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual(tree(self.root / "usr") if (self.root / "usr").exists() else {}, {})

    def test_lintian_finds_no_error_or_warning(self):
        proc = subprocess.run([need("lintian"), "--fail-on", "none", str(self.deb)],
                              capture_output=True, text=True)
        tags = [line for line in proc.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [], proc.stdout)
        self.assertEqual(proc.returncode, 0, proc.stderr)


if __name__ == "__main__":
    unittest.main()
