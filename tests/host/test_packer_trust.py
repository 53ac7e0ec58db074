"""The packer never trusts the archiver's word: what each run left on the disk
is checked, a failed run undoes what it made, the batch keeps parameters as
typed, and the archiver that was checked is the one that runs."""
import os
import re
import shutil
import signal
import subprocess
import unittest

from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.peers import lhasa_unpack
from tests.support.textgen import program_bytes
from tests.support.tools import tool

REAL_LHARC = HOST_BIN / "LHARC.EXE"

# Fake archivers: shell scripts that do part of the job with the real one.
# What a run left under the archive's or the result's name is erased only
# when the packer checked it as this run's own; anything else stays, and the
# failure says so, or, where it holds the program's own name, the program
# stays under its hidden name and the failure says that.
LEFT = b"\r\nERROR: The program is left under the name QSPH.COM: it could not be renamed PROG.COM.\r\n"
# (what, script, program name, exit code, text, files afterwards)
BROKEN_RUNS = [
    ("run A leaves out the hidden copy",
     f'[ "$1" = A ] && exec {REAL_LHARC} A "$2" VEDERAZO.BAT\nexec {REAL_LHARC} "$@"\n',
     "PROG.COM", 1, b"Compression not successful.\r\nPROG.LZH stays: it is not what this run "
     b"wrote.",
     ["PROG.COM", "PROG.LZH", "VEDERAZO.BAT"]),
    ("run A leaves an archive cut short",
     f'{REAL_LHARC} "$@" >/dev/null\n[ "$1" = A ] && truncate -s -30 "$2.LZH"\nexit 0\n',
     "PROG.COM", 1, b"Compression not successful.\r\nPROG.LZH stays: it is not what this run "
     b"wrote.",
     ["PROG.COM", "PROG.LZH", "VEDERAZO.BAT"]),
    ("run A leaves an archive without its end mark",
     f'{REAL_LHARC} "$@" >/dev/null\n[ "$1" = A ] && truncate -s -1 "$2.LZH"\nexit 0\n',
     "PROG.COM", 1, b"Compression not successful.\r\nPROG.LZH stays: it is not what this run "
     b"wrote.",
     ["PROG.COM", "PROG.LZH", "VEDERAZO.BAT"]),
    ("run S leaves a result cut short",
     f'{REAL_LHARC} "$@" >/dev/null\n[ "$1" = S ] && truncate -s -100 "$2.COM"\nexit 0\n',
     "PROG.COM", 5, LEFT, ["PROG.COM", "PROG.LZH", "QSPH.COM", "VEDERAZO.BAT"]),
    ("run S writes a COM that is not self-extracting, for an EXE program",
     '[ "$1" = S ] && { echo no stub > "$2.COM"; exit 0; }\n'
     f'exec {REAL_LHARC} "$@"\n',
     "PROG.EXE", 1,
     b"Creation of self-extracting file not successful.\r\nPROG.COM stays: it is not what "
     b"this run wrote.", ["PROG.COM", "PROG.EXE", "VEDERAZO.BAT"]),
    ("run S puts another archive behind the stub",
     f'{REAL_LHARC} "$@" >/dev/null\n'
     '[ "$1" = S ] && { cp "$2.COM" x; head -c 1290 x > "$2.COM"; rm x;\n'
     f'  {REAL_LHARC} A OTHER VEDERAZO.BAT >/dev/null; cat OTHER.LZH >> "$2.COM"; rm OTHER.LZH; }}\n'
     'exit 0\n',
     "PROG.COM", 5, LEFT, ["PROG.COM", "PROG.LZH", "QSPH.COM", "VEDERAZO.BAT"]),
    # The archiver's own report of a failure (a close that failed, say)
    # counts, even where what it left looks whole; what is whole and this
    # run's is erased.
    ("run A does the work but exits 162",
     f'{REAL_LHARC} "$@" || exit\n[ "$1" = A ] && exit 162\nexit 0\n',
     "PROG.COM", 1, b"Compression not successful.\r\n\r\n", ["PROG.COM", "VEDERAZO.BAT"]),
    ("run S does the work but exits 162",
     f'{REAL_LHARC} "$@" || exit\n[ "$1" = S ] && exit 162\nexit 0\n',
     "PROG.COM", 1, b"Creation of self-extracting file not successful.\r\n\r\n",
     ["PROG.COM", "VEDERAZO.BAT"]),
    ("run S is killed by a signal",
     f'{REAL_LHARC} "$@" || exit\n[ "$1" = S ] && kill -TERM $$\nexit 0\n',
     "PROG.COM", 1, b"Creation of self-extracting file not successful.\r\n\r\n",
     ["PROG.COM", "VEDERAZO.BAT"]),
]


class PackerTrust(unittest.TestCase):
    def setUp(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        self.env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}

    def tools_folder(self, script):
        """A folder with the packer and a fake LHARC.EXE beside it."""
        tools = Folder()
        self.addCleanup(tools.remove)
        fake = tools.path / "LHARC.EXE"
        fake.write_text("#!/bin/sh\n" + script)
        fake.chmod(0o755)
        shutil.copy(HOST_BIN / "sfxwrap", tools.path / "sfxwrap")
        return tools.path

    def test_what_the_archiver_left_is_checked_and_undone(self):
        for what, script, name, exit_code, text, after in BROKEN_RUNS:
            with self.subTest(what), Folder({name: program_bytes(3000)}) as folder:
                program = folder.files()[name]
                tools = self.tools_folder(script)
                env = {"PATH": f"{tools}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
                code, out, err = run(tools / "sfxwrap", [name], folder.path, env)
                self.assertEqual(code, exit_code, out + err)
                self.assertIn(text if exit_code != 1 else b"\r\nERROR: " + text, out)
                self.assertNotIn(b"bytes saved", out)
                self.assertEqual(sorted(folder.files()), after)
                self.assertEqual(folder.files()["QSPH.COM" if exit_code == 5 else name], program)

    def test_percent_signs_reach_the_program_as_typed(self):
        with Folder({"PROG.COM": program_bytes(2000)}) as folder:
            code, _, err = run(HOST_BIN / "sfxwrap", ["PROG.COM", "50%", "off", "%PATH%", "x"],
                               folder.path, self.env)
            self.assertEqual(code, 0, err)
            batch = folder.files()["VEDERAZO.BAT"]
            self.assertEqual(batch.split(b"\r\n")[1], b"QSPH.COM 50%% off %%PATH%% x")
            unpacked = lhasa_unpack(self, folder.path / "PROG.COM")
            self.assertEqual(unpacked["vederazo.bat"], batch)

    def test_archiver_beside_the_packer_only_runs_by_its_full_path(self):
        tools = Folder()
        self.addCleanup(tools.remove)
        for name in ("sfxwrap", "LHARC.EXE"):
            shutil.copy(HOST_BIN / name, tools.path / name)
        with Folder({"PROG.COM": program_bytes(2000)}) as folder:
            env = {"PATH": "/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
            code, out, err = run(tools.path / "sfxwrap", ["PROG.COM"], folder.path, env)
            self.assertEqual(code, 0, err)
            command = str(tools.path).encode() + b"\\LHARC.EXE"
            self.assertIn(b"   " + command + b" A PROG VEDERAZO.BAT QSPH.COM\r\n", out)
            self.assertIn(b"   " + command + b" S PROG\r\n", out)
            self.assertEqual(sorted(folder.files()), ["PROG.COM", "VEDERAZO.BAT"])

    def test_archiver_along_path_keeps_its_bare_name(self):
        with Folder({"PROG.COM": program_bytes(2000)}) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, self.env)
            self.assertEqual(code, 0, err)
            self.assertIn(b"\r\n   LHARC.EXE A PROG VEDERAZO.BAT QSPH.COM\r\n", out)

    def test_an_archiver_that_may_not_be_written_is_found(self):
        tools = Folder()
        self.addCleanup(tools.remove)
        shutil.copy(REAL_LHARC, tools.path / "LHARC.EXE")
        (tools.path / "LHARC.EXE").chmod(0o555)
        with Folder({"PROG.COM": program_bytes(2000)}) as folder:
            env = {"PATH": f"{tools.path}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
            code, out, err = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, env)
            self.assertEqual(code, 0, err)
            self.assertNotIn(b"not found on path", out)

    def test_the_wait_outlasts_an_ignored_child_signal(self):
        # An interpreter started from a shell that ignores SIGCHLD: the packer
        # still waits for each archiver run to end before it goes on.
        tools = self.tools_folder(f'sleep 0.3\nexec {REAL_LHARC} "$@"\n')
        with Folder({"PROG.COM": program_bytes(2000)}) as folder:
            env = {"PATH": f"{tools}:/usr/bin:/bin", "COMSPEC": str(HOST_BIN / "COMMAND.COM")}
            proc = subprocess.run(
                [tools / "sfxwrap", "PROG.COM"], cwd=folder.path, env=env,
                stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN), timeout=60)
            self.assertEqual(proc.returncode, 0, proc.stdout)
            self.assertEqual(sorted(folder.files()), ["PROG.COM", "VEDERAZO.BAT"])


class OnDiskBeforeErasing(unittest.TestCase):
    """The result is synced, with its folder, before NAME.LZH and the hidden
    copy, the only other copies, are erased; a failed sync fails run S."""

    def setUp(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        self.env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}

    def test_the_result_and_its_folder_are_synced_before_the_erasing(self):
        with Folder({"PROG.COM": program_bytes(3000)}) as folder:
            trace = folder.path.parent / (folder.path.name + ".trace")
            self.addCleanup(lambda: trace.unlink(missing_ok=True))
            code, _, err = run(tool("strace"), ["-f", "-qq", "-o", str(trace), "-e",
                                                "trace=openat,fsync,unlink", str(HOST_BIN / "sfxwrap"),
                                                "PROG.COM"], folder.path,
                               dict(self.env, ASAN_OPTIONS="detect_leaks=0"))
            self.assertEqual(code, 0, err)
            handles, events = {}, []
            for line in trace.read_text().splitlines():
                opened = re.search(r'openat\(AT_FDCWD, "([^"]*)".*\) = (\d+)$', line)
                if opened:
                    handles[opened.group(2)] = opened.group(1)
                synced = re.search(r"fsync\((\d+)\) += 0", line)
                if synced:
                    events.append(("fsync", handles.get(synced.group(1))))
                erased = re.search(r'unlink\("([^"]*)"\) += 0', line)
                if erased:
                    events.append(("unlink", erased.group(1)))
            first_erase = next(i for i, e in enumerate(events) if e[0] == "unlink")
            self.assertEqual(events[first_erase - 2:first_erase],
                             [("fsync", "PROG.COM"), ("fsync", str(folder.path))], events)
            self.assertEqual(events[first_erase:], [("unlink", "PROG.LZH"),
                                                    ("unlink", "QSPH.COM")])

    def test_a_failed_sync_fails_run_s_and_gives_the_program_back(self):
        program = program_bytes(3000)
        with Folder({"PROG.COM": program}) as folder:
            log = folder.path.parent / (folder.path.name + ".log")
            self.addCleanup(lambda: log.unlink(missing_ok=True))
            run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path,
                dict(self.env, SFX_FAULT="count,program=sfxwrap", SFX_FAULT_LOG=str(log)))
            commits = [line.split()[2] for line in log.read_text().splitlines()
                       if line.split()[3] == "Commit"]
            self.assertEqual(len(commits), 1, log.read_text())
        for error in (5, 162):
            with self.subTest(error=error), Folder({"PROG.COM": program}) as folder:
                code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path,
                                   dict(self.env, SFX_FAULT=f"call={commits[0]},error={error},"
                                                            "program=sfxwrap"))
                self.assertEqual(code, 1)
                self.assertIn(b"\r\nERROR: Creation of self-extracting file not successful.\r\n",
                              out)
                # The result and NAME.LZH were this run's: both go.
                self.assertEqual(folder.files(), {"PROG.COM": program,
                                                  "VEDERAZO.BAT": folder.files()["VEDERAZO.BAT"]})


if __name__ == "__main__":
    unittest.main()
