"""Host: no write leaves the folder. A symbolic link in the folder, even one
that leads nowhere, is an existing file that cannot be written; a host name
that no DOS name can be ("..\\EVIL.COM") is never found. Each run goes in a
folder `work` beside a folder `outside`; everything under both is compared
before and after, links as links."""
import os
import unittest

from tests.fixtures.checker_scenarios import (BANNER, FLAG, NOT_SFX, creating, found,
                                              searching)
from tests.fixtures.make_fixtures import GROUPS
from tests.support.host import HOST_BIN, Folder, host_helper, host_program, run
from tests.support.trust import snapshot

ALPHA = GROUPS["conversion"]["ALPHA.COM"]
PLAIN = GROUPS["layout"]["PLAIN.COM"]
OUTSIDE = {"outside/KEPT.TXT": b"kept outside", "outside/KEPT.LZH": b"an archive outside"}


class Tree:
    """`work` (the current folder) and `outside`; links are made in `work`
    pointing into `outside` (name -> path relative to the tree's top)."""

    def __init__(self, work, links=()):
        self.folder = Folder({**OUTSIDE, **{f"work/{n}": d for n, d in work.items()}})
        self.top = self.folder.path
        self.work = self.top / "work"
        for name, target in dict(links).items():
            os.symlink(self.top / target, self.work / name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.folder.remove()


def svcprobe(tree, *words):
    code, out, err = run(host_helper("svcprobe"), ["CALL", *words], tree.work, timeout=20)
    assert code == 0 and err == b"", (code, err)
    return int(out.split()[1])


class PlatformCallsOnLinks(unittest.TestCase):
    """Each file call on a link LINK.TXT, to a file outside or to nothing:
    (call, to, answer to the link to KEPT.TXT, answer to the link to nothing)."""
    CASES = [
        (["READ", "LINK.TXT"], 0, 5),     # read through a link; nothing to read is no file
        (["READ", "link.txt"], 0, 5),     # the same name in another case
        (["WRITE", "LINK.TXT"], 5, 5),
        (["CREATE", "LINK.TXT"], 5, 5),
        (["CREATE", "link.txt"], 5, 5),
        (["ERASE", "LINK.TXT"], 5, 5),
        (["RENAME", "A.TXT", "LINK.TXT"], 5, 5),
        (["RENAME", "A.TXT", "link.txt"], 5, 5),
    ]

    def test_calls(self):
        for words, to_file, to_nothing in self.CASES:
            for target, answer in [("outside/KEPT.TXT", to_file), ("outside/NEW.TXT", to_nothing)]:
                with self.subTest(words=words, target=target), \
                        Tree({"A.TXT": b"a"}, {"LINK.TXT": target}) as tree:
                    before = snapshot(tree.top)
                    self.assertEqual(svcprobe(tree, *words), answer)
                    self.assertEqual(snapshot(tree.top), before)

    def test_a_plain_file_still_takes_every_call(self):
        with Tree({"A.TXT": b"a", "B.TXT": b"b"}) as tree:
            for words in (["READ", "A.TXT"], ["WRITE", "A.TXT"], ["CREATE", "C.TXT"],
                          ["RENAME", "C.TXT", "D.TXT"], ["ERASE", "B.TXT"]):
                self.assertEqual(svcprobe(tree, *words), 0, words)
            self.assertEqual(snapshot(tree.top),
                             {**OUTSIDE, "work/A.TXT": b"a", "work/D.TXT": b""})


class CheckerConversionBesideLinks(unittest.TestCase):
    # (links in work, console bytes after the "Found" line, exit code, new files in work)
    CASES = [
        # A name a link holds is taken, whether it leads anywhere or not:
        # the link is never followed, nothing is made outside.
        ("a link to nothing where the LZH would go",
         {"ALPHA.LZH": "outside/NEW.LZH"}, creating(b"ALPHA.LZI"), 0,
         {"work/ALPHA.LZI": ALPHA[1290:]}),
        ("a link to a file outside counts as present",
         {"ALPHA.LZH": "outside/KEPT.LZH"}, creating(b"ALPHA.LZI"), 0,
         {"work/ALPHA.LZI": ALPHA[1290:]}),
        ("a link to a file, then a link to nothing",
         {"ALPHA.LZH": "outside/KEPT.LZH", "ALPHA.LZI": "outside/NEW.LZI"},
         creating(b"ALPHA.LZJ"), 0, {"work/ALPHA.LZJ": ALPHA[1290:]}),
    ]

    def test_cases(self):
        for name, links, tail, code, made in self.CASES:
            with self.subTest(name), Tree({"ALPHA.COM": ALPHA}, links) as tree:
                before = snapshot(tree.top)
                got, out, err = run(host_program("sfxprobe"), ["*.COM", "/C"], tree.work,
                                    timeout=20)
                self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"ALPHA.COM", FLAG)
                                 + tail)
                self.assertEqual((got, err), (code, b""))
                self.assertEqual(snapshot(tree.top), {**before, **made})


class NamesThatLeaveTheFolder(unittest.TestCase):
    def test_a_backslash_name_is_never_joined_to_the_folder(self):
        # Joined to the folder, ..\EVIL.COM would be the parent's EVIL.COM,
        # and /C would write ..\EVIL.LZH.
        files = {"..\\EVIL.COM": ALPHA, "SUB\\..\\..\\EVIL.COM": ALPHA, "OK.COM": PLAIN,
                 "SUB/KEEP.TXT": b"keep"}
        with Tree(files) as tree:
            (tree.top / "EVIL.COM").write_bytes(ALPHA)
            before = snapshot(tree.top)
            code, out, err = run(host_program("sfxprobe"), ["*.COM", "/C"], tree.work,
                                 timeout=20)
            self.assertEqual(out, BANNER + searching(b"*.COM") + found(b"OK.COM", NOT_SFX))
            self.assertEqual((code, err), (0, b""))
            self.assertEqual(snapshot(tree.top), before)


class ArchiverBesideLinks(unittest.TestCase):
    def lharc(self, tree, *args):
        return run(HOST_BIN / "LHARC.EXE", list(args), tree.work, timeout=20)

    def test_the_archive_is_never_written_through_a_link(self):
        for target in ("outside/NEW.LZH", "outside/KEPT.LZH"):
            with self.subTest(target), Tree({"A.TXT": b"a"}, {"OUT.LZH": target}) as tree:
                before = snapshot(tree.top)
                code, out, _ = self.lharc(tree, "A", "OUT", "A.TXT")
                # A link is a file that is there, even one to nothing.
                self.assertEqual((code, out), (1, b"Archive already exists: OUT.LZH\r\n"))
                self.assertEqual(snapshot(tree.top), before)

    def test_the_self_extracting_file_is_never_written_through_a_link(self):
        for target in ("outside/NEW.COM", "outside/KEPT.TXT"):
            with self.subTest(target), Tree({"A.TXT": b"a"}) as tree:
                code, _, _ = self.lharc(tree, "A", "OUT", "A.TXT")
                self.assertEqual(code, 0)
                os.symlink(tree.top / target, tree.work / "OUT.COM")
                before = snapshot(tree.top)
                code, out, _ = self.lharc(tree, "S", "OUT")
                self.assertEqual((code, out), (1, b"File already exists: OUT.COM\r\n"))
                self.assertEqual(snapshot(tree.top), before)


class PackerBesideLinks(unittest.TestCase):
    """A link where the packer would write (the batch, the archive, the
    result of the other extension) ends the run with a failure, and leaves
    everything as it was: the program under its name, the link, what lies
    outside."""

    def test_links_in_the_way(self):
        for name in ("VEDERAZO.BAT", "PROG.LZH", "PROG.EXE"):
            for target in (f"outside/NEW.{name[-3:]}", "outside/KEPT.TXT"):
                with self.subTest(name=name, target=target), \
                        Tree({"PROG.COM": PLAIN}, {name: target}) as tree:
                    before = snapshot(tree.top)
                    code, _, _ = run(host_program("sfxwrap"), ["PROG.COM"], tree.work,
                                     env={"PATH": f"{HOST_BIN}:/usr/bin:/bin"}, timeout=60)
                    self.assertNotEqual(code, 0)
                    self.assertEqual(snapshot(tree.top), before)


if __name__ == "__main__":
    unittest.main()
