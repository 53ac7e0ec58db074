"""Other archivers reading what the tests made: lhasa (every method here),
7-Zip and bsdtar (stored members only). Each check takes the test case, so
that what they find is a failure with their own words in it."""
import subprocess
import tempfile
from pathlib import Path

from tests.support.tools import tool


def lhasa_test(case, archive, names=None):
    """`lhasa t` must end with "Tested" for every member, in `names`' order
    when given (lhasa shows names in small letters), and report nothing
    else: it exits 0 on a bad CRC, so its listing is what counts."""
    proc = subprocess.run([tool("lhasa"), "t", str(archive)], capture_output=True, timeout=60)
    text = proc.stdout.decode("latin-1")
    case.assertEqual(proc.returncode, 0, text)
    # Each member's line is rewritten through carriage returns: keep the last state.
    states = [line.split("\r")[-1].rstrip() for line in text.split("\n") if line.strip()]
    case.assertTrue(states, "lhasa tested nothing in %s" % archive)
    case.assertTrue(all(state.endswith("\t- Tested") for state in states), text)
    if names is not None:
        case.assertEqual([state.split("\t")[0] for state in states],
                         [name.lower() for name in names], text)
    for bad in ("error", "crc", "skip", "fail"):
        case.assertNotIn(bad, text.lower())
    return text


def lhasa_unpack(case, archive):
    """What `lhasa x` writes, name (as lhasa spells it) -> bytes."""
    with tempfile.TemporaryDirectory(prefix="sfx-lhasa-") as out:
        proc = subprocess.run([tool("lhasa"), "x", str(Path(archive).resolve())], cwd=out,
                              capture_output=True, timeout=60)
        case.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return {p.relative_to(out).as_posix(): p.read_bytes()
                for p in sorted(Path(out).rglob("*")) if p.is_file()}


def lhasa_extract(case, archive, files):
    """`lhasa x` must restore each of `files` (name -> bytes) byte for byte."""
    got = lhasa_unpack(case, archive)
    case.assertEqual(sorted(got), sorted(name.lower() for name in files))
    for name, data in files.items():
        case.assertTrue(got[name.lower()] == data, "%s differs after lhasa x" % name)


def lhasa_print(archive, *names):
    """`lhasa pq`: the members' bytes one after the other."""
    return subprocess.run([tool("lhasa"), "pq", str(archive), *names], capture_output=True,
                          check=True, timeout=60).stdout


def seven_zip_test(case, archive, names):
    """`7z t` must find everything in order, and `7z l` list `names`."""
    proc = subprocess.run([tool("7z"), "t", str(archive)], capture_output=True, timeout=60)
    case.assertEqual(proc.returncode, 0, proc.stdout)
    case.assertIn(b"Everything is Ok", proc.stdout)
    listing = subprocess.run([tool("7z"), "l", "-slt", str(archive)], capture_output=True,
                             timeout=60)
    case.assertEqual(listing.returncode, 0, listing.stdout)
    # The archive's own block comes first, the members after the dashes.
    members = listing.stdout.decode("latin-1").split("\n----------\n", 1)[1]
    paths = [line[len("Path = "):] for line in members.splitlines() if line.startswith("Path = ")]
    case.assertEqual(paths, list(names))


def bsdtar_list(case, archive, names):
    """`bsdtar -t` must list `names`, in order."""
    proc = subprocess.run([tool("bsdtar"), "-tf", str(archive)], capture_output=True,
                          timeout=60)
    case.assertEqual(proc.returncode, 0, proc.stderr)
    case.assertEqual(proc.stdout.decode("latin-1").split("\n")[:-1], list(names))
