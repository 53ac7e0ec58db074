"""Two packers at once in one folder (a script with `xargs -P`, say): both
write VEDERAZO.BAT, so each archive run may take the other's batch. Each
packer must end with a sound result of its own program, whose batch starts
its own hidden copy, or with a failure message and its program back under
its name; never with success over the other's batch."""
import subprocess
import unittest

from tests.support.host import HOST_BIN, Folder, host_program
from tests.support.textgen import program_bytes
from tests.support.trust import BATCH, report, self_extracting_problem, unpack, archive_offset

TRIALS = 20
# (program, hidden name, bytes): big enough that the two runs overlap.
PACKINGS = [("PROG.COM", "QSPH.COM", program_bytes(30_000, 1)),
            ("TOOL.COM", "UPPM.COM", program_bytes(30_000, 2))]


def own_batch_problem(result, hidden):
    """None when the result's batch starts `hidden` (and so this run's program)."""
    _, members = unpack(result[archive_offset(result):])
    lines = members.get(BATCH, b"").split(b"\r\n")
    if len(lines) < 2 or lines[1].split(b" ")[0] != hidden.encode():
        return f"its batch starts {lines[1:2]!r}, not {hidden}"
    return None


class TwoPackersInOneFolder(unittest.TestCase):
    def test_neither_succeeds_over_the_others_batch(self):
        host_program("sfxwrap")
        env = {"PATH": f"{HOST_BIN}:/usr/bin:/bin"}
        failures, outcomes = [], {"succeeded": 0, "failed": 0}
        for trial in range(TRIALS):
            with Folder({name: data for name, _, data in PACKINGS}) as folder:
                runs = [subprocess.Popen([HOST_BIN / "sfxwrap", name], cwd=folder.path, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, start_new_session=True)
                        for name, _, _ in PACKINGS]
                ends = [(p.wait(timeout=120), p.stdout.read()) for p in runs]
                for p in runs:
                    p.stdout.close()
                    p.stderr.close()
                after = folder.files()
                for (name, hidden, program), (code, out) in zip(PACKINGS, ends):
                    where = f"trial {trial}, {name}, exit {code}"
                    if code == 0:
                        outcomes["succeeded"] += 1
                        result = after.get(name, b"")
                        problem = (self_extracting_problem(result, hidden, program)
                                   or own_batch_problem(result, hidden))
                        if b"bytes saved." not in out:
                            problem = problem or "exit 0 without the report"
                        if problem:
                            failures.append(f"{where}: success, but {problem}")
                    else:
                        outcomes["failed"] += 1
                        if b"\r\nERROR: " not in out:
                            failures.append(f"{where}: no failure message: {out[-200:]!r}")
                        if after.get(name) != program:
                            failures.append(f"{where}: the program is not back under its name")
        report(f"== two packers, {TRIALS} trials: {outcomes}")
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
