"""A full disk for real: the run's folder is a small tmpfs, one page larger
on each run, from no room for the first file written up to room for
everything, so that a packing's disk fills while the batch is written,
during run A and during run S, and a conversion's while it writes the LZH.
After each run the same checks hold as under injected faults.

tmpfs counts whole pages per file and nothing for the folder, so the stage
a size stops is known from the sizes of the files a run writes, measured
on an ordinary folder first. Mounting needs root."""
import os
import subprocess
import unittest

from tests.support.host import host_program
from tests.support.textgen import random_bytes
from tests.support.tools import tool
from tests.support.trust import (USER_FILES, Scene, archive_offset, assert_none_broken,
                                 conversion_problems, packing_problems, report)

PAGE = 4096
# Noise does not compress: the archive and the result each take about as
# many pages as the program.
PROGRAM = random_bytes(8, 40000)
FILES = dict(USER_FILES, **{"PROG.COM": PROGRAM})


def pages(size):
    return (size + PAGE - 1) // PAGE


class DiskFull(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.fail("this test mounts a small tmpfs and needs root")
        for name in ("sfxwrap", "sfxprobe", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)

    def scene(self, files):
        scene = Scene(files)
        self.addCleanup(scene.remove)
        self.addCleanup(self.unmount, scene)
        return scene

    def run_on_tmpfs(self, scene, size, program, args):
        subprocess.run([tool("mount"), "-t", "tmpfs", "-o", f"size={size * PAGE // 1024}k",
                        "tmpfs", str(scene.work)], check=True)
        try:
            return scene.run(program, args)
        finally:
            self.unmount(scene)

    def unmount(self, scene):
        if os.path.ismount(scene.work):
            subprocess.run([tool("umount"), str(scene.work)], check=True)

    def test_the_disk_fills_at_each_stage_of_a_packing(self):
        scene = self.scene(FILES)
        # Measured on an ordinary folder: the first page count at which each
        # stage has room.
        clean = scene.run("sfxwrap", ["PROG.COM"])
        self.assertEqual(clean.code, 0, clean.out)
        result = clean.after["PROG.COM"]
        start = sum(pages(len(data)) for data in FILES.values())
        batch = start + pages(len(clean.after["VEDERAZO.BAT"]))
        archive = batch + pages(len(result) - archive_offset(result))
        stages = [("the batch", batch), ("run A", archive),
                  ("run S", archive + pages(len(result)))]

        failures, hit = [], []
        for size in range(start, stages[-1][1] + 1):
            stage = next((what for what, room in stages if size < room), "nothing")
            o = self.run_on_tmpfs(scene, size, "sfxwrap", ["PROG.COM"])
            hit.append((stage, f"{size * 4}k: {stage}, exit {o.code}"))
            problems = packing_problems(o, "PROG.COM", "QSPH.COM", PROGRAM, USER_FILES)
            if problems:
                failures.append(f"{size * 4}k (fills in {stage}), exit {o.code}: "
                                f"{' | '.join(problems)}; output ends {o.out[-120:]!r}")
            for note in o.notes:
                report(f"note {size * 4}k: {note}")
            if stage == "nothing":
                self.assertEqual(o.code, 0, o.out)
        self.assertEqual({stage for stage, _ in hit}, {"the batch", "run A", "run S", "nothing"})
        report(f"== disk full, packing, {len(hit)} sizes: " + "; ".join(t for _, t in hit))
        for line in failures:
            report("FAIL " + line)
        assert_none_broken(self, failures)

    def test_the_disk_fills_while_a_conversion_writes(self):
        packing = self.scene({"PROG.COM": PROGRAM})
        sfx = packing.run("sfxwrap", ["PROG.COM"]).after["PROG.COM"]
        files = dict(USER_FILES, **{"PROG.COM": sfx, "PROG.LZH": b"the user's own archive"})
        scene = self.scene(files)
        start = sum(pages(len(data)) for data in files.values())
        room = start + pages(len(sfx) - archive_offset(sfx))
        failures, hit = [], []
        for size in range(start, room + 1):
            o = self.run_on_tmpfs(scene, size, "sfxprobe", ["*.COM", "/C"])
            hit.append(f"{size * 4}k: exit {o.code}")
            problems = conversion_problems(o, {"PROG.COM": "PROG.LZI"})
            if problems:
                failures.append(f"{size * 4}k, exit {o.code}: {' | '.join(problems)};"
                                f" output ends {o.out[-120:]!r}")
            for note in o.notes:
                report(f"note /C {size * 4}k: {note}")
            if size == room:
                self.assertEqual(o.code, 0, o.out)
                self.assertIn("PROG.LZI", o.after)
        report(f"== disk full, /C, {len(hit)} sizes: " + "; ".join(hit))
        for line in failures:
            report("FAIL " + line)
        assert_none_broken(self, failures)


if __name__ == "__main__":
    unittest.main()
