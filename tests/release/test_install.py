"""`make install` into a temporary DESTDIR: every file in its place under
PREFIX, the commands as relative symlinks into libexec, and an installed
packer that packs with nothing but the system on PATH, found however it is
started."""
import os
import tempfile
import unittest
from pathlib import Path

from tests.release.release_build import (DOS_BIN, DOS_RELEASE, INSTALLED, VERSION, install,
                                         pack_and_probe, tree)

PREFIXES = ["/usr", "/opt/sfxkit"]


class Install(unittest.TestCase):
    def setUp(self):
        self.destdir = Path(tempfile.mkdtemp(prefix="sfx-install-"))
        self.addCleanup(lambda: os.system(f"rm -rf '{self.destdir}'"))

    def test_every_file_lands_under_the_prefix_and_nothing_else(self):
        for prefix in PREFIXES:
            with self.subTest(prefix):
                top = install(self.destdir / prefix.strip("/").replace("/", "_"), prefix)
                self.assertEqual(tree(top), INSTALLED)
                for name in DOS_RELEASE:
                    self.assertEqual((top / "share/sfxkit/dos" / name).read_bytes(),
                                     (DOS_BIN / name).read_bytes(), name)
                page = (top / "share/man/man1/sfxwrap.1").read_text()
                self.assertTrue(page.startswith(f'.TH SFXWRAP 1 '), page[:80])
                self.assertIn(f'"sfxkit {VERSION}"', page.splitlines()[0])

    def test_the_installed_commands_pack_and_probe_with_only_the_system_on_path(self):
        top = install(self.destdir, "/usr")
        # Started through its bin symlink, by its real file, and through a
        # symlink of the user's own that points at the bin symlink.
        own = self.destdir / "home" / "bin"
        own.mkdir(parents=True)
        (own / "sfxwrap").symlink_to(top / "bin" / "sfxwrap")
        (own / "sfxprobe").symlink_to(top / "bin" / "sfxprobe")
        for label, folder in [("bin", top / "bin"), ("libexec", top / "libexec/sfxkit"),
                              ("user symlink", own)]:
            with self.subTest(label):
                pack_and_probe(self, folder / "sfxwrap", folder / "sfxprobe")

    def test_the_installed_programs_honour_no_test_control(self):
        # The test build fails the first file call, or ends with exit code 2
        # on a control it cannot read; the installed programs never look.
        top = install(self.destdir, "/usr")
        log = self.destdir / "faults.log"
        for control in ("call=1,error=5", "count", "not a control"):
            with self.subTest(control):
                pack_and_probe(self, top / "bin" / "sfxwrap", top / "bin" / "sfxprobe",
                               {"SFX_FAULT": control, "SFX_FAULT_LOG": str(log)})
                self.assertFalse(log.exists())


if __name__ == "__main__":
    unittest.main()
