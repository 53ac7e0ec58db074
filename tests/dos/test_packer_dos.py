"""SFXWRAP.COM under DOSBox against the host program: the banner and usage,
the refusals, and one packing with each target's own archiver. Each
scenario runs in a folder of its own on C: (all in one DOSBox session); the
DOS screen must show exactly what the host program prints for the same
folder, rendered as the BIOS puts it on a cleared screen, and both must end
with the same exit code: 0 for the usage and a packing, 1 for a refusal."""
import os
import shutil
import unittest

from tests.support.dates import batch_dated_as, write_dated
from tests.support.dosbox import PROGRAM_DRIVE, Step, dos_program, render_stream, run_dos
from tests.support.host import Folder, host_program, run
from tests.support.textgen import with_marks


ARCHIVER = {"LHARC.EXE": b"placeholder: found, never run"}
REAL = None  # in a scenario's files: the target's own build of the program
SMALL_COM = b"\xb4\x4c\xcd\x21" * 75
PACKED_AT_1290 = with_marks(1400, [(1290 + 2, b"-l")])
PACKED_AT_1322 = with_marks(1400, [(1322 + 2, b"-l")])
ONE_SHORT = with_marks(1293, [(1292, b"-")])  # the header test needs offset 3 too


def host_root_name(folder, name):
    """The host's spelling of the DOS name C:\\NAME for a file in `folder`:
    the host's C:\\ is its own root."""
    return "C:" + str(folder / name).replace("/", "\\")


# (what, files in the scenario's folder, parameters, read-only names,
#  parameters for the host run when a DOS name cannot mean the same there)
SCENARIOS = [
    ("no parameters", dict(ARCHIVER), [], [], None),
    ("missing file", dict(ARCHIVER), ["NOPE.COM"], [], None),
    ("missing file typed in small letters", dict(ARCHIVER), ["prog.com"], [], None),
    ("missing file with a drive and path", dict(ARCHIVER), ["C:\\BIN\\PROG.COM"], [], None),
    ("a folder is no file", dict(ARCHIVER, **{"SUB/X.TXT": b"x"}), ["SUB"], [], None),
    ("text file", dict(ARCHIVER, **{"README.TXT": b"hello\r\n"}), ["README.TXT"], [], None),
    ("header test one byte short", dict(ARCHIVER, **{"S.TXT": ONE_SHORT}), ["S.TXT"], [], None),
    ("archive at 1290", dict(ARCHIVER, **{"GAME.COM": PACKED_AT_1290}), ["game.com"], [], None),
    ("archive at 1322 only", dict(ARCHIVER, **{"X.COM": PACKED_AT_1322}), ["X.COM"], [], None),
    ("program in the root of C:", dict(ARCHIVER), ["C:\\X.COM"], [],
     lambda root: [host_root_name(root, "X.COM")]),
    ("drive without path", dict(ARCHIVER, **{"X.COM": SMALL_COM}), ["C:X.COM"], [], None),
    ("folder in the name", dict(ARCHIVER, **{"SUB/PROG.COM": SMALL_COM}), ["sub\\prog.com"],
     [], None),
    ("folder in the name, with '/'", dict(ARCHIVER, **{"SUB/PROG.COM": SMALL_COM}),
     ["sub/prog.com"], [], None),
    ("no archiver anywhere", {"PROG.COM": SMALL_COM}, ["PROG.COM"], [], None),
    ("read-only program", dict(ARCHIVER, **{"PROG.COM": SMALL_COM}), ["PROG.COM"],
     ["PROG.COM"], None),
    ("packs a program", {"LHARC.EXE": REAL, "PROG.COM": SMALL_COM}, ["prog.com", "-v", "/x"],
     [], None),
    # Refused before anything is touched, on DOS as on the host.
    ("a hidden name the stub does not write", dict(ARCHIVER, **{"ZTW.COM": SMALL_COM}),
     ["ZTW.COM"], [], None),
    ("a minus hides as an underscore, and that name is in the way",
     dict(ARCHIVER, **{"A-B.COM": SMALL_COM, "B_C.COM": b"mine"}), ["A-B.COM"], [], None),
    ("the archive name is in the way",
     dict(ARCHIVER, **{"PROG.COM": SMALL_COM, "PROG.LZH": b"mine"}), ["PROG.COM"], [], None),
    ("packs with percent signs", {"LHARC.EXE": REAL, "PROG.COM": SMALL_COM},
     ["PROG.COM", "50%", "off", "%PATH%", "x"], [], None),
    # The batch cannot be written: the report, and the program back first.
    ("a read-only batch", {"LHARC.EXE": REAL, "PROG.COM": SMALL_COM, "VEDERAZO.BAT": b"old"},
     ["PROG.COM"], ["VEDERAZO.BAT"], None),
]

# Every other scenario is a refusal: exit code 1.
EXIT_CODES = {"no parameters": 0, "packs a program": 0, "packs with percent signs": 0,
              "a read-only batch": 5}

# In the root of C:, for "program in the root of C:" (and on the host in the
# root of that scenario's tree).
ROOT_FILES = {"X.COM": SMALL_COM}


def case_folder(index):
    return "CASE%d" % index


def resolve(files, built):
    return {name: built(name) if data is REAL else data for name, data in files.items()}


PACKING = [i for i, s in enumerate(SCENARIOS) if REAL in s[1].values()]


class PackerUnderDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        files = dict(ROOT_FILES)
        readonly = []
        steps = []
        for index, (_, case_files, args, ro, _) in enumerate(SCENARIOS):
            folder = case_folder(index)
            for name, data in resolve(case_files, dos_program).items():
                files["%s/%s" % (folder, name)] = data
            readonly += ["%s/%s" % (folder, name) for name in ro]
            command = " ".join(["%s\\SFXWRAP.COM" % PROGRAM_DRIVE, *args])
            steps.append(Step(command, cwd=folder))
        cls.given = files
        cls.results, cls.after = run_dos(files, steps,
                                         programs={"SFXWRAP.COM": dos_program("SFXWRAP.COM")},
                                         readonly=readonly)
        cls.host_files = {}
        cls.host = [cls.run_host(index) for index in range(len(SCENARIOS))]

    @classmethod
    def run_host(cls, index):
        _, case_files, args, ro, host_args = SCENARIOS[index]
        # The packer alone in its folder, as on D:, a PATH without an archiver,
        # and the host's interpreter, as COMMAND.COM on DOS.
        with Folder() as bin_folder, Folder(ROOT_FILES) as root:
            packer = bin_folder.path / "sfxwrap"
            shutil.copy(host_program("sfxwrap"), packer)
            work = root.path / case_folder(index)
            work.mkdir()
            for name, data in resolve(case_files,
                                      lambda n: host_program(n).read_bytes()).items():
                target = work / name
                target.parent.mkdir(parents=True, exist_ok=True)
                write_dated(target, data)  # as run_dos dates them
                if case_files[name] is REAL:
                    target.chmod(0o755)
            for name in ro:
                os.chmod(work / name, 0o444)
            env = {"PATH": "/usr/bin:/bin", "COMSPEC": str(host_program("COMMAND.COM"))}
            code, out, err = run(packer, host_args(root.path) if host_args else args, work, env)
            cls.host_files[index] = {p.relative_to(work).as_posix(): p.read_bytes()
                                     for p in sorted(work.rglob("*")) if p.is_file()}
            return code, out, err

    def test_banner_and_usage_on_a_cleared_screen(self):
        code, out, _ = self.host[0]
        self.assertTrue(out.startswith(b"SFXWRAP  Copyright"), out[:80])
        self.assertIn(b"Usage:  SFXWRAP somefile.ext", out)
        self.assertEqual(self.results[0].screen_text, render_stream(out))
        self.assertEqual(self.results[0].exit_code, 0)
        self.assertEqual(code, 0)

    def test_each_scenario_shows_what_the_host_prints(self):
        for index, (what, _, args, _, _) in enumerate(SCENARIOS):
            with self.subTest(what, args=args):
                code, out, err = self.host[index]
                self.assertEqual(code, EXIT_CODES.get(what, 1), err)
                self.assertIn(b"SFXWRAP", out)
                result = self.results[index]
                if what == "a read-only batch":
                    # DOSBox answers 2 where DOS and the host answer 5 when a
                    # read-only file is created over; the rest is the same.
                    self.assertIn(result.exit_code, (2, 5))
                    report = b"Runtime error %03d" % result.exit_code
                    self.assertEqual(result.screen_text,
                                     render_stream(out.replace(b"Runtime error 005", report)))
                else:
                    self.assertEqual(result.screen_text, render_stream(out))
                    self.assertEqual(result.exit_code, code)

    def test_refusals_name_the_reason(self):
        # The screens agree with the host's; here the host's text itself is
        # pinned to the refusal each scenario is about.
        expected = {
            "missing file typed in small letters": "ERROR: PROG.COM not found.",
            "missing file with a drive and path": "ERROR: C:\\BIN\\PROG.COM not found.",
            "a folder is no file": "ERROR: SUB not found.",
            "text file": "ERROR: SFXWRAP works only with COM or EXE files.",
            "header test one byte short": "ERROR: SFXWRAP works only with COM or EXE files.",
            "archive at 1290": "ERROR: GAME.COM is already a self-extracting, "
                               "self-executing LHARC file.",
            "archive at 1322 only": "ERROR: X.COM is already a self-extracting, "
                                    "self-executing LHARC file.",
            "program in the root of C:": "ERROR: To run SFXWRAP, the program you want to run "
                                         "must be in your current",
            "drive without path": "ERROR: To run SFXWRAP, the program you want to run "
                                  "must be in your current",
            "no archiver anywhere": "ERROR: LHARC.EXEnot found on path.",
            "read-only program": "ERROR: PROG.COM is read-only.",
            "a hidden name the stub does not write": "ERROR: ZTW.COM would hide as AUX.COM, a "
                                                     "name the self-extractor does not write.",
            "a minus hides as an underscore, and that name is in the way":
                "ERROR: B_C.COM already exists.",
            "the archive name is in the way": "ERROR: PROG.LZH already exists.",
        }
        for index, (what, _, _, _, _) in enumerate(SCENARIOS):
            if what in expected:
                with self.subTest(what):
                    self.assertIn(expected[what], self.results[index].screen_text)

    def test_refusals_write_or_change_no_file(self):
        packing = tuple(case_folder(i) + "/" for i in PACKING)
        self.assertEqual({k: v for k, v in self.after.items() if not k.startswith(packing)},
                         {k: v for k, v in self.given.items() if not k.startswith(packing)})

    def test_packing_leaves_what_it_leaves_on_the_host(self):
        for index in PACKING:
            with self.subTest(SCENARIOS[index][0]):
                prefix = case_folder(index) + "/"
                on_dos = {k[len(prefix):]: v for k, v in self.after.items()
                          if k.startswith(prefix)}
                on_host = self.host_files[index]
                self.assertEqual(sorted(on_dos), sorted(on_host))
                for name in on_host:
                    if name == "LHARC.EXE":
                        continue  # each target's own build
                    # Every file is dated FILE_TIME on both, and the archiver
                    # dates each member by its file, so the two targets'
                    # results agree to the byte, but for the date of the
                    # batch under DOSBox (batch_dated_as).
                    self.assertTrue(on_dos[name] == batch_dated_as(on_dos[name], on_host[name]),
                                    "%s differs" % name)
                if EXIT_CODES[SCENARIOS[index][0]] == 0:
                    self.assertNotEqual(on_dos["PROG.COM"], SMALL_COM)
                else:
                    self.assertEqual(on_dos["PROG.COM"], SMALL_COM)  # back under its name

    def test_percent_signs_are_doubled_in_the_batch(self):
        index = [s[0] for s in SCENARIOS].index("packs with percent signs")
        batch = self.after[case_folder(index) + "/VEDERAZO.BAT"]
        self.assertEqual(batch.split(b"\r\n")[1], b"QSPH.COM 50%% off %%PATH%% x")


if __name__ == "__main__":
    unittest.main()
