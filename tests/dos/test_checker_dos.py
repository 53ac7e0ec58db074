"""SFXPROBE.COM under DOSBox: the scenarios of the host table, with the same
expected bytes (standard output redirected to a file), exit codes and files.
Every scenario runs in a folder of its own on C:, all in one DOSBox session."""
import shutil
import unittest

from tests.fixtures.checker_scenarios import BANNER, SCENARIOS

try:
    from tests.dos.harness.dosbox import Step, dos_bin, run_dos
except ImportError:  # the harness is not there yet
    run_dos = None

DOS_SCENARIOS = [s for s in SCENARIOS if s.dos]


def case_folder(number):
    return "C%02d" % number


@unittest.skipIf(run_dos is None, "the DOSBox harness is not there")
@unittest.skipUnless(shutil.which("dosbox"), "dosbox is not installed")
class CheckerUnderDos(unittest.TestCase):
    def test_scenarios(self):
        program = dos_bin() / "SFXPROBE.COM"
        if not program.exists():
            self.skipTest(f"{program} is not built")
        files, steps = {}, []
        for number, scenario in enumerate(DOS_SCENARIOS, 1):
            folder = case_folder(number)
            files.update({f"{folder}/{name}": data for name, data in scenario.files.items()})
            steps.append(Step(" ".join([r"D:\SFXPROBE.COM", *scenario.args]), cwd=folder,
                              stdout=True))
        results, after = run_dos(files, steps, programs={"SFXPROBE.COM": program.read_bytes()},
                                 timeout=280)
        self.assertEqual(len(results), len(DOS_SCENARIOS))

        for number, (scenario, result) in enumerate(zip(DOS_SCENARIOS, results), 1):
            folder = case_folder(number) + "/"
            with self.subTest(scenario.name):
                self.assertEqual(result.stdout, BANNER + scenario.out)
                self.assertEqual(result.exit_code, scenario.code)
                # The screen is cleared even though the report went to a file.
                self.assertEqual(result.screen_text, [""] * len(result.screen_text))
                expected = dict(scenario.files)
                for new, (source, offset) in scenario.made.items():
                    expected[new] = scenario.files[source][offset:]
                left = {name[len(folder):]: data for name, data in after.items()
                        if name.startswith(folder)}
                self.assertEqual(left, expected)


if __name__ == "__main__":
    unittest.main()
