"""The processor check of the DOS start-up, under DOSBox. DOSBox emulates a
386 or later, so the test patches the check's verdict for an 8086 (the
conditional jump after `and ax,0F000h; cmp ax,0F000h`) into an unconditional
one: the programs then take the road an 8086 takes, all the way through DOS,
and must say so in one line and exit with 1. The unpatched programs pass the
check in the same run."""
import unittest

from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_program, run_dos

# and ax,0F000h / cmp ax,0F000h / je too_old
VERDICT_8086 = bytes.fromhex("2500f03d00f074")
JMP_SHORT = 0xEB
MESSAGE = b"This program needs an 80386 or later processor.\r\n"
# Each program, and its exit code after the usage text it shows when started
# without parameters.
PROGRAMS = [("SFXWRAP.COM", 0), ("SFXPROBE.COM", 0), ("LHARC.EXE", 1)]
NAMES = [name for name, _ in PROGRAMS]


def as_on_an_8086(image):
    at = image.find(VERDICT_8086)
    if at < 0 or image.find(VERDICT_8086, at + 1) >= 0:
        raise AssertionError("the 8086 verdict is not found once in the image")
    if at >= 64:
        raise AssertionError("the processor check is not at the start of the image")
    patched = bytearray(image)
    patched[at + len(VERDICT_8086) - 1] = JMP_SHORT
    return bytes(patched)


def old_name(name):
    """OLDWRAP.COM for SFXWRAP.COM: the patched copy beside the original."""
    return "OLD" + name[3:]


class ProcessorCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        images = {name: dos_program(name) for name in NAMES}
        programs = dict(images)
        programs.update({old_name(n): as_on_an_8086(images[n]) for n in NAMES})
        steps = []
        for name in NAMES:
            steps.append(Step(rf"{PROGRAM_DRIVE}\{old_name(name)}", stdout=True))
            steps.append(Step(rf"{PROGRAM_DRIVE}\{name}", stdout=True))
        cls.results, cls.after = run_dos({}, steps, programs=programs, timeout=60)

    def test_an_older_processor_gets_one_line_and_exit_code_1(self):
        for n, name in enumerate(NAMES):
            with self.subTest(name):
                result = self.results[2 * n]
                self.assertEqual(result.stdout, MESSAGE)
                self.assertEqual(result.exit_code, 1)

    def test_a_386_passes_the_check_and_runs_the_program(self):
        for n, (name, usage_code) in enumerate(PROGRAMS):
            with self.subTest(name):
                result = self.results[2 * n + 1]
                self.assertEqual(result.exit_code, usage_code)
                self.assertNotIn(b"80386", result.stdout)
                screen = "\n".join(result.screen_text)
                self.assertNotIn("80386", screen)
                self.assertIn("Usage:  ", result.stdout.decode("cp437") + screen)

    def test_nothing_is_left_on_the_disk(self):
        self.assertEqual(self.after, {})


if __name__ == "__main__":
    unittest.main()
