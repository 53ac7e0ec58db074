"""The packer's whole run on the host: hidden copy, batch, both archiver
runs through the interpreter, clean-up, report; and its failure roads."""
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.peers import lhasa_test, lhasa_unpack
from tests.support.textgen import program_bytes, random_bytes

BATCH_68 = (b"@echo off\r\nQSPH.COM -v /x\r\nDEL     QSPH.COM\r\n"
            b"DEL      VEDERAZO.BAT\r\n")


def packer_lines(base, hidden, original, compressed):
    """The packer's own lines after the banner, with a slot for whatever the
    archiver writes during each of its runs."""
    saved = original - compressed
    return [
        b"Compressing archive.\r\n",
        b"   LHARC.EXE A " + base + b" VEDERAZO.BAT " + hidden + b"\r\n",
        None,
        b"Compression successful.\r\nCreating self-extracting file.\r\n",
        b"   LHARC.EXE S " + base + b"\r\n",
        None,
        b"Creation of self-extracting file successful.\r\nDeleting old files.\r\n",
        b"   DEL     " + base + b".LZH\r\n",
        b"   DEL     " + hidden + b"\r\n",
        b"\r\nOperation complete:\r\n",
        b"   Original Size:   " + b"%10d" % original + b"\r\n",
        b"   Compressed Size: " + b"%10d" % compressed + b"\r\n",
        b"   " + b"%d" % saved + b" bytes saved.\r\n\r\n",
    ]


def matches(pattern_parts, text):
    regex = b"".join(b"(?s:.*?)" if p is None else re.escape(p) for p in pattern_parts)
    return re.fullmatch(regex, text) is not None


def archive_offset(data):
    for offset in (1290, 1322):
        if data[offset + 2:offset + 4] == b"-l":
            return offset
    return None


class PackerCycle(unittest.TestCase):
    def setUp(self):
        for name in ("sfxwrap", "sfxprobe", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        self.env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}

    def pack(self, folder, args, env=None):
        code, out, err = run(HOST_BIN / "sfxwrap", args, folder.path, env or self.env)
        self.assertEqual(code, 0, err)
        banner_end = out.index(b"privately or in business.\r\n\r\n") + 29
        return out[banner_end:]

    def test_full_cycle_of_a_com_program(self):
        program = program_bytes(12345)
        with Folder({"PROG.COM": program, "VEDERAZO.BAT": b"an older batch"}) as folder:
            out = self.pack(folder, ["prog.com", "-v", "/x"])
            files = folder.files()
            self.assertEqual(sorted(files), ["PROG.COM", "VEDERAZO.BAT"])
            self.assertEqual(files["VEDERAZO.BAT"], BATCH_68)
            result = files["PROG.COM"]
            self.assertEqual(archive_offset(result), 1290)
            self.assertTrue(matches(packer_lines(b"PROG", b"QSPH.COM", 12345, len(result)), out),
                            out)

            # The checker flags it and turns it back into an LZH archive.
            os.remove(folder.path / "VEDERAZO.BAT")
            code, probe, _ = run(HOST_BIN / "sfxprobe", ["*.COM", "/C"], folder.path, self.env)
            self.assertEqual(code, 0)
            self.assertIn(b"Warning!  VEDERAZO.BAT found in this file!\r\n", probe)
            self.assertIn(b"   Creating PROG.LZH\r\n", probe)
            lzh = folder.path / "PROG.LZH"
            self.assertEqual(lzh.read_bytes(), result[1290:])
            lhasa_test(self, lzh, ["VEDERAZO.BAT", "QSPH.COM"])
            self.assertEqual(lhasa_unpack(self, lzh),
                             {"vederazo.bat": BATCH_68, "qsph.com": program})

    def test_large_exe_program_becomes_an_exe_with_a_negative_saving(self):
        program = b"MZ" + random_bytes(5, 70000)
        with Folder({"ZAP.EXE": program}) as folder:
            out = self.pack(folder, ["ZAP.EXE"])
            files = folder.files()
            self.assertEqual(sorted(files), ["VEDERAZO.BAT", "ZAP.EXE"])
            result = files["ZAP.EXE"]
            self.assertEqual(archive_offset(result), 1322)
            self.assertGreater(len(result), len(program))
            self.assertTrue(matches(packer_lines(b"ZAP", b"ABQ.EXE", len(program), len(result)),
                                    out), out)
            self.assertIn(b"   -%d bytes saved." % (len(result) - len(program)), out)
            self.assertEqual(files["VEDERAZO.BAT"],
                             b"@echo off\r\nABQ.EXE\r\nDEL     ABQ.EXE\r\nDEL      VEDERAZO.BAT\r\n")

    def test_exe_program_packed_into_a_com_is_measured_as_the_com(self):
        program = b"MZ" + program_bytes(3000)
        with Folder({"TOOL.EXE": program, "VEDERAZO.BAT": b"old batch"}) as folder:
            out = self.pack(folder, ["TOOL.EXE", "a", "\"b", "c\""])
            files = folder.files()
            self.assertEqual(sorted(files), ["TOOL.COM", "VEDERAZO.BAT"])
            self.assertIn(b"   Compressed Size: %10d\r\n" % len(files["TOOL.COM"]), out)
            self.assertEqual(files["VEDERAZO.BAT"].split(b"\r\n")[1], b"UPPM.EXE a \"b c\"")

    def test_names_with_shell_characters_stay_names(self):
        # '&' is a name character to DOS and to the interpreter; '$' shifts to
        # '%', which the batch doubles so that DOS reads the name as it is.
        program = program_bytes(2000)
        with Folder({"A&B$.COM": program}) as folder:
            self.pack(folder, ["a&b$.com"])
            self.assertEqual(sorted(folder.files()), ["A&B$.COM", "VEDERAZO.BAT"])
            self.assertEqual(folder.files()["VEDERAZO.BAT"].split(b"\r\n")[1:3],
                             [b"B'C%%.COM", b"DEL     B'C%%.COM"])


FAKE_ARCHIVERS = {
    # what the fake does, the message, files expected afterwards
    "builds no archive": ("#!/bin/sh\nexit 0\n", b"Compression not successful.",
                          ["PROG.COM", "VEDERAZO.BAT"]),
    "crashes in run A": ("#!/bin/sh\nkill -SEGV $$\n", b"Compression not successful.",
                         ["PROG.COM", "VEDERAZO.BAT"]),
    # Not this run's (it holds no such archive): it stays, and the user is told.
    "builds a file that is no archive": (
        "#!/bin/sh\n[ \"$1\" = A ] && echo archive > \"$2.LZH\"\nexit 0\n",
        b"Compression not successful.\r\nPROG.LZH stays: it is not what this run wrote.",
        ["PROG.COM", "PROG.LZH", "VEDERAZO.BAT"]),
    # The archive was checked as this run's: it goes with the failure.
    "makes no self-extracting file": (
        f"#!/bin/sh\n[ \"$1\" = A ] && exec {HOST_BIN / 'LHARC.EXE'} \"$@\"\nexit 0\n",
        b"Creation of self-extracting file not successful.", ["PROG.COM", "VEDERAZO.BAT"]),
}


class PackerFailureRoads(unittest.TestCase):
    def setUp(self):
        host_program("sfxwrap")
        host_program("COMMAND.COM")

    def run_with_fake(self, script):
        program = program_bytes(5000)
        folder = Folder({"PROG.COM": program})
        self.addCleanup(folder.remove)
        tools = folder.path.parent / (folder.path.name + "-tools")
        tools.mkdir()
        self.addCleanup(shutil.rmtree, tools, True)
        fake = tools / "LHARC.EXE"
        fake.write_text(script)
        fake.chmod(0o755)
        shutil.copy(HOST_BIN / "sfxwrap", tools / "sfxwrap")
        env = {"PATH": f"{tools}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
        code, out, err = run(tools / "sfxwrap", ["PROG.COM"], folder.path, env)
        return folder, program, code, out

    def test_archiver_failures_give_the_program_back(self):
        for what, (script, message, after) in FAKE_ARCHIVERS.items():
            with self.subTest(what):
                folder, program, code, out = self.run_with_fake(script)
                self.assertEqual(code, 1)
                self.assertTrue(out.endswith(
                    b"\r\nERROR: " + message + b"\r\n\r\n"
                    b"Invoke SFXWRAP without parameters for brief instructions.\r\n\r\n"), out)
                self.assertEqual(sorted(folder.files()), after)
                self.assertEqual(folder.files()["PROG.COM"], program)

    def test_ctrl_c_at_the_terminal_ends_the_archiver_and_takes_the_failure_road(self):
        # A terminal sends SIGINT to the whole process group, and SIGHUP when
        # it closes; a session's end sends SIGTERM: the packer lets each end
        # the archiver, sees the run fail and gives the program back.
        for signum in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                self.group_signal_while_the_archiver_runs(signum)

    def group_signal_while_the_archiver_runs(self, signum):
        program = b"x" * 100
        folder = Folder({"PROG.COM": program,
                         "LHARC.EXE": b"#!/bin/sh\nsleep 10 >/dev/null 2>&1\n"})
        self.addCleanup(folder.remove)
        (folder.path / "LHARC.EXE").chmod(0o755)
        env = {"PATH": f"{folder.path}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
        screen = open(folder.path.parent / (folder.path.name + ".out"), "w+b")
        self.addCleanup(os.remove, screen.name)
        self.addCleanup(screen.close)
        packer = subprocess.Popen([HOST_BIN / "sfxwrap", "PROG.COM"], cwd=folder.path, env=env,
                                  stdin=subprocess.DEVNULL, stdout=screen,
                                  start_new_session=True)
        deadline = time.time() + 10
        while time.time() < deadline and not (folder.path / "VEDERAZO.BAT").exists():
            time.sleep(0.05)
        time.sleep(0.3)  # the archiver run has begun
        os.killpg(packer.pid, signum)
        self.assertEqual(packer.wait(timeout=5), 1)
        screen.seek(0)
        self.assertIn(b"ERROR: Compression not successful.", screen.read())
        self.assertEqual(sorted(folder.files()), ["LHARC.EXE", "PROG.COM", "VEDERAZO.BAT"])
        self.assertEqual(folder.files()["PROG.COM"], program)

    def test_ctrl_c_while_the_program_is_hidden_gives_it_back_and_ends_with_255(self):
        # The packer's screen is a pipe with room for the banner alone: it
        # blocks writing "Compressing archive.", with the program hidden.
        # A closed terminal and a plain kill get what Ctrl-C gets.
        for signum in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                self.signal_while_hidden(signum)

    def signal_while_hidden(self, signum):
        program = b"x" * 100
        folder = Folder({"PROG.COM": program, "LHARC.EXE": b"x"})
        self.addCleanup(folder.remove)
        banner_length = len(run(HOST_BIN / "sfxwrap", [], folder.path)[1]) - len(
            b"Usage:  SFXWRAP somefile.ext [command line parameters for your program]\r\n\r\n"
            b"The purpose of this program is to turn a normal COM or EXE program file\r\n"
            b"into a self-extracting and **SELF-EXECUTING** file using LHARC.  When\r\n"
            b"later invoked, the new file will self-extract together with an VEDERAZO.BAT\r\n"
            b"batch file which will automatically invoke the original program, then erase\r\n"
            b"both the batch file and the original program.  \"Bad command or file name\"\r\n"
            b"and \"Batch file missing\" are messages to be expected at the conclusion.\r\n")
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        import fcntl
        fcntl.fcntl(writer, 1031, 4096)  # F_SETPIPE_SZ
        os.write(writer, b"f" * (4096 - banner_length))
        env = {"PATH": f"{folder.path}:/usr/bin:/bin", "COMSPEC": "/bin/false"}
        packer = subprocess.Popen([HOST_BIN / "sfxwrap", "PROG.COM"], cwd=folder.path, env=env,
                                  stdin=subprocess.DEVNULL, stdout=writer,
                                  start_new_session=True)
        os.close(writer)
        deadline = time.time() + 10
        while time.time() < deadline and not (folder.path / "VEDERAZO.BAT").exists():
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertIn("QSPH.COM", os.listdir(folder.path))  # hidden, and blocked
        packer.send_signal(signum)
        os.set_blocking(reader, False)
        while packer.poll() is None:  # drain, so that the report can be written
            try:
                os.read(reader, 65536)
            except BlockingIOError:
                time.sleep(0.02)
        self.assertEqual(packer.returncode, 255)
        self.assertEqual(sorted(folder.files()), ["LHARC.EXE", "PROG.COM", "VEDERAZO.BAT"])
        self.assertEqual(folder.files()["PROG.COM"], program)

    def test_interpreter_that_cannot_start(self):
        with Folder({"PROG.COM": b"x" * 100, "LHARC.EXE": b"x"}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path,
                               {"PATH": "/usr/bin:/bin", "COMSPEC": ""})
            self.assertEqual(code, 1)
            self.assertIn(b"   LHARC.EXE A PROG VEDERAZO.BAT QSPH.COM\r\n"
                          b"\r\nERROR: Compression not successful.\r\n", out)
            self.assertEqual(sorted(folder.files()), ["LHARC.EXE", "PROG.COM", "VEDERAZO.BAT"])


class PackerStageRefusalsAndIoFailures(unittest.TestCase):
    def setUp(self):
        host_program("sfxwrap")
        self.env = {"PATH": "/usr/bin:/bin", "COMSPEC": "/bin/false"}

    def test_name_without_a_dot_is_refused_untouched(self):
        with Folder({"XCOM": b"x" * 10, "LHARC.EXE": b"x"}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["xcom"], folder.path, self.env)
            self.assertEqual(code, 1)
            self.assertTrue(out.endswith(b"ERROR: SFXWRAP works only with COM or EXE files.\r\n"
                                         b"\r\nInvoke SFXWRAP without parameters for brief "
                                         b"instructions.\r\n\r\n"))
            self.assertEqual(sorted(folder.files()), ["LHARC.EXE", "XCOM"])

    def test_io_failures_end_with_the_report(self):
        cases = [
            # what, extra files, read-only names, error number, files afterwards,
            # where the program then is
            # The program gets its own name back before the report.
            ("batch is read-only", {"VEDERAZO.BAT": b"old"}, ["VEDERAZO.BAT"], 5,
             ["LHARC.EXE", "PROG.COM", "VEDERAZO.BAT"], "PROG.COM"),
        ]
        program = b"p" * 50
        for what, extra, read_only, error, after, program_at in cases:
            with self.subTest(what), Folder({"PROG.COM": program, "LHARC.EXE": b"x",
                                             **extra}) as folder:
                for name in read_only:
                    os.chmod(folder.path / name, 0o444)
                code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, self.env)
                self.assertEqual(code, error)
                self.assertRegex(out, rb"\r\nRuntime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$"
                                 % error)
                self.assertEqual(sorted(folder.files()), after)
                self.assertEqual(folder.files()[program_at], program)


if __name__ == "__main__":
    unittest.main()
