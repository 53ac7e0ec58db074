"""A full disk for real: the packing run's folder is a small tmpfs, one page
larger on each run, from no room for the batch up to room for everything,
so that the disk fills while the batch is written, during run A and during
run S. After each run the same checks hold as under injected faults.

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
                                 packing_problems, report)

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
        self.scene = Scene(FILES)
        self.addCleanup(self.scene.remove)
        self.addCleanup(self.unmount)

    def mount(self, kilobytes):
        subprocess.run([tool("mount"), "-t", "tmpfs", "-o", f"size={kilobytes}k", "tmpfs",
                        str(self.scene.work)], check=True)

    def unmount(self):
        if os.path.ismount(self.scene.work):
            subprocess.run([tool("umount"), str(self.scene.work)], check=True)

    def stages(self):
        """The first page count at which each stage has room: the batch, the
        archive (run A), the result (run S)."""
        clean = self.scene.run("sfxwrap", ["PROG.COM"])
        self.assertEqual(clean.code, 0, clean.out)
        result = clean.after["PROG.COM"]
        start = sum(pages(len(data)) for data in FILES.values())
        batch = start + pages(len(clean.after["VEDERAZO.BAT"]))
        archive = batch + pages(len(result) - archive_offset(result))
        return start, [("the batch", batch), ("run A", archive),
                       ("run S", archive + pages(len(result)))]

    def test_the_disk_fills_at_each_stage(self):
        start, stages = self.stages()
        failures, hit = [], []
        for size in range(start, stages[-1][1] + 1):
            stage = next((what for what, room in stages if size < room), "nothing")
            self.mount(size * PAGE // 1024)
            o = self.scene.run("sfxwrap", ["PROG.COM"])
            self.unmount()
            hit.append(f"{size * 4}k: {stage}, exit {o.code}")
            problems = packing_problems(o, "PROG.COM", "QSPH.COM", PROGRAM, USER_FILES)
            if problems:
                failures.append(f"{size * 4}k (fills in {stage}), exit {o.code}: "
                                f"{' | '.join(problems)}; output ends {o.out[-120:]!r}")
            for note in o.notes:
                report(f"note {size * 4}k: {note}")
            if stage == "nothing":
                self.assertEqual(o.code, 0, o.out)
        self.assertEqual({line.split(": ")[1].split(",")[0] for line in hit},
                         {"the batch", "run A", "run S", "nothing"})
        report(f"== disk full, {len(hit)} sizes: " + "; ".join(hit))
        for line in failures:
            report("FAIL " + line)
        assert_none_broken(self, failures)


if __name__ == "__main__":
    unittest.main()
