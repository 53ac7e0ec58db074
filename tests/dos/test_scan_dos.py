"""SFXPROBE.COM's scan under DOSBox and under FreeDOS: S and J over a small
tree and over one as deep as DOS lets a path go, T over a member that claims
1 GB, and a pattern whose folder is not there, against the host's run over
the same files. DOS gives a folder's entries in its own order (DOSBox as the
host folder lists them, FreeDOS as the FAT image was written), so records
are held against the host's as a set, and the order is checked for what it
must be: depth first, a folder's own files before its subfolders'."""
import unittest

from tests.fixtures.checker_scenarios import BANNER
from tests.fixtures.scan_trees import DEEP_TREE, SMALL_TREE
from tests.fixtures.make_fixtures import sfx
from tests.host.test_checker_scan_faults import ALPHA, claiming, zero_bit_lh5
from tests.host.test_scan import ODD_FILE
from tests.support.lzh import BATCH, member
from tests.support.dos_session import Step
from tests.support.dosbox import dos_program
from tests.support.host import Folder, host_program, run
from tests.support.kernels import DOSBOX, FREEDOS

TREE = dict(SMALL_TREE, **{"ODD/ODD.COM": ODD_FILE})
# A member that claims 1 GB from 2 KB of data, beside a sound flagged file.
LIE = {"BIG.COM": sfx([claiming(1 << 30, b"BIG.DAT", zero_bit_lh5(300)),
                       member(BATCH, b"@ECHO OFF\r\n")]), "A.COM": ALPHA}
RUNS = [  # folder, tree, the words after the program
    ("TREE", TREE, ["*.CE", "/SJ"]),
    ("TREE", TREE, ["*.COM", "/LTSJ"]),
    ("TREE", TREE, ["*.COM", "/SE"]),
    ("DEEP", DEEP_TREE, ["*.COM", "/SJE"]),
    ("DEEP", DEEP_TREE, ["*.COM", "/S"]),
    ("LIE", LIE, ["*.COM", "/TE"]),
    ("LIE", LIE, ["*.COM", "/TJE"]),
    # A folder that is not there: unsearched for E and J.
    ("LIE", LIE, [r"NOSUCH\*.CE", "/JE"]),
    ("LIE", LIE, [r"NOSUCH\*.COM", "/E"]),
]


def host_runs():
    """Each run's exit code and output on the host."""
    results = []
    for _, tree, words in RUNS:
        with Folder({p: d for p, d in tree.items() if d is not None}) as folder:
            for path, data in tree.items():
                if data is None:
                    (folder.path / path).mkdir(parents=True, exist_ok=True)
            code, out, _ = run(host_program("sfxprobe"), words, folder.path)
            results.append((code, out))
    return results


def places(lines):
    """The folder of each record's file or folder, in the order given."""
    folders = []
    for line in lines:
        for key in (b'{"file":"', b'{"folder":"'):
            if line.startswith(key):
                name = line[len(key):line.index(b'"', len(key))]
                folders.append(name.rsplit(b"\\\\", 1)[0] + b"\\\\" if b"\\\\" in name else b"")
    return folders


class Scan:
    kernel = None

    @classmethod
    def setUpClass(cls):
        files, steps = {}, []
        for folder, tree, words in RUNS:
            files.update({f"{folder}/{p}": (b"" if d is None else d) for p, d in tree.items()})
            steps.append(Step(" ".join([r"D:\SFXPROBE.COM", *words]), cwd=folder, stdout=True,
                              screen=False))
        cls.results, _ = cls.kernel.run_dos(
            files, steps, programs={"SFXPROBE.COM": dos_program("SFXPROBE.COM")}, timeout=280)
        cls.host = host_runs()

    def each_run(self, records):
        """(name, pattern, DOS output, host output) of the runs with J or
        without; the exit codes are the host's."""
        runs = []
        for (folder, _, words), result, (code, host) in zip(RUNS, self.results, self.host):
            if ("J" in words[1]) == records:
                self.assertEqual(result.exit_code, code, words)
                runs.append((" ".join([folder, *words]), words[0], result.stdout, host))
        self.assertTrue(runs)
        return runs

    def test_the_same_records_as_the_host(self):
        for name, pattern, dos, host in self.each_run(records=True):
            with self.subTest(name):
                # Each line a record, ended by CR LF; the summary last.
                self.assertTrue(dos.endswith(b"\r\n"))
                lines = dos[:-2].split(b"\r\n")
                self.assertFalse(any(b"\n" in line or b"\r" in line for line in lines))
                host_lines = host[:-1].split(b"\n")
                self.assertEqual(sorted(lines), sorted(host_lines))
                self.assertEqual(lines[-1], host_lines[-1])
                self.assertTrue(lines[-1].startswith(b'{"summary":'))
                self.assertGreaterEqual(len(lines), 2)
                # Depth first: once the walk has left a folder it never comes back,
                # and a folder's own files come before those of its subfolders.
                if not pattern.endswith(".COM"):  # a CE run walks the tree twice
                    continue
                order = places(lines[:-1])
                for place in set(order):
                    at = [i for i, p in enumerate(order) if p.startswith(place)]
                    self.assertEqual(at, list(range(at[0], at[-1] + 1)), (place, order))
                    own = [i for i, p in enumerate(order) if p == place]
                    below = [i for i, p in enumerate(order) if p.startswith(place) and p != place]
                    if own and below:
                        self.assertLess(max(own), min(below), (place, order))

    def test_the_same_text_as_the_host(self):
        for name, _, dos, host in self.each_run(records=False):
            with self.subTest(name):
                self.assertTrue(dos.startswith(BANNER))
                self.assertEqual(blocks(dos), blocks(host))
                self.assertEqual(dos.split(b"\r\n")[-2], host.split(b"\r\n")[-2])
                self.assertIn(b" files checked: ", dos.split(b"\r\n")[-2])


def blocks(out):
    """The report's lines of each file or folder, whatever their order."""
    found = []
    for line in out.split(b"\r\n"):
        if line.startswith((b"  Found ", b"Cannot search ")):
            found.append([line])
        elif line and found and not line.startswith(b"Searching for ") \
                and b" files checked: " not in line:
            found[-1].append(line)
    return sorted(found)


class ScanUnderDosBox(Scan, unittest.TestCase):
    kernel = DOSBOX


class ScanUnderFreeDos(Scan, unittest.TestCase):
    kernel = FREEDOS


if __name__ == "__main__":
    unittest.main()
