"""SFXWRAP /U NAME.EXT on the host: the program a packing run put into
NAME.EXT comes back under its own name, byte for byte and with its date,
from results of today's archiver and from hand-built ones of every method
(the first archiver's -lz5- among them); every refusal exits 1 and leaves
the folder as it was."""
import os
import struct
import unittest

from tests.support import first_generation, lzh, lzh_methods
from tests.support.dates import FILE_TIME, local_stamp
from tests.support.host import HOST_BIN, Folder, host_program, run
from tests.support.textgen import program_bytes, random_bytes
from tests.support.undo import (hidden_name, launcher_batch, restored_lines, result_file)

BANNER_END = b"privately or in business.\r\n\r\n"


def error_block(line):
    return (b"\r\nERROR: " + line + b"\r\n\r\n"
            b"Invoke SFXWRAP without parameters for brief instructions.\r\n\r\n")


def after_banner(out):
    return out[out.index(BANNER_END) + len(BANNER_END):]


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]


PROGRAM = program_bytes(9000, 4)
EXE_PROGRAM = b"MZ" + program_bytes(7000, 6)


class UndoOfPackedPrograms(unittest.TestCase):
    """Pack with the real packer and archiver, then undo."""

    def setUp(self):
        for name in ("sfxwrap", "LHARC.EXE", "COMMAND.COM"):
            host_program(name)
        self.env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}

    def pack_and_undo(self, name, program, params):
        with Folder({name: program, "README.TXT": b"mine\r\n"}) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", [name, *params], folder.path, self.env)
            self.assertEqual(code, 0, out + err)
            results = [f for f in folder.files() if f not in ("README.TXT", "VEDERAZO.BAT")]
            self.assertEqual(len(results), 1, results)
            packed_name = results[0]
            packed = folder.files()[packed_name]
            batch = folder.files()["VEDERAZO.BAT"]
            self.offset = 1290 if packed[1292:1294] == b"-l" else 1322
            code, out, err = run(HOST_BIN / "sfxwrap", ["/u", packed_name.lower()], folder.path,
                                 self.env)
            self.assertEqual(code, 0, out + err)
            self.assertEqual(after_banner(out),
                             restored_lines(name, len(program), packed_name, len(packed), params))
            self.assertEqual(folder.files(), {name: program, "README.TXT": b"mine\r\n",
                                              "VEDERAZO.BAT": batch})
            self.assertEqual((folder.path / name).stat().st_mtime, FILE_TIME // 2 * 2)
            return packed_name

    def test_a_com_program_with_its_parameters(self):
        self.assertEqual(self.pack_and_undo("PROG.COM", PROGRAM, ["-v", "/x"]), "PROG.COM")

    def test_parameters_with_a_percent_sign_are_shown_as_typed(self):
        self.pack_and_undo("PROG.COM", PROGRAM, ["%1", "50%", "a%%b", "%PATH%"])

    def test_no_parameters(self):
        self.pack_and_undo("ZAP.COM", program_bytes(500, 2), [])

    def test_an_exe_program_that_the_archiver_made_a_com(self):
        # The packed file's name differs from the program's: the copy takes
        # its name before the packed file goes.
        packed_name = self.pack_and_undo("TOOL.EXE", EXE_PROGRAM, ["-q"])
        self.assertEqual(packed_name, "TOOL.COM")

    def test_a_com_program_whose_result_is_an_exe(self):
        # Incompressible and near the largest COM program: the archive does
        # not fit a COM result, so PROG.COM comes back from PROG.EXE.
        self.assertEqual(self.pack_and_undo("PROG.COM", random_bytes(9, 65000), ["-x"]),
                         "PROG.EXE")
        self.assertEqual(self.offset, 1322)

    def test_a_result_too_large_for_a_com(self):
        # An archive past what a COM can load: the archiver writes the EXE
        # stub, under the program's own name.
        self.assertEqual(self.pack_and_undo("LARGE.EXE", b"MZ" + random_bytes(8, 70000), ["/big"]),
                         "LARGE.EXE")
        self.assertEqual(self.offset, 1322)  # the EXE stub


# Every method the decoder reads; each program's bytes span more than one
# -lh5- window so that matches reach back across the ring.
METHOD_PROGRAM = program_bytes(20000, 9) + bytes(range(256)) * 8


class UndoOfBuiltResults(unittest.TestCase):
    """Results built here: both stubs, every method (the first archiver's
    members are -lz5-), the member's date given to the program."""

    def setUp(self):
        host_program("sfxwrap")

    def undo(self, files, packed_name):
        with Folder(files) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", ["/U", packed_name], folder.path,
                                 {"PATH": "/usr/bin:/bin"})
            return code, after_banner(out), err, folder.files(), folder

    def test_every_method_and_both_stubs(self):
        for method in lzh_methods.ALL:
            for stub in ("com", "exe"):
                with self.subTest(method=method, stub=stub):
                    packed = result_file("PROG.COM", METHOD_PROGRAM, ["-v"], method=method,
                                         stub=stub)
                    with Folder({"PROG.COM": packed}) as folder:
                        code, out, err = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"],
                                             folder.path, {"PATH": "/usr/bin:/bin"})
                        self.assertEqual(code, 0, out + err)
                        self.assertEqual(after_banner(out), restored_lines(
                            "PROG.COM", len(METHOD_PROGRAM), "PROG.COM", len(packed), ["-v"]))
                        self.assertEqual(folder.files(), {"PROG.COM": METHOD_PROGRAM})
                        mtime = (folder.path / "PROG.COM").stat().st_mtime
                        self.assertEqual(local_stamp(mtime), (lzh.DOS_TIME, lzh.DOS_DATE))

    def test_first_generation_results(self):
        # The first archiver's results: -lz5- members (stored where that
        # packs no smaller), its own stub in the COM or the EXE form.
        cases = [("PROG.COM", program_bytes(30000, 2), ["-v", "/x"], "com"),
                 ("TOOL.EXE", EXE_PROGRAM, ["%1", "100%"], "exe"),
                 ("RAND.COM", random_bytes(3, 5000), [], "com"),
                 ("EMPTY.COM", b"", ["x"], "auto")]
        for name, program, params, stub in cases:
            with self.subTest(name=name, stub=stub):
                packed = first_generation.build_result(name, program, params, stub=stub,
                                                       dos_time=0x6000, dos_date=0x1A21)
                packed_name = name[:-3] + ("COM" if stub != "exe" else "EXE")
                with Folder({packed_name: packed}) as folder:
                    code, out, err = run(HOST_BIN / "sfxwrap", ["/U", packed_name], folder.path)
                    self.assertEqual(code, 0, out + err)
                    self.assertEqual(after_banner(out), restored_lines(
                        name, len(program), packed_name, len(packed), params))
                    self.assertEqual(folder.files(), {name: program})
                    mtime = (folder.path / name).stat().st_mtime
                    self.assertEqual(local_stamp(mtime), (0x6000, 0x1A21))

    def test_the_members_in_either_order(self):
        hidden = hidden_name("PROG.COM")
        members = [lzh_methods.member_of(hidden, PROGRAM, lzh.LZ5),
                   lzh_methods.member_of("VEDERAZO.BAT", launcher_batch(hidden, ["x"]), lzh.LZ5)]
        packed = result_file("PROG.COM", PROGRAM, members=members)
        with Folder({"PROG.COM": packed}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path)
            self.assertEqual(code, 0, out)
            self.assertEqual(folder.files(), {"PROG.COM": PROGRAM})

    def test_a_hidden_name_with_a_percent_sign(self):
        # $ shifts to %: the batch writes the hidden name with it doubled.
        packed = result_file("$X.COM", PROGRAM, ["5%"])
        self.assertIn(b"\r\n%%Y.COM 5%%\r\nDEL     %%Y.COM\r\n",
                      launcher_batch(hidden_name("$X.COM"), ["5%"]))
        with Folder({"$X.COM": packed}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "$X.COM"], folder.path)
            self.assertEqual(code, 0, out)
            self.assertEqual(after_banner(out),
                             restored_lines("$X.COM", len(PROGRAM), "$X.COM", len(packed), ["5%"]))
            self.assertEqual(folder.files(), {"$X.COM": PROGRAM})


def batch_with(line2=None, line3=None, line4=None, first=b"@echo off", tail=b""):
    hidden = b"QSPH.COM"
    return (first + b"\r\n" + (line2 if line2 is not None else hidden + b" -v") + b"\r\n"
            + (line3 if line3 is not None else b"DEL     " + hidden) + b"\r\n"
            + (line4 if line4 is not None else b"DEL      VEDERAZO.BAT") + b"\r\n" + tail)


SOUND = result_file("PROG.COM", PROGRAM, ["-v"])
SOUND_LZ5 = result_file("PROG.COM", PROGRAM, ["-v"], method=lzh.LZ5)
HIDDEN = hidden_name("PROG.COM")
# Where the program's data starts in SOUND: behind the stub, the batch
# member and the program's header.
PROGRAM_HEADER_AT = lzh.STUB_SIZE + 2 + SOUND[lzh.STUB_SIZE] + struct.unpack_from(
    "<I", SOUND, lzh.STUB_SIZE + 7)[0]
NOT_MADE = b"PROG.COM was not made by SFXWRAP."
DAMAGED = b"PROG.COM is damaged."


STORED_RESULT = result_file("PROG.COM", PROGRAM, ["-v"], method=lzh.STORED)


# (what, files, arguments, the line of the error block)
REFUSALS = [
    ("a plain COM program", {"PROG.COM": PROGRAM}, ["PROG.COM"], NOT_MADE),
    ("a self-extracting file of three members",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member("VEDERAZO.BAT", batch_with()), lzh.member(HIDDEN, PROGRAM),
         lzh.member("README.TXT", b"more")])}, ["PROG.COM"], NOT_MADE),
    ("one member alone",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[lzh.member(HIDDEN, PROGRAM)])},
     ["PROG.COM"], NOT_MADE),
    ("two programs and no batch",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member(HIDDEN, PROGRAM), lzh.member("QSPH.EXE", PROGRAM)])}, ["PROG.COM"], NOT_MADE),
    ("line 1 is another", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with(
        first=b"@ECHO OFF"))}, ["PROG.COM"], NOT_MADE),
    ("line 2 starts another program", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with(
        line2=b"FORMAT.COM C:"))}, ["PROG.COM"], NOT_MADE),
    ("two blanks between parameters", {"PROG.COM": result_file(
        "PROG.COM", PROGRAM, batch=batch_with(line2=b"QSPH.COM -v  /x"))}, ["PROG.COM"], NOT_MADE),
    ("a trailing blank on line 2", {"PROG.COM": result_file(
        "PROG.COM", PROGRAM, batch=batch_with(line2=b"QSPH.COM "))}, ["PROG.COM"], NOT_MADE),
    ("line 3 erases another file", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with(
        line3=b"DEL     *.*"))}, ["PROG.COM"], NOT_MADE),
    ("line 4 with five blanks", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with(
        line4=b"DEL     VEDERAZO.BAT"))}, ["PROG.COM"], NOT_MADE),
    ("a fifth line", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with(
        tail=b"FORMAT C:\r\n"))}, ["PROG.COM"], NOT_MADE),
    ("line ends without CR", {"PROG.COM": result_file("PROG.COM", PROGRAM, batch=batch_with().replace(
        b"\r\n", b"\n"))}, ["PROG.COM"], NOT_MADE),
    ("a batch member of megabytes", {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
        lzh.member("VEDERAZO.BAT", batch_with() + b"REM " + b"x" * (4 << 20) + b"\r\n"),
        lzh.member(HIDDEN, PROGRAM)])}, ["PROG.COM"], NOT_MADE),
    ("the result renamed: its hidden name is not the name's",
     {"OTHER.COM": SOUND}, ["OTHER.COM"], b"OTHER.COM was not made by SFXWRAP."),
    ("the program member's name is not the batch's",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member("VEDERAZO.BAT", batch_with()), lzh.member("QSPH.EXE", PROGRAM)])},
     ["PROG.COM"], NOT_MADE),
    ("a method the decoder does not know",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member("VEDERAZO.BAT", batch_with()),
         lzh.member(HIDDEN, PROGRAM, method=b"-lh9-", packed=PROGRAM)])}, ["PROG.COM"], NOT_MADE),
    ("a header with an extension area",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member("VEDERAZO.BAT", batch_with()),
         lzh.member(HIDDEN, PROGRAM, extra=b"U\0\0\0\0")])}, ["PROG.COM"], NOT_MADE),
    ("a flipped byte in the program's data",
     {"PROG.COM": flipped(SOUND, (PROGRAM_HEADER_AT + 40 + len(SOUND)) // 2)}, ["PROG.COM"], DAMAGED),
    ("a flipped byte in -lz5- data",
     {"PROG.COM": flipped(SOUND_LZ5, len(SOUND_LZ5) - 30)}, ["PROG.COM"], DAMAGED),
    ("a flipped byte in the batch's data",
     {"PROG.COM": flipped(STORED_RESULT, STORED_RESULT.index(b"@echo off") + 2)}, ["PROG.COM"],
     DAMAGED),
    ("a flipped byte in a header (its checksum)",
     {"PROG.COM": flipped(SOUND, PROGRAM_HEADER_AT + 17)}, ["PROG.COM"], DAMAGED),
    ("a cut file", {"PROG.COM": SOUND[:len(SOUND) - 40]}, ["PROG.COM"], DAMAGED),
    ("the end mark cut off", {"PROG.COM": SOUND[:-1]}, ["PROG.COM"], DAMAGED),
    ("a stored member whose sizes disagree",
     {"PROG.COM": result_file("PROG.COM", PROGRAM, members=[
         lzh.member("VEDERAZO.BAT", batch_with()),
         lzh.member(HIDDEN, PROGRAM, packed=PROGRAM + b"xx")])}, ["PROG.COM"], DAMAGED),
    ("the original name exists", {"TOOL.COM": result_file("TOOL.EXE", EXE_PROGRAM, ["-q"]),
                                  "TOOL.EXE": b"MZ the user's"}, ["TOOL.COM"],
     b"TOOL.EXE already exists."),
    ("the hidden name exists", {"PROG.COM": SOUND, "QSPH.COM": b"mine"}, ["PROG.COM"],
     b"QSPH.COM already exists."),
    ("a folder under the hidden name", {"PROG.COM": SOUND, "QSPH.COM/KEEP": b"k"}, ["PROG.COM"],
     b"QSPH.COM already exists."),
    # Shifted, these names would leave the folder: "A9" hides as "B:", "A["
    # as "B\\". The packer never packs them; a file that claims so is not its.
    ("a hidden name with a drive", {"A9.COM": result_file("A9.COM", PROGRAM, members=[
        lzh.member("VEDERAZO.BAT", batch_with().replace(b"QSPH.COM", b"B:.COM")),
        lzh.member("B:.COM", PROGRAM)])}, ["A9.COM"], b"A9.COM was not made by SFXWRAP."),
    ("a hidden name with a folder", {"A[B.COM": result_file("A[B.COM", PROGRAM, members=[
        lzh.member("VEDERAZO.BAT", batch_with().replace(b"QSPH.COM", b"B\\C.COM")),
        lzh.member("B\\C.COM", PROGRAM)])}, ["A[B.COM"], b"A[B.COM was not made by SFXWRAP."),
    ("no such file", {}, ["PROG.COM"], b"PROG.COM not found."),
    ("no name", {"PROG.COM": SOUND}, [], b"Name the one file to undo: SFXWRAP /U NAME.EXT"),
    ("two names", {"PROG.COM": SOUND}, ["PROG.COM", "X"],
     b"Name the one file to undo: SFXWRAP /U NAME.EXT"),
]


class UndoRefusals(unittest.TestCase):
    def setUp(self):
        host_program("sfxwrap")

    def test_refusals_exit_1_and_touch_nothing(self):
        for what, files, args, line in REFUSALS:
            with self.subTest(what), Folder(files) as folder:
                code, out, err = run(HOST_BIN / "sfxwrap", ["/U", *args], folder.path,
                                     {"PATH": "/usr/bin:/bin"})
                self.assertEqual(after_banner(out), error_block(line))
                self.assertEqual(code, 1, err)
                self.assertEqual(folder.files(), files)

    def test_a_drive_or_folder_in_the_name(self):
        with Folder({"SUB/PROG.COM": SOUND}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "SUB\\PROG.COM"], folder.path)
            self.assertEqual(code, 1)
            self.assertIn(b"ERROR: To run SFXWRAP, the program you want to run must be in your",
                          out)
            self.assertEqual(folder.files(), {"SUB/PROG.COM": SOUND})

    def test_a_read_only_packed_file(self):
        with Folder({"PROG.COM": SOUND}) as folder:
            os.chmod(folder.path / "PROG.COM", 0o444)
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path)
            self.assertEqual((code, after_banner(out)),
                             (1, error_block(b"PROG.COM is read-only.")))
            self.assertEqual(folder.files(), {"PROG.COM": SOUND})

    def test_the_undo_needs_no_archiver(self):
        # Nothing on PATH, no COMSPEC: the undo starts no program.
        with Folder({"PROG.COM": SOUND}) as folder:
            code, out, _ = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path,
                               {"PATH": "", "COMSPEC": None})
            self.assertEqual(code, 0, out)
            self.assertEqual(folder.files(), {"PROG.COM": PROGRAM})


def lies(data, at):
    """Copies of `data` whose member header at `at` lies in one field:
    packed size, original size, name length, method; its checksum made good
    again, so that the lie itself is what the undo meets."""
    def fixed(out):
        size = out[at]
        out[at + 1] = sum(out[at + 2:at + 2 + size]) & 0xFF
        return bytes(out)

    cases = {}
    for what, offset, fmt, values in (("packed size", 7, "<I", (0, 1, 0xFFFFFFFF, 0x7FFFFFFF)),
                                      ("original size", 11, "<I", (0, 1, 0xFFFFFFFF, 65536))):
        old = struct.unpack_from(fmt, data, at + offset)[0]
        for value in values + (old + 1, old - 1):
            out = bytearray(data)
            struct.pack_into(fmt, out, at + offset, value & 0xFFFFFFFF)
            cases[f"{what} {value & 0xFFFFFFFF}"] = fixed(out)
    for n in (0, 1, 255):
        out = bytearray(data)
        out[at + 21] = n
        cases[f"name length {n}"] = fixed(out)
    for method in (b"-lh6-", b"-lh1-", b"-lzs-", b"-lz5-", b"-lh0-", b"-lhd-"):
        out = bytearray(data)
        out[at + 2:at + 7] = method
        cases[f"method {method.decode()}"] = fixed(out)
    return cases


class UndoOfFilesThatLie(unittest.TestCase):
    """Header fields that lie and bytes changed at random: each run either
    gives back the very program or refuses with exit 1 and touches nothing,
    under the sanitizers, and never writes beside the folder."""

    def setUp(self):
        host_program("sfxwrap")

    def check(self, what, packed, program):
        with self.subTest(what), Folder({"PROG.COM": packed}) as folder:
            code, out, err = run(HOST_BIN / "sfxwrap", ["/U", "PROG.COM"], folder.path,
                                 {"PATH": "/usr/bin:/bin"}, timeout=30)
            self.assertNotIn(b"Sanitizer", err)
            self.assertNotIn(b"runtime error", err)
            if code == 0:
                self.assertEqual(folder.files(), {"PROG.COM": program})
            else:
                self.assertEqual(code, 1, out[-200:] + err)
                self.assertEqual(folder.files(), {"PROG.COM": packed})
                self.assertRegex(after_banner(out),
                                 rb"^\r\nERROR: PROG.COM (was not made by SFXWRAP|is damaged)\.")
            self.assertEqual(sorted(p.name for p in folder.path.parent.glob("QSPH*")), [])

    def test_header_fields_that_lie(self):
        for label, packed in (("-lh5-", SOUND), ("-lz5-", SOUND_LZ5)):
            batch_at = lzh.STUB_SIZE
            program_at = batch_at + 24 + packed[batch_at + 21] + struct.unpack_from(
                "<I", packed, batch_at + 7)[0]
            for at, member in ((batch_at, "batch"), (program_at, "program")):
                for what, lying in lies(packed, at).items():
                    self.check(f"{label} {member}: {what}", lying, PROGRAM)

    def test_bytes_changed_at_random(self):
        import random
        rng = random.Random(1717)
        for label, packed in (("-lh5-", SOUND), ("-lz5-", SOUND_LZ5),
                              ("first archiver", first_generation.build_result(
                                  "PROG.COM", PROGRAM, ["-v"]))):
            for k in range(60):
                out = bytearray(packed)
                for _ in range(rng.choice((1, 1, 2, 8))):
                    out[rng.randrange(lzh.STUB_SIZE, len(out))] = rng.randrange(256)
                if rng.random() < 0.2:
                    out = out[:rng.randrange(lzh.STUB_SIZE, len(out))]
                self.check(f"{label} #{k}", bytes(out), PROGRAM)


class UndoHelp(unittest.TestCase):
    def test_the_help_adds_the_undo_behind_the_usage_the_bare_run_shows(self):
        host_program("sfxwrap")
        with Folder() as folder:
            _, bare, _ = run(HOST_BIN / "sfxwrap", [], folder.path)
            code, helped, _ = run(HOST_BIN / "sfxwrap", ["/?"], folder.path)
        self.assertEqual(code, 0)
        self.assertEqual(helped, bare + b"\r\nSFXWRAP /U somefile.ext gives back the program "
                         b"that SFXWRAP packed into\r\nsomefile.ext, under its own name, and "
                         b"shows the parameters it was packed with.\r\n")
        self.assertNotIn(b"/U", bare)


if __name__ == "__main__":
    unittest.main()
