"""SFXPROBE's scan on the host: S over trees (nested, empty, named like the
pattern, links, loops, names DOS cannot hold, too deep, unreadable), the
summary, E's exit codes, J's records read by jq, and the warning of a
pattern a shell has expanded."""
import json
import os
import subprocess
import unittest

from tests.fixtures.checker_scenarios import (ALL_CLEAR, BANNER, EXPANDED, FLAG, NOT_FOUND,
                                              NOT_SFX, found, searching, summary)
from tests.fixtures.scan_trees import (ALPHA, DEEP_TREE, DELTA, FIT, FLIPPED, LEVELS, PAST,
                                       PLAIN, SMALL_TREE, SOUND_COM, dos_name)
from tests.host.test_checker_failures import run_as_nobody
from tests.support.host import Folder, host_program, run
from tests.support.lzh import BATCH, DOS_DATE, DOS_TIME, crc16, member
from tests.support.tools import tool
from tests.fixtures.make_fixtures import sfx

UNREADABLE = b"Could not be read: access denied.\r\n"


def fill(folder, tree):
    for path, data in tree.items():
        if data is None:
            (folder.path / path).mkdir(parents=True, exist_ok=True)
        else:
            folder.write(path, data)
    return folder


def tree_folder(test, tree):
    folder = fill(Folder(), tree)
    test.addCleanup(folder.remove)
    return folder


def cannot_search(pattern, reason):
    return b"\r\nCannot search " + pattern + b": " + reason + b".\r\n\r\n"


def body(out):
    """A text report without the banner, its "Searching for" lines and its
    summary: the lines of the files and folders alone."""
    assert out.startswith(BANNER), out[:80]
    lines = out[len(BANNER):].split(b"\r\n")
    kept = [line for line in lines
            if not line.startswith(b"Searching for ") and b" files checked: " not in line]
    return b"\r\n".join(line for line in kept if line)


def records(test, out):
    """Each line of `out` as jq reads it: every line must be one JSON object."""
    test.assertTrue(out.endswith(b"\n") and b"\r" not in out, out[-40:])
    proc = subprocess.run([tool("jq"), "-c", "."], input=out, capture_output=True, timeout=60)
    test.assertEqual(proc.returncode, 0, proc.stderr)
    parsed = [json.loads(line) for line in proc.stdout.splitlines()]
    test.assertEqual(len(parsed), len(out.splitlines()))
    return parsed


class TreeWalk(unittest.TestCase):
    """S: a folder's own matches, then its subfolders in name order, each
    depth first; names carry their path from the pattern's folder."""

    def test_small_tree_text(self):
        folder = tree_folder(self, SMALL_TREE)
        code, out, err = run(host_program("sfxprobe"), ["*.COM", "/S"], folder.path)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out, BANNER + searching(b"*.COM")
                         + found(b"ALPHA.COM", FLAG) + found(b"PLAIN.COM", NOT_SFX)
                         + found(b"GAMES\\DELTA.COM", ALL_CLEAR)
                         + found(b"GAMES\\ARCADE\\SOUND.COM", FLAG)
                         + found(b"TOOLS.COM\\INNER.COM", NOT_SFX)
                         + found(b"ZLAST\\FLIP.COM", FLAG)
                         + summary(6, 4, 3))

    def test_the_pattern_s_folder_is_the_top(self):
        folder = tree_folder(self, SMALL_TREE)
        for pattern, prefix in (("GAMES\\*.COM", b"GAMES\\"), ("GAMES/*.COM", b"GAMES\\"),
                                ("GAMES\\ARCADE\\S*.COM", b"GAMES\\ARCADE\\")):
            with self.subTest(pattern):
                code, out, _ = run(host_program("sfxprobe"), [pattern, "/S"], folder.path)
                lines = body(out).split(b"\r\n")
                names = [line.split(b": ")[0][len(b"  Found "):] for line in lines
                         if line.startswith(b"  Found ")]
                self.assertTrue(names and all(n.startswith(prefix) for n in names), names)
        code, out, _ = run(host_program("sfxprobe"), ["GAMES\\*.COM", "/S"], folder.path)
        self.assertEqual(body(out), (found(b"GAMES\\DELTA.COM", ALL_CLEAR)
                                     + found(b"GAMES\\ARCADE\\SOUND.COM", FLAG)).rstrip(b"\r\n"))

    def test_nothing_found_in_the_whole_tree(self):
        folder = tree_folder(self, {"A/B/": None, "A/X.TXT": b"x"})
        code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/S"], folder.path)
        self.assertEqual(out, BANNER + searching(b"*.COM") + NOT_FOUND + summary(0, 0, 0))
        self.assertEqual(code, 0)

    def test_every_mode_is_the_folders_runs_one_after_another(self):
        # The oracle: each folder searched alone, without S, in the walk's order.
        folder = tree_folder(self, SMALL_TREE)
        order = ["", "GAMES\\", "GAMES\\ARCADE\\", "GAMES\\EMPTY\\", "TOOLS.COM\\", "ZLAST\\"]
        program = host_program("sfxprobe")
        for letters in ("S", "LS", "TS", "LTS"):
            with self.subTest(letters):
                code, out, _ = run(program, ["*.COM", "/" + letters], folder.path)
                alone = []
                single = letters.replace("S", "")
                for prefix in order:
                    switch = ["/" + single] if single else []
                    _, part, _ = run(program, [prefix + "*.COM", *switch], folder.path)
                    if b"File not found." not in part:
                        alone.append(body(part))
                self.assertEqual(body(out), b"\r\n".join(alone))
                self.assertTrue(out.endswith(summary(6, 4, 3, damaged=1 if "T" in letters else 0)),
                                out[-120:])
                self.assertEqual(code, 0)

    def test_ce_makes_its_com_pass_over_the_whole_tree_then_its_exe_pass(self):
        folder = tree_folder(self, SMALL_TREE)
        code, out, _ = run(host_program("sfxprobe"), ["*.CE", "/S"], folder.path)
        com = out.index(b"Searching for *.COM")
        exe = out.index(b"Searching for *.EXE")
        self.assertLess(out.index(b"ZLAST\\FLIP.COM"), exe)
        self.assertGreater(out.index(b"GAMES\\ARCADE\\SOUND.EXE"), exe)
        self.assertGreater(out.index(b"ALPHA.COM"), com)
        self.assertTrue(out.endswith(summary(7, 5, 4)))

    def test_conversion_in_the_folders_below(self):
        folder = tree_folder(self, SMALL_TREE)
        code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/SC"], folder.path)
        self.assertIn(b"   Creating GAMES\\ARCADE\\SOUND.LZH\r\n", out)
        self.assertTrue(out.endswith(summary(6, 4, 3, converted=3)))
        files = folder.files()
        self.assertEqual(files["GAMES/ARCADE/SOUND.LZH"], SOUND_COM[1290:])
        self.assertEqual(files["ZLAST/FLIP.LZH"], FLIPPED[1290:])
        self.assertEqual(files["ALPHA.LZH"], ALPHA[1290:])


class BadTrees(unittest.TestCase):
    """Each fault is reported on its own line and passed over; the scan goes on."""

    def test_links_loops_foreign_names_and_depth(self):
        folder = tree_folder(self, {"A.COM": ALPHA, "GAMES/B.COM": PLAIN, **DEEP_TREE})
        os.symlink("GAMES", folder.path / "LINK")            # a link to a folder: not followed
        os.symlink("..", folder.path / "GAMES" / "UP")        # and one that would loop
        os.symlink("LOOP.COM", folder.path / "LOOP.COM")      # a link that loops
        folder.write("ODD\x01.COM", ALPHA)                     # names DOS cannot hold
        folder.write("ODD\\DIR/X.COM", ALPHA)
        code, out, err = run(host_program("sfxprobe"), ["*.COM", "/SE"], folder.path)
        self.assertEqual(out, BANNER + searching(b"*.COM")
                         + found(b"A.COM", FLAG)
                         + found(b"LOOP.COM", UNREADABLE)
                         + found(b"ODD?.COM", b"Could not be read: a name DOS cannot hold.\r\n")
                         + found(dos_name(LEVELS + "SIX.COM"), NOT_SFX)
                         + found(dos_name(FIT + "FITS.COM"), FLAG)
                         + cannot_search(dos_name(PAST) + b"*.COM", b"too deep for DOS")
                         + found(b"GAMES\\B.COM", NOT_SFX)
                         + cannot_search(b"ODD?DIR\\*.COM", b"a name DOS cannot hold")
                         + summary(6, 2, 2, unreadable=2))
        self.assertEqual((code, err), (3, b""))

    def test_an_unreadable_folder_and_file(self):
        folder = tree_folder(self, {"A.COM": ALPHA, "SHUT/B.COM": ALPHA, "SHUT/DEEP/C.COM": ALPHA,
                                    "OPEN/C.COM": PLAIN, "OPEN/D.COM": DELTA})
        os.chmod(folder.path, 0o755)
        for sub in ("OPEN", "SHUT"):
            os.chmod(folder.path / sub, 0o755)
        os.chmod(folder.path / "SHUT", 0o000)
        os.chmod(folder.path / "OPEN" / "C.COM", 0o000)
        code, out, err = run_as_nobody(["*.COM", "/SE"], folder.path)
        self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"A.COM", FLAG)
                         + found(b"OPEN\\C.COM", UNREADABLE) + found(b"OPEN\\D.COM", ALL_CLEAR)
                         + cannot_search(b"SHUT\\*.COM", b"access denied")
                         + summary(3, 2, 1, unreadable=1))
        self.assertEqual((code, err), (3, b""))
        # Without the new letters a file that cannot be opened ends the run, as ever.
        code, out, _ = run_as_nobody(["OPEN\\*.COM"], folder.path)
        self.assertTrue(out.endswith(b"  Found OPEN\\C.COM: Runtime error 005 at 0001:0000.\r\n"))
        self.assertEqual(code, 5)


class FailedFinds(unittest.TestCase):
    """A search call that fails inside the walk (SFX_FAULT fails one chosen
    call): reported once, on its own lines, and the walk goes on."""

    TREE = {"A.COM": ALPHA, "ONE/B.COM": PLAIN, "ONE/DEEP/C.COM": DELTA, "TWO/D.COM": ALPHA}

    def find_calls(self, folder):
        log = folder.path.parent / (folder.path.name + ".log")
        self.addCleanup(lambda: log.unlink(missing_ok=True))
        run(host_program("sfxprobe"), ["*.COM", "/S"], folder.path,
            env={"SFX_FAULT": "count", "SFX_FAULT_LOG": str(log)})
        calls = {}
        for line in log.read_text().splitlines():
            words = line.split()
            if words[3] == "FindFirst":
                calls[words[4]] = words[2]
        return calls

    def test_each_failure_once(self):
        for pattern, error, reported, files in (
                # ONE's list of subfolders: ONE\DEEP is not reached.
                ("ONE\\*.*", 5, b"ONE\\*.*", [b"A.COM", b"ONE\\B.COM", b"TWO\\D.COM"]),
                # ONE's files: neither they nor its subfolders are searched.
                ("ONE\\*.COM", 161, b"ONE\\*.COM", [b"A.COM", b"TWO\\D.COM"]),
                # A folder that vanished between its listing and its search.
                ("TWO\\*.COM", 3, b"TWO\\*.COM",
                 [b"A.COM", b"ONE\\B.COM", b"ONE\\DEEP\\C.COM"])):
            with self.subTest(pattern), Folder(self.TREE) as folder:
                call = self.find_calls(folder)[pattern]
                code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/SE"], folder.path,
                                   env={"SFX_FAULT": f"call={call},error={error}"})
                self.assertEqual(out.count(b"Cannot search "), 1, out)
                self.assertIn(b"\r\nCannot search " + reported + b": ", out)
                found_names = [line[len(b"  Found "):].split(b": ")[0]
                               for line in out.split(b"\r\n") if line.startswith(b"  Found ")]
                self.assertEqual(found_names, files)
                self.assertEqual(code, 3)


class ExitStatus(unittest.TestCase):
    """E: 1 for a flagged file, plus 2 for a file or folder unread or a file
    damaged. Without E the codes stay: 0, or 1 for a folder unsearched."""

    def test_codes(self):
        too_deep = {PAST + "LOST.COM": PLAIN}
        for name, tree, letters, code, plain_code in (
                ("nothing found", {}, "SE", 0, 0),
                ("clean and plain", {"D.COM": DELTA, "P.COM": PLAIN}, "E", 0, 0),
                ("flagged", {"A.COM": ALPHA, "P.COM": PLAIN}, "E", 1, 0),
                ("flagged, below", {"X/Y/A.COM": ALPHA}, "SE", 1, 0),
                ("damaged and flagged, with T", {"F.COM": FLIPPED}, "TE", 3, 0),
                ("damaged and flagged, without T", {"F.COM": FLIPPED}, "E", 1, 0),
                ("too deep", too_deep, "SE", 2, 1),
                ("too deep and flagged", {**too_deep, "A.COM": ALPHA}, "SE", 3, 1)):
            with self.subTest(name), Folder(tree) as folder:
                got, _, _ = run(host_program("sfxprobe"), ["*.COM", "/" + letters], folder.path)
                self.assertEqual(got, code)
                without_e = "/" + letters.replace("E", "L")
                got, _, _ = run(host_program("sfxprobe"), ["*.COM", without_e], folder.path)
                self.assertEqual(got, plain_code)

    def test_an_unreadable_file(self):
        with Folder({"D.COM": DELTA}) as folder:
            os.symlink("LOOP.COM", folder.path / "LOOP.COM")
            for letters, code in (("E", 2), ("SE", 2), ("S", 0), ("J", 0)):
                with self.subTest(letters):
                    got, _, _ = run(host_program("sfxprobe"), ["*.COM", "/" + letters],
                                    folder.path)
                    self.assertEqual(got, code)


def cp437(raw):
    return raw.decode("cp437")


# Member names and batch lines that hold every byte that could end a string
# or a record: quotes, backslashes, NUL, CR, LF, the other control bytes, and
# the upper half of the code page.
UPPER = bytes(range(128, 256))
ODD_NAME = b'Q"B\\N\x00C\rL\nT\tD\x7f' + UPPER[:100]
ODD_BATCH_LINES = [b'ECHO "quoted" \\ back', b"NUL \x00 ESC \x1b[2J BEL \x07",
                   b"CR \r inside", UPPER[:64], UPPER[64:], b"}{\",\"verdict\":\"clean"]
ODD_BATCH = b"\r\n".join(ODD_BATCH_LINES) + b"\r\n"
BAD_DATE = (1989 - 1980) << 9 | 13 << 5 | 1   # month 13
FEB_30 = (1992 - 1980) << 9 | 2 << 5 | 30
ODD_FILE = sfx([member(ODD_NAME, b"data " * 20),
                member(b"LATE.DAT", b"late", date=BAD_DATE),
                member(b"FEB.DAT", b"feb", date=FEB_30, time=23 << 11 | 59 << 5 | 29),
                member(b"CRC.DAT", b"checked", crc=crc16(b"checked") ^ 1),
                member(BATCH, ODD_BATCH)])


class Records(unittest.TestCase):
    """J: one JSON object per line for each examined file, then the summary;
    no banner, no "Searching for"; LF line ends on the host."""

    def test_small_tree(self):
        folder = tree_folder(self, SMALL_TREE)
        code, out, err = run(host_program("sfxprobe"), ["*.CE", "/SJ"], folder.path)
        self.assertEqual((code, err), (0, b""))
        got = records(self, out)
        stub_names = [cp437(b"\x90" * 12), BATCH.decode()]
        com = {"sfx": 1290, "batch_names": stub_names, "converted": None}
        no = {"sfx": None, "batch_names": [], "verdict": "not-sfx", "converted": None}
        self.assertEqual(got, [
            {"file": "ALPHA.COM", "size": len(ALPHA), **com, "verdict": "flagged"},
            {"file": "PLAIN.COM", "size": len(PLAIN), **no},
            {"file": "GAMES\\DELTA.COM", "size": len(DELTA), **com, "verdict": "clean"},
            {"file": "GAMES\\ARCADE\\SOUND.COM", "size": len(SOUND_COM), **com,
             "verdict": "flagged"},
            {"file": "TOOLS.COM\\INNER.COM", "size": len(PLAIN), **no},
            {"file": "ZLAST\\FLIP.COM", "size": len(FLIPPED), **com, "verdict": "flagged"},
            {"file": "GAMES\\ARCADE\\SOUND.EXE", "size": len(SMALL_TREE["GAMES/ARCADE/SOUND.EXE"]),
             "sfx": 1322, "batch_names": stub_names[::-1], "verdict": "flagged",
             "converted": None},
            {"summary": {"checked": 7, "self_extracting": 5, "flagged": 4, "damaged": 0,
                         "converted": 0, "unreadable": 0, "folders_unsearched": 0}}])

    def test_members_batch_and_damage(self):
        with Folder({"ODD.COM": ODD_FILE, "B.COM": PLAIN}) as folder:
            for letters in ("LJ", "TJ", "LTJC"):
                with self.subTest(letters):
                    code, out, err = run(host_program("sfxprobe"), ["*.COM", "/" + letters],
                                         folder.path)
                    self.assertEqual((code, err), (0, b""))
                    plain, odd, total = records(self, out)
                    self.assertEqual(plain["verdict"], "not-sfx")
                    self.assertEqual((plain["members"], plain["batch"], plain["damage"]),
                                     ([], [], None))
                    self.assertEqual(odd["verdict"], "flagged")
                    names = [m["name"] for m in odd["members"]]
                    self.assertEqual(names, [cp437(ODD_NAME), "LATE.DAT", "FEB.DAT", "CRC.DAT",
                                             BATCH.decode()])
                    self.assertEqual([m["method"] for m in odd["members"]], ["-lh0-"] * 5)
                    self.assertEqual(odd["members"][0]["size"], 100)
                    self.assertEqual(odd["members"][0]["packed"], 100)
                    times = [m["time"] for m in odd["members"]]
                    first = "%04d-%02d-%02dT%02d:%02d:%02d" % (
                        1980 + (DOS_DATE >> 9), DOS_DATE >> 5 & 15, DOS_DATE & 31,
                        DOS_TIME >> 11, DOS_TIME >> 5 & 63, (DOS_TIME & 31) * 2)
                    self.assertEqual(times, [first, None, None, first, first])
                    self.assertEqual(odd["batch"], [cp437(line) for line in ODD_BATCH_LINES])
                    tested = "T" in letters
                    self.assertEqual("sound" in odd["members"][0], tested)
                    if tested:
                        self.assertEqual([m["sound"] for m in odd["members"]],
                                         [True, True, True, False, True])
                        self.assertEqual(odd["damage"], "CRC.DAT: CRC error.")
                    else:
                        self.assertIsNone(odd["damage"])
                    # A damaged archive is not converted.
                    self.assertIsNone(odd["converted"])
                    self.assertEqual(total["summary"]["damaged"], 1 if tested else 0)

    def test_damage_names_a_member_whose_name_holds_anything(self):
        data = sfx([member(ODD_NAME, b"x" * 50, crc=0), member(BATCH, b"@ECHO OFF\r\n")])
        with Folder({"A.COM": data}) as folder:
            _, out, _ = run(host_program("sfxprobe"), ["*.COM", "/TJ"], folder.path)
            odd, _ = records(self, out)
            self.assertEqual(odd["damage"], cp437(ODD_NAME) + ": CRC error.")

    def test_escapes_at_every_place_of_the_writer_s_pieces(self):
        # A control byte (six bytes escaped) after every count of plain ones.
        names = [b"A" * k + b"\x01" for k in range(60)]
        data = sfx([member(name, b"x") for name in names] + [member(BATCH, b"@ECHO\r\n")])
        with Folder({"A.COM": data}) as folder:
            code, out, err = run(host_program("sfxprobe"), ["*.COM", "/LJ"], folder.path)
            self.assertEqual((code, err), (0, b""))
            record, _ = records(self, out)
            self.assertEqual([m["name"] for m in record["members"]],
                             [cp437(name) for name in names] + [BATCH.decode()])

    def test_conversion_and_file_names(self):
        name = b"\x80\xe9Q.COM"
        with Folder() as folder:
            (folder.path / os.fsdecode(name)).write_bytes(ALPHA)
            code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/CJ"], folder.path)
            record, total = records(self, out)
            self.assertEqual(record["file"], cp437(name))
            self.assertEqual(record["converted"], cp437(b"\x80\xe9Q.LZH"))
            self.assertEqual(total["summary"]["converted"], 1)
            self.assertEqual((folder.path / os.fsdecode(b"\x80\xe9Q.LZH")).read_bytes(),
                             ALPHA[1290:])

    def test_faults_are_records_too(self):
        folder = tree_folder(self, {"A.COM": ALPHA, PAST + "LOST.COM": ALPHA})
        os.symlink("LOOP.COM", folder.path / "LOOP.COM")
        folder.write("ODD\x01.COM", ALPHA)
        code, out, _ = run(host_program("sfxprobe"), ["*.COM", "/SJE"], folder.path)
        got = records(self, out)
        self.assertEqual(code, 3)
        self.assertEqual([r.get("verdict") for r in got],
                         ["flagged", "unreadable", "unreadable", "unsearchable", None])
        self.assertEqual(got[1]["reason"], "access denied")
        self.assertEqual(got[2]["reason"], "a name DOS cannot hold")
        self.assertEqual(got[3], {"folder": PAST.replace("/", "\\") + "*.COM",
                                  "verdict": "unsearchable", "reason": "too deep for DOS"})
        self.assertEqual(got[4]["summary"]["folders_unsearched"], 1)
        self.assertEqual(got[4]["summary"]["unreadable"], 2)

    def test_nothing_found(self):
        with Folder() as folder:
            code, out, _ = run(host_program("sfxprobe"), ["*.CE", "/J"], folder.path)
            self.assertEqual(records(self, out), [{"summary": {
                "checked": 0, "self_extracting": 0, "flagged": 0, "damaged": 0, "converted": 0,
                "unreadable": 0, "folders_unsearched": 0}}])
            self.assertEqual(code, 0)


LETTERS = (b"\r\n\r\n   The second word may be a group of letters after /, - or \\, each once:\r\n"
           b"C  create the LZH files, as above.\r\n")


class HelpForTheLetters(unittest.TestCase):
    """/? followed by a switch group adds what the letters do; the usage
    alone, and /? with any other second word, stay as they were."""

    def test_help(self):
        with Folder() as folder:
            _, usage, _ = run(host_program("sfxprobe"), [], folder.path)
            for words, more in ((["/?", "/S"], True), (["/?", "-cltsej"], True),
                                (["--help", "/J"], True), (["/?"], False),
                                (["/?", "/SS"], False), (["/?", "S"], False),
                                (["--version", "/S"], False)):
                with self.subTest(words):
                    code, out, _ = run(host_program("sfxprobe"), words, folder.path)
                    self.assertEqual(code, 0)
                    self.assertTrue(out.startswith(usage))
                    self.assertEqual(out[len(usage):].startswith(LETTERS), more, out[-300:])
                    if more:
                        lines = out[len(usage):].split(b"\r\n")
                        self.assertTrue(all(len(line) <= 79 for line in lines))
                        self.assertTrue(out.endswith(b"passed over.\r\n"))


class ExpandedPattern(unittest.TestCase):
    """A shell that expanded the pattern gave the first name alone to be
    searched: said on standard error; standard output is as ever."""

    FILES = {"A.COM": ALPHA, "B.COM": PLAIN, "C.COM": DELTA, "SUB/D.COM": PLAIN}

    def test_a_shell_expanded_pattern(self):
        with Folder(self.FILES) as folder:
            for line, like in (("{} *.COM", ["A.COM"]), ("{} *.COM /S", ["A.COM", "B.COM"])):
                with self.subTest(line):
                    proc = subprocess.run(
                        ["sh", "-c", line.format(host_program("sfxprobe"))], cwd=folder.path,
                        capture_output=True, timeout=60, env={"PATH": os.environ["PATH"]})
                    _, alone, _ = run(host_program("sfxprobe"), like, folder.path)
                    self.assertEqual(proc.stderr, EXPANDED)
                    self.assertEqual(proc.stdout, alone)

    def test_which_words_are_warned_of(self):
        with Folder(self.FILES) as folder:
            for args, warned in ((["*.COM", "/S", "x"], True),
                                 (["*.COM", "B.COM"], True),
                                 (["*.COM", "SUB/D.COM"], True),
                                 (["*.COM", "/S"], False),
                                 (["*.COM"], False),
                                 (["*.COM", "NOSUCH.COM"], False),
                                 (["*.COM", "SUB"], False)):
                with self.subTest(args):
                    code, out, err = run(host_program("sfxprobe"), args, folder.path)
                    self.assertEqual(err, EXPANDED if warned else b"")
                    _, first_two, _ = run(host_program("sfxprobe"), args[:2], folder.path)
                    if len(args) > 2:
                        self.assertEqual(out, first_two)


if __name__ == "__main__":
    unittest.main()
