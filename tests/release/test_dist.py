"""`make dist`: the ZIP and the 1.44 MB FAT12 floppy image hold the DOS
release, byte for byte as built, and two builds of one commit are the same;
and under DOSBox the floppy, mounted as A:, packs a program on C:, the
result runs it, and the checker flags the result."""
import hashlib
import os
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from tests.support.dosbox import Step, dos_helper, run_dos
from tests.release.release_build import DOS_BIN, DOS_RELEASE, ROOT, VERSION, need

FLOPPY_BYTES = 1474560


def make_dist(out):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    subprocess.run(["sh", str(ROOT / "tools" / "make_dist.sh"), str(DOS_BIN), str(out), VERSION],
                   check=True, capture_output=True, env=env)
    return out / f"sfxkit-{VERSION}.zip", out / f"sfxkit-{VERSION}.img"


def floppy_files(image):
    """name -> bytes of the files in the image's root, read back by mtools."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    listing = subprocess.run([need("mdir"), "-b", "-i", str(image), "::"], check=True,
                             capture_output=True, text=True, env=env).stdout.split()
    files = {}
    with tempfile.TemporaryDirectory() as tmp:
        for entry in listing:
            name = entry.rsplit("/", 1)[-1]
            subprocess.run([need("mcopy"), "-i", str(image), "::" + name, tmp], check=True,
                           env=env)
            files[name] = (Path(tmp) / name).read_bytes()
    return files


class DistFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="sfx-dist-")
        cls.zip, cls.img = make_dist(Path(cls.tmp.name) / "one")
        cls.built = {name: (DOS_BIN / name).read_bytes() for name in DOS_RELEASE}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_zip_holds_the_release_as_built(self):
        with zipfile.ZipFile(self.zip) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(archive.namelist(), DOS_RELEASE)
            self.assertEqual({n: archive.read(n) for n in DOS_RELEASE}, self.built)

    def test_the_image_is_a_fat12_floppy_with_the_same_files(self):
        image = self.img.read_bytes()
        self.assertEqual(len(image), FLOPPY_BYTES)
        self.assertEqual(image[510:512], b"\x55\xaa")
        self.assertEqual(int.from_bytes(image[11:13], "little"), 512)  # bytes per sector
        self.assertEqual(int.from_bytes(image[19:21], "little"), 2880)  # sectors
        self.assertEqual(image[21], 0xF0)  # media: 3.5" 1.44 MB
        self.assertEqual(image[54:62], b"FAT12   ")
        self.assertEqual(floppy_files(self.img), self.built)

    def test_two_builds_of_one_commit_are_the_same(self):
        again_zip, again_img = make_dist(Path(self.tmp.name) / "two")
        self.assertEqual(again_zip.read_bytes(), self.zip.read_bytes())
        self.assertEqual(again_img.read_bytes(), self.img.read_bytes())


class FloppyUnderDosBox(unittest.TestCase):
    """A DOS user's first run, from the release disk in drive A:."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="sfx-floppy-")
        _, cls.img = make_dist(Path(cls.tmp.name))
        cls.before = hashlib.sha256(cls.img.read_bytes()).hexdigest()
        steps = [
            Step(f"IMGMOUNT A {cls.img} -t floppy", screen=False),
            Step(r"SET PATH=A:\;Z:\ ", screen=False),
            Step(r"A:\SFXWRAP.COM PARAMS.COM -v /x", cwd="WORK"),
            # The packer leaves its batch behind; the result never overwrites
            # a file that is there, so it goes first.
            Step("DEL VEDERAZO.BAT", cwd="WORK", screen=False),
            Step("PARAMS.COM", cwd="WORK", screen=False),
            Step(r"A:\SFXPROBE.COM *.COM /C", cwd="WORK", screen=False, stdout=True),
            Step(r"A:\SFXPROBE.COM A:*.CE", screen=False, stdout=True),
        ]
        cls.program = dos_helper("PARAMS.COM")
        cls.results, cls.after = run_dos({"WORK/PARAMS.COM": cls.program}, steps, timeout=90)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_step_ends_with_exit_code_0(self):
        self.assertEqual([r.exit_code for r in self.results], [0] * len(self.results))

    def test_the_packer_from_a_packs_the_program_on_c(self):
        screen = "\n".join(self.results[2].screen_text)
        self.assertIn("Operation complete:", screen)
        self.assertIn("   Original Size:   %10d" % len(self.program), screen)
        self.assertEqual(self.after["WORK/PARAMS.COM"][1290 + 2:1290 + 4], b"-l")

    def test_the_result_runs_the_program_with_its_parameters_and_cleans_up(self):
        self.assertEqual(self.after["WORK/PARAMS.TXT"], b" -v /x")
        self.assertNotIn("WORK/QBSBNT.COM", self.after)

    def test_the_checker_from_a_flags_and_converts_the_result(self):
        self.assertIn(b"  Found PARAMS.COM: \r\nWarning!  VEDERAZO.BAT found in this file!\r\n"
                      b"   Creating PARAMS.LZH\r\n", self.results[5].stdout)
        self.assertIn("WORK/PARAMS.LZH", self.after)

    def test_the_release_disk_itself_is_clean_and_unchanged(self):
        out = self.results[6].stdout
        self.assertIn(b"  Found A:SFXWRAP.COM: Not a LHARC self-extracting file.", out)
        self.assertIn(b"  Found A:SFXPROBE.COM: Not a LHARC self-extracting file.", out)
        self.assertIn(b"  Found A:LHARC.EXE: Not a LHARC self-extracting file.", out)
        self.assertEqual(hashlib.sha256(self.img.read_bytes()).hexdigest(), self.before)


if __name__ == "__main__":
    unittest.main()
