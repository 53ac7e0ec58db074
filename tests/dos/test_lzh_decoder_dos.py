"""The library's LZH decoder in the DOS build: UNLZH.COM under DOSBox
decodes members of every method, the window in far memory, to files that
must hold the original bytes, and gives the same lines as the host build
for the same archives, damaged ones included. One DOSBox session."""
import unittest

from tests.support.dosbox import Step, dos_helper, run_dos
from tests.support.host import Folder, host_helper, run
from tests.support.lzh import archive
from tests.support.lzh_methods import ALL, member_of
from tests.support.textgen import far_repeats, random_bytes, text_bytes, x86_like

DATA = [text_bytes(1, 20000), x86_like(2, 15000), random_bytes(3, 3000), b" " * 900 + b"end",
        b"", far_repeats(4, 90000, 40000)]


def folder_of(method):
    return method.decode().strip("-").upper()


class DecoderUnderDos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archives = {}
        for method in ALL:
            members = [member_of("M%d.BIN" % i, d, method, preset=i == 3)
                       for i, d in enumerate(DATA)]
            whole = archive(*members)
            cls.archives[folder_of(method)] = whole
            # The same archive cut inside its last member.
            cls.archives[folder_of(method) + "C"] = whole[:len(whole) - 500]
        files = {"%s/A.LZH" % name: data for name, data in cls.archives.items()}
        steps = [Step(r"D:\UNLZH.COM X A.LZH", cwd=name, screen=False, stdout=True)
                 for name in cls.archives]
        results, cls.after = run_dos(files, steps, programs={"UNLZH.COM": dos_helper("UNLZH.COM")},
                                     timeout=600)
        cls.lines = {name: r.stdout.decode("latin-1").splitlines()
                     for name, r in zip(cls.archives, results)}

    def test_every_member_of_every_method_comes_back(self):
        for method in ALL:
            name = folder_of(method)
            with self.subTest(method=method):
                self.assertEqual([line.split(": ")[1].split(" ")[0] for line in self.lines[name]
                                  if ": " in line], ["ok"] * len(DATA), self.lines[name])
                for index, data in enumerate(DATA):
                    self.assertTrue(self.after["%s/%d.OUT" % (name, index)] == data,
                                    "%s member %d differs" % (method, index))

    def test_a_cut_archive_says_where_it_ends(self):
        for method in ALL:
            with self.subTest(method=method):
                lines = self.lines[folder_of(method) + "C"]
                self.assertIn(": file ends", lines[-2] if lines[-1] == "end of file" else lines[-1])

    def test_dos_and_host_give_the_same_lines(self):
        unlzh = host_helper("unlzh")
        for name, data in self.archives.items():
            with self.subTest(name), Folder({"A.LZH": data}) as folder:
                code, out, _ = run(unlzh, ["T", "A.LZH"], folder.path)
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("latin-1").splitlines(), self.lines[name])


if __name__ == "__main__":
    unittest.main()
