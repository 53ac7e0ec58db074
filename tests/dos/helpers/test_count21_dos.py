"""COUNT21.COM, the INT 21h counter that the DOS call benchmark trusts:
under DOSBox, programs whose calls are known are counted exactly (plus the
counter's one start call, AH 4B), past 65,535 too; the tail reaches the
program; a program that cannot be started is reported; and the vector is
put back, so that nothing is counted after the counter ends."""
import unittest

from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_helper, run_dos
from tests.support.tools import assemble

D = PROGRAM_DRIVE

# Three calls: version, current drive, exit with 7.
THREE_CALLS = """
        org 100h
        mov ah, 30h
        int 21h
        mov ah, 19h
        int 21h
        mov ax, 4C07h
        int 21h
"""
# 65,541 calls of AH 19h (current drive: only AL changes), then the exit:
# the count crosses 16 bits.
MANY_CALLS = """
        org 100h
        mov cx, 65541 - 65536
        mov si, 2
again:  mov ah, 19h
        int 21h
        loop again
        dec si
        jnz again
        mov ax, 4C00h
        int 21h
"""
# Writes the INT 21h vector (AH 35h) as 8 hex digits to standard output.
SHOW_VECTOR = """
        org 100h
        mov ax, 3521h
        int 21h
        mov ax, es
        call word16
        mov ax, bx
        call word16
        mov ax, 4C00h
        int 21h
word16: mov cx, 4
digit:  rol ax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe put
        add al, 7
put:    mov dl, al
        mov ah, 2
        int 21h
        pop ax
        loop digit
        ret
"""
# The packing tests' helper: creates PARAMS.TXT, writes its tail, closes it.
PARAMS = "PARAMS.COM"


def report(text):
    """The counter's report as (total, {AH: calls}, last line)."""
    lines = text.decode("ascii").split("\r\n")
    assert lines[-1] == "", lines
    lines = lines[:-1]
    total = int(lines[0].split()[1]) if lines[0].startswith("TOTAL ") else None
    functions = {int(line.split()[1], 16): int(line.split()[2])
                 for line in lines if line.startswith("AH ")}
    return total, functions, lines[-1]


class CounterUnderDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        programs = {
            "COUNT21.COM": dos_helper("COUNT21.COM"),
            "PARAMS.COM": dos_helper(PARAMS),
            "THREE.COM": assemble(THREE_CALLS),
            "MANY.COM": assemble(MANY_CALLS),
            "VECTOR.COM": assemble(SHOW_VECTOR),
        }

        def counted(report_name, program, tail=""):
            return Step(r"%s\COUNT21.COM C:\OUT\%s %s\%s%s" % (D, report_name, D, program, tail),
                        cwd="RUN", screen=False)

        steps = {
            "vector before": Step(r"%s\VECTOR.COM" % D, stdout=True, screen=False),
            "three": counted("THREE.TXT", "THREE.COM"),
            "many": counted("MANY.TXT", "MANY.COM"),
            "params": counted("PARAMS.TXT", PARAMS, "  one  two"),
            "missing": counted("MISSING.TXT", "NOPE.COM", " x"),
            "no program": Step(r"%s\COUNT21.COM C:\OUT\NONE.TXT" % D, screen=False),
            "vector after": Step(r"%s\VECTOR.COM" % D, stdout=True, screen=False),
            "three again": counted("AGAIN.TXT", "THREE.COM"),
        }
        results, cls.files = run_dos({"OUT/": b"", "RUN/": b""}, steps.values(),
                                     programs=programs)
        cls.results = dict(zip(steps, results))

    def report(self, name):
        return report(self.files["OUT/" + name])

    def test_known_calls_are_counted_with_the_one_start_call(self):
        # (report, total, calls by AH, exit code)
        cases = [
            ("THREE.TXT", 4, {0x30: 1, 0x19: 1, 0x4C: 1, 0x4B: 1}, 7),
            ("MANY.TXT", 65543, {0x19: 65541, 0x4C: 1, 0x4B: 1}, 0),
            ("PARAMS.TXT", 5, {0x3C: 1, 0x40: 1, 0x3E: 1, 0x4C: 1, 0x4B: 1}, 0),
            # A second run in the same session: the first left no hook behind.
            ("AGAIN.TXT", 4, {0x30: 1, 0x19: 1, 0x4C: 1, 0x4B: 1}, 7),
        ]
        steps = {"THREE.TXT": "three", "MANY.TXT": "many", "PARAMS.TXT": "params",
                 "AGAIN.TXT": "three again"}
        for name, total, functions, code in cases:
            with self.subTest(report=name):
                counted_total, counted, last = self.report(name)
                self.assertEqual(counted, functions)
                self.assertEqual(counted_total, total)
                self.assertEqual(last, "EXIT %d" % code)
                self.assertEqual(self.results[steps[name]].exit_code, code)

    def test_the_rest_of_the_line_is_the_programs_tail(self):
        self.assertEqual(self.files["RUN/PARAMS.TXT"], b"  one  two")

    def test_a_program_that_cannot_start_is_reported(self):
        total, functions, last = self.report("MISSING.TXT")
        self.assertEqual((total, functions, last), (1, {0x4B: 1}, "EXEC FAILED 2"))
        self.assertEqual(self.results["missing"].exit_code, 254)

    def test_a_line_without_a_program_fails_and_writes_nothing(self):
        self.assertEqual(self.results["no program"].exit_code, 255)
        self.assertNotIn("OUT/NONE.TXT", self.files)

    def test_the_vector_is_put_back(self):
        before = self.results["vector before"].stdout
        self.assertRegex(before, rb"^[0-9A-F]{8}$")
        self.assertEqual(self.results["vector after"].stdout, before)


if __name__ == "__main__":
    unittest.main()
