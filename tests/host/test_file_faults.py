"""Fault injection over whole runs: every file call of a packing run (the
packer's own, then each archiver run's) and of a `sfxprobe *.COM /C`
conversion is made to fail in turn, with DOS error 5 and, for a write, as a
short write; after each run the program must still be there, success must
stand on a sound result, a failure must exit non-zero and the user's other
files must be untouched.

Set SFX_TRUST_REPORT to a file name to get each walk's figures and every
finding appended to it."""
import unittest

from tests.support.host import HOST_BIN, host_program, run
from tests.support.textgen import program_bytes
from tests.support.undo import undo_problems
from tests.support.trust import (USER_FILES, Scene, calls, conversion_problems,
                                 assert_none_broken, faulted_call, packing_problems,
                                 report)

# Part plain code, part noise: the archiver's encoder writes several blocks.
PROGRAM = program_bytes(6000) + bytes((i * 7919 + 13) % 251 for i in range(3000))
# The program, its hidden name and the folder it is packed in: a COM that
# stays a COM, and an EXE that the archiver turns into a COM.
PACKINGS = [
    ("PROG.COM", "QSPH.COM", PROGRAM),
    ("TOOL.EXE", "UPPM.EXE", b"MZ" + program_bytes(3000, 2)),
]
FAULTS = ("error=5", "short")


class Walk:
    """Runs one program in a scene once per file call of the process chosen
    by `target` and collects what broke."""

    def __init__(self, test, scene, program, args, target, problems_of, faults=FAULTS):
        self.test, self.scene = test, scene
        self.program, self.args, self.target = program, args, target
        self.problems_of = problems_of
        self.faults = faults

    def counted_calls(self):
        clean = self.scene.run(self.program, self.args, {"SFX_FAULT": f"count,{self.target}"})
        self.test.assertEqual(clean.code, 0, clean.out + clean.err)
        self.test.assertEqual(self.problems_of(clean), [], "the run without faults")
        name = self.target.split(",")[0].split("=")[1]
        found = calls(clean.log, name)
        self.test.assertEqual([n for n, _ in found], list(range(1, len(found) + 1)),
                              "one process counted")
        self.test.assertGreater(len(found), 0)
        return found

    def run(self):
        counted = self.counted_calls()
        failures, notes, runs = [], [], 0
        for n, call in counted:
            for fault in self.faults:
                if fault == "short" and not call.startswith("Write"):
                    continue
                o = self.scene.run(self.program, self.args,
                                   {"SFX_FAULT": f"call={n},{fault},{self.target}"})
                runs += 1
                hit = faulted_call(o.log)
                where = f"call {n} ({call}), {fault}, exit {o.code}"
                if hit is None:
                    failures.append(f"{where}: the call was not reached")
                    continue
                problems = self.problems_of(o)
                if problems:
                    failures.append(f"{where}: {' | '.join(problems)}; output ends "
                                    f"{o.out[-120:]!r}")
                for note in o.notes:
                    notes.append(f"{where}: {note}")
        # The control itself changes nothing once past the last call.
        past = self.scene.run(self.program, self.args,
                              {"SFX_FAULT": f"call={len(counted) + 1},error=5,{self.target}"})
        self.test.assertEqual(past.code, 0)
        self.test.assertEqual(self.problems_of(past), [])
        report(f"== {self.program} {' '.join(self.args)} [{self.target}]: "
               f"{len(counted)} calls, {runs} runs, {len(failures)} invariant failures")
        for line in failures:
            report("FAIL " + line)
        for line in notes:
            report("note " + line)
        return counted, failures


class PackingWalks(unittest.TestCase):
    def setUp(self):
        for name in ("sfxwrap", "sfxprobe", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)

    def walk(self, target, archive_checked=False):
        failures = []
        for name, hidden, program in PACKINGS:
            scene = Scene(dict(USER_FILES, **{name: program,
                                              "VEDERAZO.BAT": b"@echo an old batch\r\n"}))
            self.addCleanup(scene.remove)

            def problems(o):
                return packing_problems(o, name, hidden, program, USER_FILES, archive_checked)
            failures += Walk(self, scene, "sfxwrap", [name, "-v"], target, problems).run()[1]
        assert_none_broken(self, failures)

    def test_every_file_call_of_the_packer(self):
        self.walk("program=sfxwrap")

    def test_every_file_call_of_the_archive_run(self):
        self.walk("program=LHARC.EXE,arg=A")

    def test_every_file_call_of_the_self_extracting_run(self):
        # NAME.LZH was checked as this run's before run S: a failed run S
        # erases it once the program is back.
        self.walk("program=LHARC.EXE,arg=S", archive_checked=True)


class ConversionWalk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        host_program("sfxprobe")
        cls.sfx = {}
        for name, program in (("PROG.COM", PROGRAM), ("TOOL.COM", program_bytes(4000, 5))):
            scene = Scene({name: program})
            try:
                o = scene.run("sfxwrap", [name], {})
                assert o.code == 0, o.out
                cls.sfx[name] = o.after[name]
            finally:
                scene.remove()

    def test_every_file_call_of_a_conversion(self):
        files = dict(USER_FILES, **self.sfx, **{"PROG.LZH": b"the user's own archive",
                                               "PLAIN.COM": program_bytes(1500, 3)})
        scene = Scene(files)
        self.addCleanup(scene.remove)
        # The first free name of each: PROG.LZH is taken.
        sources = {"PROG.COM": "PROG.LZI", "TOOL.COM": "TOOL.LZH"}
        _, failures = Walk(self, scene, "sfxprobe", ["*.COM", "/C"], "program=sfxprobe",
                           lambda o: conversion_problems(o, sources)).run()
        assert_none_broken(self, failures)


class ScanWalk(unittest.TestCase):
    """Every file call of a scan fails in turn (error 5, and a short write):
    the run reaches its summary, J's standard output is whole records and
    nothing else, and the folder holds the user's files and only whole
    conversions. A failed write of the report itself (handle 1) ends the run:
    with J its report goes to standard error, and what is out is records."""

    def test_every_file_call_of_a_scan(self):
        import json
        from tests.host.test_checker_scan_faults import ALPHA
        files = {"A.COM": ALPHA, "B.COM": PROGRAM[:3000], "C.COM": ALPHA,
                 "A.LZH": b"the user's own archive"}
        made = {"A.LZI": ALPHA[1290:], "C.LZH": ALPHA[1290:]}
        failures, runs = [], 0
        for args in (["*.COM", "/LS"], ["*.COM", "/TS"], ["*.COM", "/SJ"],
                     ["*.COM", "/LTSJC"], ["*.COM", "/CS"]):
            scene = Scene(files)
            self.addCleanup(scene.remove)
            counted = calls(scene.run("sfxprobe", args, {"SFX_FAULT": "count"}).log, "sfxprobe")
            records = "J" in args[1]
            for n, call in counted:
                for fault in FAULTS:
                    if fault == "short" and not call.startswith("Write"):
                        continue
                    o = scene.run("sfxprobe", args, {"SFX_FAULT": f"call={n},{fault}"})
                    runs += 1
                    where = f"{' '.join(args)}: call {n} ({call}), {fault}, exit {o.code}"
                    report_call = " handle=1 " in call + " "
                    problems = []
                    extra = {k: v for k, v in o.after.items() if k not in files}
                    if any(made.get(k) != v for k, v in extra.items()):
                        problems.append(f"left {sorted(extra)}")
                    if any(o.after.get(k) != v for k, v in files.items()):
                        problems.append("a user's file changed")
                    if records:
                        # A short write of the report itself may cut its last
                        # line; every whole line is a record.
                        whole = o.out if not report_call else o.out[:o.out.rfind(b"\n") + 1]
                        try:
                            lines = [json.loads(line) for line in whole.splitlines()]
                        except ValueError as e:
                            lines = []
                            problems.append(f"stdout is no records: {e}")
                        if not report_call and not o.out.endswith(b"\n"):
                            problems.append("a cut last line")
                        if report_call and b"Runtime error" not in o.err:
                            problems.append("no report on stderr")
                        if not report_call and (not lines or "summary" not in lines[-1]):
                            problems.append("no summary record")
                        unsearched = b'"verdict":"unsearchable"' in o.out
                    else:
                        if not report_call and b" files checked: " not in o.out[-120:]:
                            problems.append("no summary")
                        unsearched = b"Cannot search " in o.out
                    # 0, or 1 for a folder that could not be searched.
                    if not report_call and o.code != (1 if unsearched else 0):
                        problems.append("exit code")
                    if report_call and o.code == 0:
                        problems.append("a failed report ended with 0")
                    if problems:
                        failures.append(f"{where}: {' | '.join(problems)}")
        report(f"== sfxprobe scans: {runs} runs, {len(failures)} invariant failures")
        for line in failures:
            report("FAIL " + line)
        assert_none_broken(self, failures)


class UndoWalk(unittest.TestCase):
    """Every file call of `sfxwrap /U` fails in turn, and is met in turn by
    a SIGTERM just before it: the user never ends with neither the packed
    file nor the program."""

    @classmethod
    def setUpClass(cls):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        cls.packed = {}
        for name, _, program in PACKINGS:
            scene = Scene({name: program})
            try:
                o = scene.run("sfxwrap", [name, "-v", "50%"], {})
                assert o.code == 0, o.out
                results = [f for f in o.after if f != "VEDERAZO.BAT"]
                cls.packed[name] = (results[0], o.after[results[0]])
            finally:
                scene.remove()

    def test_every_file_call_of_an_undo(self):
        failures = []
        # PROG.COM comes back under the packed file's own name (erased
        # first), TOOL.EXE from TOOL.COM (renamed into place first).
        for name, _, program in PACKINGS:
            packed_name, packed = self.packed[name]
            scene = Scene(dict(USER_FILES, **{packed_name: packed}))
            self.addCleanup(scene.remove)

            def problems(o, packed_name=packed_name, name=name, program=program):
                return undo_problems(o, packed_name, name, program, USER_FILES)
            failures += Walk(self, scene, "sfxwrap", ["/U", packed_name], "program=sfxwrap",
                             problems, FAULTS + ("signal",)).run()[1]
        assert_none_broken(self, failures)

    def test_a_break_ends_with_255_and_its_rescue(self):
        name, _, program = PACKINGS[0]
        packed_name, packed = self.packed[name]
        scene = Scene({packed_name: packed})
        self.addCleanup(scene.remove)
        counted = calls(scene.run("sfxwrap", ["/U", packed_name],
                                  {"SFX_FAULT": "count,program=sfxwrap"}).log, "sfxwrap")
        # The erase of the packed file: before it the rescue removes the copy,
        # after it (at the rename) the rescue gives the copy its name.
        erase = next(n for n, c in counted if c.startswith("Erase " + packed_name))
        for n, left in ((erase, {packed_name: packed}), (erase + 1, {name: program})):
            with self.subTest(call=counted[n - 1][1]):
                o = scene.run("sfxwrap", ["/U", packed_name],
                              {"SFX_FAULT": f"call={n},signal,program=sfxwrap"})
                self.assertEqual(o.code, 255, o.out)
                self.assertEqual(o.after, left)
                self.assertNotIn(b"Restored", o.out)


class TheControl(unittest.TestCase):
    """The walks are only as good as the control: it must fault the very
    call it names, in the way it names, and nothing when unarmed."""

    def test_the_faulted_call_fails_as_asked(self):
        scene = Scene({"README.TXT": b"x" * 3000})
        self.addCleanup(scene.remove)
        args = ["A", "T", "README.TXT"]
        counted = calls(scene.run("LHARC.EXE", args, {"SFX_FAULT": "count"}).log, "LHARC.EXE")
        first = {}
        for n, call in counted:
            # Standard output is a pipe here, a device: its lines are the
            # console's writes (000A), not the archive's.
            if " handle=1 " not in call + " ":
                first.setdefault(call.split(" ")[0], n)
        # (the call, the fault) -> the exit code and the I/O failure report's place
        for service, fault, code, where in (
                ("Create", "error=5", 5, b"0002"), ("Create", "error=4", 4, b"0002"),
                ("Write", "error=29", 29, b"0004"), ("Write", "short", 101, b"0004"),
                ("Read", "error=5", 5, b"0003")):
            with self.subTest(service=service, fault=fault):
                n = first[service]
                o = scene.run("LHARC.EXE", args, {"SFX_FAULT": f"call={n},{fault}"})
                self.assertEqual(o.code, code, o.out)
                self.assertTrue(o.out.endswith(b"Runtime error %03d at %s:0000.\r\n"
                                               % (code, where)), o.out)
                self.assertEqual(faulted_call(o.log).split(" ", 2)[2],
                                 f"{n} {counted[n - 1][1]} FAULT "
                                 + ("short" if fault == "short" else fault))

    def test_a_short_write_stores_half(self):
        # The packer's batch is the one file that a failed run leaves as it
        # was cut (the archiver erases its own cut output: see below).
        scene = Scene({"PROG.COM": PROGRAM})
        self.addCleanup(scene.remove)
        counted = calls(scene.run("sfxwrap", ["PROG.COM"],
                                  {"SFX_FAULT": "count,program=sfxwrap"}).log, "sfxwrap")
        opened = next(n for n, c in counted if c.startswith("Create VEDERAZO.BAT"))
        n, call = next((n, c) for n, c in counted if n > opened and c.startswith("Write"))
        asked = int(call.rsplit("count=", 1)[1])
        o = scene.run("sfxwrap", ["PROG.COM"], {"SFX_FAULT": f"call={n},short,program=sfxwrap"})
        self.assertEqual(o.code, 101)
        self.assertEqual(len(o.after.get("VEDERAZO.BAT", b"")), asked // 2)
        self.assertEqual(o.after.get("PROG.COM"), PROGRAM)

    def test_the_archiver_erases_its_own_cut_output(self):
        first = Scene({"README.TXT": b"x" * 3000})
        self.addCleanup(first.remove)
        archive = first.run("LHARC.EXE", ["A", "T", "README.TXT"], {}).after["T.LZH"]
        for args, output in ((["A", "T", "README.TXT"], "T.LZH"), (["S", "T"], "T.COM")):
            given = {"README.TXT": b"x" * 3000}
            if args[0] == "S":
                given["T.LZH"] = archive
            scene = Scene(given)
            self.addCleanup(scene.remove)
            counted = calls(scene.run("LHARC.EXE", args, {"SFX_FAULT": "count"}).log,
                            "LHARC.EXE")
            created = next(n for n, c in counted if c.startswith(f"Create {output}"))
            writes = [n for n, c in counted if n > created and c.startswith("Write handle=")
                      and "handle=1 " not in c]
            for n in (writes[0], writes[-1]):
                with self.subTest(args=args, call=n):
                    o = scene.run("LHARC.EXE", args, {"SFX_FAULT": f"call={n},short"})
                    self.assertEqual(o.code, 101, o.out)
                    self.assertNotIn(output, o.after)
                    self.assertEqual(o.after.get("README.TXT"), b"x" * 3000)


class ControlIsInert(unittest.TestCase):
    def test_a_control_that_cannot_be_read_ends_the_run(self):
        scene = Scene({"PROG.COM": PROGRAM})
        self.addCleanup(scene.remove)
        for value in ("call=3", "call=0,error=5", "call=2,error=5,short", "error=5",
                      "call=x,error=5", "count,call=2", "calls=2,error=5", ""):
            with self.subTest(value):
                o = scene.run("sfxwrap", ["PROG.COM"], {"SFX_FAULT": value})
                self.assertEqual(o.code, 2)
                self.assertIn(b"SFX_FAULT: cannot read", o.err)
                self.assertEqual(o.after, o.before)

    def test_another_program_named_counts_nothing(self):
        scene = Scene({"PROG.COM": PROGRAM})
        self.addCleanup(scene.remove)
        o = scene.run("sfxwrap", ["PROG.COM"], {"SFX_FAULT": "call=1,error=5,program=NOPE"})
        self.assertEqual(o.code, 0)
        self.assertEqual(o.log, "")

    def test_counting_without_a_log_goes_to_stderr(self):
        scene = Scene({"PROG.COM": PROGRAM})
        self.addCleanup(scene.remove)
        scene.fill()
        code, _, err = run(HOST_BIN / "sfxprobe", ["*.COM"], scene.work,
                           {"SFX_FAULT": "count"})
        self.assertEqual(code, 0)
        self.assertRegex(err.decode(), r"^sfxprobe \d+ 1 ")
        self.assertIn(" FindFirst *.COM\n", err.decode())


if __name__ == "__main__":
    unittest.main()
