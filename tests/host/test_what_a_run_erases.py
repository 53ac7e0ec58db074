"""A run erases or replaces only what it made itself, and what a run cut
short leaves, the next one understands:

- names that differ only in case are different files on the host: where
  two of them answer to one DOS name, the run refuses up front, naming
  both, and touches nothing (the program, its hidden copy, the batch,
  NAME.LZH, both result names; /U; the archiver's own outputs);
- a file another program saves under the archive's or the result's name
  while the archiver runs is never erased;
- a program only under its hidden name (a kill, a power cut) is named as
  such, and /U gives it back with that run's batch and archive erased;
- the result and the restored program keep the program's permission bits;
- /U refuses a member larger than any DOS program before it writes a byte."""
import os
import signal
import stat
import struct
import subprocess
import time
import unittest

from tests.support import lzh
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.textgen import program_bytes
from tests.support.trust import snapshot
from tests.support.undo import cut_run_files, result_file

PROGRAM = program_bytes(4000)
ENV = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}


def error_text(out):
    """The refusal's ERROR line, decoded."""
    for line in out.split(b"\r\n"):
        if line.startswith(b"ERROR: "):
            return line[7:].decode("latin-1")
    return None


class CaseTwins(unittest.TestCase):
    """(what, files, command, the two names the refusal gives)"""
    CASES = [
        ("the program and the user's notes", {"GAME.COM": PROGRAM, "game.com": b"notes"},
         ["GAME.COM"], ("GAME.COM", "game.com")),
        ("an EXE program", {"BIGGAME.EXE": b"MZ" + PROGRAM, "biggame.exe": b"notes"},
         ["BIGGAME.EXE"], ("BIGGAME.EXE", "biggame.exe")),
        ("the hidden copy's name", {"PROG.COM": PROGRAM, "QSPH.COM": b"a", "qsph.com": b"b"},
         ["PROG.COM"], ("QSPH.COM", "qsph.com")),
        ("the batch", {"PROG.COM": PROGRAM, "VEDERAZO.BAT": b"a", "Vederazo.bat": b"b"},
         ["PROG.COM"], ("VEDERAZO.BAT", "Vederazo.bat")),
        ("the archive", {"PROG.COM": PROGRAM, "Prog.lzh": b"a", "prog.LZH": b"b"},
         ["PROG.COM"], ("Prog.lzh", "prog.LZH")),
        ("the COM result of an EXE program",
         {"PROG.EXE": b"MZ" + PROGRAM, "Prog.com": b"a", "prog.com": b"b"},
         ["PROG.EXE"], ("Prog.com", "prog.com")),
        ("the EXE result of a COM program",
         {"PROG.COM": PROGRAM, "PROG.EXE": b"a", "prog.exe": b"b"},
         ["PROG.COM"], ("PROG.EXE", "prog.exe")),
        ("the file to undo", {"GAME.COM": b"packed?", "game.com": b"notes"},
         ["/U", "GAME.COM"], ("GAME.COM", "game.com")),
    ]

    def test_refused_up_front_naming_both(self):
        host_program("sfxwrap")
        for what, files, args, (first, second) in self.CASES:
            with self.subTest(what), Folder(files) as folder:
                before = snapshot(folder.path)
                code, out, err = run(HOST_BIN / "sfxwrap", args, folder.path, ENV)
                self.assertEqual(code, 1, out + err)
                self.assertEqual(error_text(out), f"{first} and {second} are one name to DOS.")
                self.assertEqual(snapshot(folder.path), before)

    def test_the_archiver_never_writes_over_another_spelling(self):
        host_program("LHARC.EXE")
        for args, files, text in (
                (["A", "PROG", "README.TXT"], {"prog.lzh": b"mine"},
                 b"Archive already exists: PROG.LZH"),
                (["S", "PROG"], {"PROG.LZH": None, "prog.com": b"mine"},
                 b"File already exists: PROG.COM")):
            with self.subTest(args), Folder({"README.TXT": b"x" * 500}) as folder:
                if "PROG.LZH" in files:
                    run(HOST_BIN / "LHARC.EXE", ["A", "PROG", "README.TXT"], folder.path)
                for name, data in files.items():
                    if data is not None:
                        folder.write(name, data)
                before = snapshot(folder.path)
                code, out, _ = run(HOST_BIN / "LHARC.EXE", args, folder.path)
                self.assertEqual(code, 1)
                self.assertIn(text, out)
                self.assertEqual(snapshot(folder.path), before)

    def test_a_lone_other_spelling_is_the_dos_name(self):
        # Only game.com: DOS's name GAME.COM is that file, as before.
        host_program("sfxwrap")
        with Folder({"game.com": PROGRAM}) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", ["GAME.COM"], folder.path, ENV)
            self.assertEqual(code, 0, out + err)
            self.assertEqual(sorted(folder.files()), ["GAME.COM", "VEDERAZO.BAT"])


# A command interpreter that runs the real one, and around run A or run S
# lets "another program" save a file: before the run (the archiver then
# finds the name taken) or after it (over what the archiver wrote).
WRITER = """#!/bin/sh
[ "$3" = "$WRITE_RUN" ] && [ "$WRITE_WHEN" = before ] && printf 'saved meanwhile' > "$WRITE_NAME"
"$REAL_COMSPEC" "$@"
status=$?
if [ "$3" = "$WRITE_RUN" ] && [ "$WRITE_WHEN" = after ]; then
    printf 'saved meanwhile' > .saved && mv -f .saved "$WRITE_NAME"
fi
exit $status
"""


class SecondWriter(unittest.TestCase):
    """(program, run, when, the name saved, exit code, the message)"""
    CASES = [
        ("SMALL.COM", "A", "before", "SMALL.LZH", 1, "Compression not successful."),
        ("SMALL.COM", "A", "after", "SMALL.LZH", 1, "Compression not successful."),
        ("RAND.EXE", "A", "before", "RAND.LZH", 1, "Compression not successful."),
        # Run S of a COM program writes the program's own name: the program
        # cannot have it back, and stays under its hidden name.
        ("SMALL.COM", "S", "before", "SMALL.COM", 5,
         "The program is left under the name TNBMM.COM: it could not be renamed SMALL.COM."),
        ("SMALL.COM", "S", "after", "SMALL.COM", 5,
         "The program is left under the name TNBMM.COM: it could not be renamed SMALL.COM."),
        # An EXE program packs into NAME.COM: a file saved as NAME.EXE (the
        # program's name) meanwhile stays, and the packing still succeeds.
        ("RAND.EXE", "S", "before", "RAND.EXE", 0, None),
        ("RAND.EXE", "S", "before", "RAND.COM", 1,
         "Creation of self-extracting file not successful."),
        ("RAND.EXE", "S", "after", "RAND.COM", 1,
         "Creation of self-extracting file not successful."),
    ]

    def test_what_another_program_saves_is_never_erased(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        tools = Folder({"COMSPEC.SH": WRITER.encode()})
        self.addCleanup(tools.remove)
        (tools.path / "COMSPEC.SH").chmod(0o755)
        for program, run_word, when, saved, exit_code, message in self.CASES:
            data = (b"MZ" if program.endswith("EXE") else b"") + PROGRAM
            with self.subTest(program=program, run=run_word, when=when, saved=saved), \
                    Folder({program: data}) as folder:
                env = dict(ENV, COMSPEC=str(tools.path / "COMSPEC.SH"),
                           REAL_COMSPEC=str(HOST_BIN / "COMMAND.COM"), WRITE_RUN=run_word,
                           WRITE_WHEN=when, WRITE_NAME=saved)
                code, out, err = run(HOST_BIN / "sfxwrap", [program], folder.path, env)
                after = folder.files()
                self.assertEqual(code, exit_code, out + err)
                self.assertEqual(after.get(saved), b"saved meanwhile")
                if message is not None:
                    self.assertIn(f"ERROR: {message}".encode(), out)
                hidden = "TNBMM.COM" if program == "SMALL.COM" else "SBOE.EXE"
                if exit_code == 5:
                    self.assertEqual(after.get(hidden), data)
                elif exit_code == 1:
                    self.assertEqual(after.get(program), data)
                    self.assertNotIn(hidden, after)
                else:
                    self.assertIn(b"bytes saved.", out)
                    self.assertEqual(sorted(after), ["RAND.COM", "RAND.EXE", "VEDERAZO.BAT"])


class CutRun(unittest.TestCase):
    """(what, files, names that must stay afterwards beside PROG.COM)"""
    CASES = [
        ("the hidden copy alone", {"QSPH.COM": PROGRAM}, []),
        ("the hidden copy and the batch", cut_run_files("PROG.COM", PROGRAM, ["-v"], None), []),
        ("cut after run A", cut_run_files("PROG.COM", PROGRAM, ["-v"], "whole"), []),
        ("cut inside run A", cut_run_files("PROG.COM", PROGRAM, [], "cut"), []),
        ("cut as run A began", cut_run_files("PROG.COM", PROGRAM, [], "empty"), []),
        ("another program's batch and archive",
         {"QSPH.COM": PROGRAM, "VEDERAZO.BAT": b"@echo off\r\nABQ.COM\r\nDEL     ABQ.COM\r\n"
                                                b"DEL      VEDERAZO.BAT\r\n",
          "PROG.LZH": b"the user's own archive"}, ["PROG.LZH", "VEDERAZO.BAT"]),
    ]

    def test_named_then_given_back(self):
        for name in ("sfxwrap", "LHARC.EXE"):
            host_program(name)
        for what, files, stay in self.CASES:
            with self.subTest(what), Folder(files) as folder:
                before = snapshot(folder.path)
                code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM", "-x"], folder.path, ENV)
                self.assertEqual(code, 1, out)
                self.assertEqual(error_text(out),
                                 "PROG.COM is left as QSPH.COM: SFXWRAP /U PROG.COM gives it back.")
                self.assertEqual(snapshot(folder.path), before)
                code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path, ENV)
                self.assertEqual(code, 0, out)
                self.assertTrue(out.endswith(b"Restored PROG.COM from QSPH.COM, where a run cut "
                                             b"short had left it.\r\n"), out)
                after = folder.files()
                self.assertEqual(after.pop("PROG.COM"), PROGRAM)
                self.assertEqual(after, {k: files[k] for k in stay})

    def test_after_a_kill_while_the_archiver_runs(self):
        # The packer killed outright (no rescue runs) while the archiver
        # packs: the archiver goes on to its end, the program stays hidden.
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        tools = Folder({"SLOW.SH": b'#!/bin/sh\nsleep 0.5\n"$REAL_COMSPEC" "$@"\n'
                                   b'status=$?\ntouch "$DONE"\nexit $status\n'})
        self.addCleanup(tools.remove)
        (tools.path / "SLOW.SH").chmod(0o755)
        with Folder({"PROG.COM": PROGRAM, "README.TXT": b"mine"}) as folder:
            done = folder.path.parent / (folder.path.name + ".done")
            self.addCleanup(lambda: done.unlink(missing_ok=True))
            env = dict(ENV, COMSPEC=str(tools.path / "SLOW.SH"),
                       REAL_COMSPEC=str(HOST_BIN / "COMMAND.COM"), DONE=str(done))
            packer = subprocess.Popen([HOST_BIN / "sfxwrap", "PROG.COM", "-k"], cwd=folder.path,
                                      env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.2)
            packer.send_signal(signal.SIGKILL)
            packer.wait()
            for _ in range(100):
                if done.exists():
                    break
                time.sleep(0.1)
            self.assertTrue(done.exists(), "run A never ended")
            self.assertEqual(sorted(folder.files()), ["PROG.LZH", "QSPH.COM", "README.TXT",
                                                      "VEDERAZO.BAT"])
            code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, ENV)
            self.assertEqual(code, 1)
            self.assertIn(b"PROG.COM is left as QSPH.COM", out)
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path, ENV)
            self.assertEqual(code, 0, out)
            self.assertEqual(folder.files(), {"PROG.COM": PROGRAM, "README.TXT": b"mine"})


class Modes(unittest.TestCase):
    def test_the_result_and_the_restored_program_keep_the_permission_bits(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        for mode in (0o600, 0o755, 0o640):
            with self.subTest(mode=oct(mode)), Folder({"PROG.COM": PROGRAM}) as folder:
                path = folder.path / "PROG.COM"
                path.chmod(mode)
                code, out, _ = run(HOST_BIN / "sfxwrap", ["PROG.COM"], folder.path, ENV)
                self.assertEqual(code, 0, out)
                self.assertEqual(stat.S_IMODE(path.stat().st_mode), mode, "the packed result")
                code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path, ENV)
                self.assertEqual(code, 0, out)
                self.assertEqual(path.read_bytes(), PROGRAM)
                self.assertEqual(stat.S_IMODE(path.stat().st_mode), mode, "the restored program")


def claiming(result, size):
    """`result` with its program member's original size set to `size`."""
    at = result.index(b"-lh", 1290) - 2          # the batch member's header
    at += 2 + result[at] + struct.unpack_from("<I", result, at + 7)[0]   # the program's
    body = bytearray(result[at + 2:at + 2 + result[at]])
    struct.pack_into("<I", body, 9, size)
    return result[:at] + bytes([result[at], sum(body) & 0xFF]) + bytes(body) + \
        result[at + 2 + len(body):]


class UndoBound(unittest.TestCase):
    def test_a_member_larger_than_any_program_is_refused_before_a_byte_is_written(self):
        host_program("sfxwrap")
        packed = result_file("PROG.COM", PROGRAM, method=lzh.LH5)
        cases = {"a size field of 1 GB": claiming(packed, 1 << 30),
                 "one byte past 1 MB": claiming(packed, 1048577),
                 # Sound data of 1,100,000 zeros, which decodes as it claims.
                 "a sound member of 1.1 MB": result_file("PROG.COM", bytes(1_100_000),
                                                         method=lzh.LH5)}
        for what, data in cases.items():
            with self.subTest(what), Folder({"PROG.COM": data}) as folder:
                before = snapshot(folder.path)
                code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path, ENV,
                                   timeout=30)
                self.assertEqual(code, 1, out)
                self.assertEqual(error_text(out), "PROG.COM is damaged.")
                self.assertEqual(snapshot(folder.path), before)


if __name__ == "__main__":
    unittest.main()
