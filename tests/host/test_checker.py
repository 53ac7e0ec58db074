"""SFXPROBE on the host: every scenario of the shared table, byte for byte,
and what the conversion writes, read back by lhasa and 7-Zip."""
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.fixtures.checker_scenarios import BANNER, HOST_SCENARIOS, SCENARIOS
from tests.host.runner import Folder, host_program, run

LHASA = shutil.which("lhasa")
SEVEN_ZIP = shutil.which("7z")


def expected_folder(scenario):
    """The folder after the run: every file as it was, plus the new ones."""
    after = {name: data for name, data in scenario.files.items()}
    for new, (source, offset) in scenario.made.items():
        after[new] = scenario.files[source][offset:]
    return after


class CheckerScenarios(unittest.TestCase):
    def run_table(self, table):
        program = host_program("sfxprobe")
        for scenario in table:
            with self.subTest(scenario.name), Folder(scenario.files) as folder:
                code, out, err = run(program, scenario.args, folder.path, timeout=20)
                self.assertEqual(out, BANNER + scenario.out)
                self.assertEqual(code, scenario.code)
                self.assertEqual(err, b"")
                self.assertEqual(folder.files(), expected_folder(scenario))

    def test_shared_scenarios(self):
        self.run_table(SCENARIOS)

    def test_host_only_scenarios(self):
        self.run_table(HOST_SCENARIOS)


@unittest.skipUnless(LHASA and SEVEN_ZIP, "lhasa and 7z are needed")
class ConvertedArchivesReadByPeers(unittest.TestCase):
    """Each LZH file the conversion writes passes `lhasa t` and `7z t` and
    unpacks to the members that lhasa finds in the self-extracting file."""

    def unpack(self, archive, into):
        into.mkdir()
        proc = subprocess.run([LHASA, "xw=" + str(into), str(archive)], capture_output=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return {p.name: p.read_bytes() for p in into.iterdir()}

    def test_converted_files(self):
        program = host_program("sfxprobe")
        for scenario in SCENARIOS:
            if not scenario.made:
                continue
            with self.subTest(scenario.name), Folder(scenario.files) as folder:
                code, _, _ = run(program, scenario.args, folder.path, timeout=20)
                self.assertEqual(code, scenario.code)
                for new, (source, _) in scenario.made.items():
                    target = folder.path / new
                    tested = subprocess.run([LHASA, "t", str(target)], capture_output=True)
                    # lhasa exits 0 whatever it finds: read each member's last state.
                    states = [line.split("\r")[-1].rstrip()
                              for line in tested.stdout.decode("latin-1").split("\n") if line]
                    self.assertTrue(states and all(s.endswith("- Tested") for s in states),
                                    tested.stdout)
                    seven = subprocess.run([SEVEN_ZIP, "t", str(target)], capture_output=True)
                    self.assertEqual(seven.returncode, 0, seven.stdout)
                    self.assertIn(b"Everything is Ok", seven.stdout)
                    with tempfile.TemporaryDirectory() as tmp:
                        members = self.unpack(target, Path(tmp) / "lzh")
                        original = self.unpack(folder.path / source, Path(tmp) / "sfx")
                    self.assertTrue(members)
                    self.assertEqual(members, original)


if __name__ == "__main__":
    unittest.main()
