"""SFXPROBE.COM under DOSBox: the scenarios of the host table, with the same
expected bytes (standard output redirected to a file), exit codes and files.
Every scenario runs in a folder of its own on C:, all in one DOSBox session."""
import unittest

from tests.fixtures.checker_scenarios import BANNER, SCENARIOS
from tests.support.dosbox import Step, dos_program, run_dos

DOS_SCENARIOS = [s for s in SCENARIOS if s.dos]


def case_folder(number):
    return "C%02d" % number


class CheckerUnderDos(unittest.TestCase):
    def test_scenarios(self):
        program = dos_program("SFXPROBE.COM")
        files, steps = {}, []
        for number, scenario in enumerate(DOS_SCENARIOS, 1):
            folder = case_folder(number)
            files.update({f"{folder}/{name}": data for name, data in scenario.files.items()})
            steps.append(Step(" ".join([r"D:\SFXPROBE.COM", *scenario.args]), cwd=folder,
                              stdout=True))
        results, after = run_dos(files, steps, programs={"SFXPROBE.COM": program},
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
