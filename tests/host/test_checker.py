"""SFXPROBE on the host: every scenario of the shared table, byte for byte,
and what the conversion writes, read back by lhasa and 7-Zip."""
import subprocess
import unittest

from tests.fixtures.checker_scenarios import (BANNER, HOST_SCENARIOS, MEMBERS, SCENARIOS,
                                              host_stderr)
from tests.support.host import Folder, host_program, run
from tests.support.lzh import parse_archive
from tests.support.peers import lhasa_test, lhasa_unpack, seven_zip_test
from tests.support.tools import tool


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
                # Words a shell could have expanded are warned of, apart.
                self.assertEqual(err, host_stderr(scenario.args, scenario.files))
                self.assertEqual(folder.files(), expected_folder(scenario))

    def test_shared_scenarios(self):
        self.run_table([s for s in SCENARIOS if s.host])

    def test_host_only_scenarios(self):
        self.run_table(HOST_SCENARIOS)


class ConvertedArchivesReadByPeers(unittest.TestCase):
    """Each LZH file the conversion writes passes `lhasa t` and `7z t` and
    unpacks to the members that lhasa finds in the self-extracting file."""

    def test_converted_files(self):
        program = host_program("sfxprobe")
        for scenario in SCENARIOS:
            if not scenario.made or not scenario.host:
                continue
            with self.subTest(scenario.name), Folder(scenario.files) as folder:
                code, _, _ = run(program, scenario.args, folder.path, timeout=20)
                self.assertEqual(code, scenario.code)
                for new, (source, offset) in scenario.made.items():
                    target = folder.path / new
                    names = [m["name"].decode("latin-1")
                             for m in parse_archive(self, scenario.files[source], offset)]
                    self.assertTrue(names)
                    if "lhasa" in scenario.peers:
                        lhasa_test(self, target, names)
                        self.assertEqual(lhasa_unpack(self, target),
                                         lhasa_unpack(self, folder.path / source))
                    if "7z" in scenario.peers:
                        seven_zip_test(self, target, names)


class TestAgreesWithLhasa(unittest.TestCase):
    """/T finds damage in member data exactly where `lhasa t` finds it (lhasa
    calls every fault a CRC error and exits 0: its lines count)."""

    # The files whose faults, if any, lie in member data, not in the chain.
    FILES = ["SOUND.COM", "SOUND.EXE", "FLIPSTOR.COM", "FLIPLH5.COM", "CUT.COM", "LONGBAT.COM"]

    def test_same_verdicts(self):
        program = host_program("sfxprobe")
        verdicts = {}
        for name in self.FILES:
            data = MEMBERS[name]
            offset = 1322 if name.endswith(".EXE") else 1290
            with self.subTest(name), Folder({name: data, "TAIL.LZH": data[offset:]}) as folder:
                code, out, _ = run(program, [name, "/T"], folder.path, timeout=20)
                self.assertEqual(code, 0)
                ours = b"   Damaged: " in out
                self.assertTrue(ours or b" members are sound." in out, out)
                proc = subprocess.run([tool("lhasa"), "t", str(folder.path / "TAIL.LZH")],
                                      capture_output=True, timeout=60)
                text = proc.stdout.decode("latin-1").lower()
                theirs = proc.returncode != 0 or "error" in text
                self.assertEqual(ours, theirs, text)
                verdicts[name] = ours
        # Both verdicts occur, or the comparison shows nothing.
        self.assertEqual(set(verdicts.values()), {True, False})


if __name__ == "__main__":
    unittest.main()
