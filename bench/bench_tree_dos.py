#!/usr/bin/env python3
"""Whether SFXPROBE.COM under DOSBox scans a FAT drive to the same records
as the host's sfxprobe scans the same tree.

    python3 bench/bench_tree_dos.py [--files 2000] [--folders 50] [--switches /SJ,/SJL,/SJT]
                                    [--timeout 180] [--out bench/results/tree_dos] [--keep]

Makes a tree as bench_tree_scan.py does (here 2,000 files in 50 folders,
the files whole) and copies it with mtools onto a hard disk image: one
FAT16 partition at sector 63, as the FreeDOS runs of the tests make theirs,
each folder's entries written in name order, so that DOS's order is the
host's and the reports can be held line by line. A DOSBox session
(tests/support/dosbox.py) mounts the image as drive X: (IMGMOUNT ... -t hdd
-fs fat) and runs `SFXPROBE.COM X:\\*.CE /SJ` with its output redirected to
a file; then, each in a session of its own, /SJL and /SJT (--switches). A
session that does not end within --timeout seconds is reported as such. On
the host, a release sfxprobe runs `sfxprobe '*.CE' /SJ` (and so on) in the
tree's top folder. The two reports are held line by line (DOS's CR LF as
LF) and record by record, each record's file name taken from the pattern's
folder ("X:\\" dropped) with its separators as backslashes. Needs the DOS
build (make dos; SFXPROBE.COM in build/dos or SFX_DOS_BIN), dosbox,
mformat, mmd, mcopy and sfdisk.

Writes OUT.json (the counts and every difference) and prints them. Not a
test: a difference is a finding to read, not a failure.
"""
import argparse
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT))
from bench_checker import build_sfxprobe, revision  # noqa: E402
from bench_tree_scan import make_tree, scan_order  # noqa: E402
from tests.support.dosbox import (DosRunError, PROGRAM_DRIVE, Step, dos_program,  # noqa: E402
                                   run_dos)
from tests.support.freedos import (HEADS, SECTOR_BYTES, SECTORS, _mtool, _mtools_env,  # noqa: E402
                                   _on_partition, make_disk)

DRIVE = "X"


def make_image(image, tree, env):
    """A hard disk image with one FAT16 partition holding `tree`; returns
    its cylinders (DOSBox's IMGMOUNT is told the geometry)."""
    data = sum(p.stat().st_size for p in tree.rglob("*") if p.is_file())
    entries = sum(1 for _ in tree.rglob("*"))
    need = data + entries * 4096 + (16 << 20)       # a cluster's slack each, FATs, root
    cylinders = -(-need // (HEADS * SECTORS * SECTOR_BYTES))
    make_disk(image, env, cylinders * HEADS * SECTORS)
    put_in_name_order(_on_partition(image), tree, "::/", env)
    return cylinders


def put_in_name_order(partition, folder, there, env):
    """Copies `folder` to `there` on the partition: its files by name, then
    its folders by name, and so on down, so that each FAT folder lists its
    entries in the order the host's search sorts them (mtools would write
    them in the order the host's folder lists them)."""
    entries = sorted(folder.iterdir())
    files = [p for p in entries if p.is_file()]
    folders = [p for p in entries if p.is_dir()]
    if files:
        _mtool("mcopy", ["-Q", "-m", "-i", partition, *files, there], env)
    if folders:
        _mtool("mmd", ["-i", partition, *(there + p.name for p in folders)], env)
    for p in folders:
        put_in_name_order(partition, p, there + p.name + "/", env)


def records(text, drop):
    """The report's lines (LF ends, as bytes) and its objects, each record's
    file less `drop`, with backslashes. A line that is not UTF-8 or not
    JSON stands as {"broken": its text, "why": ...}."""
    lines = text.replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    objects = []
    for line in lines:
        try:
            record = json.loads(line.decode("utf-8"))
        except UnicodeDecodeError as e:
            objects.append({"broken": line.decode("latin-1"), "why": "not UTF-8: " + str(e)})
            continue
        except ValueError as e:
            objects.append({"broken": line.decode("latin-1"), "why": "not JSON: " + str(e)})
            continue
        if "file" in record:
            name = record["file"].replace("/", "\\")
            record["file"] = name[len(drop):] if name.startswith(drop) else name
        objects.append(record)
    return lines, objects


def compare(switches, host, scanned, expected, host_seconds):
    """Holds the host's report against DOS's; returns the figures and
    prints them."""
    host_lines, host_objects = records(host.stdout, "")
    dos_lines, dos_objects = records(scanned.stdout, DRIVE + ":\\")
    crlf = scanned.stdout.count(b"\r\n") == scanned.stdout.count(b"\n")
    host_lf = b"\r" not in host.stdout
    host_files = [o["file"] for o in host_objects if "file" in o]
    differences = []
    for n in range(max(len(host_objects), len(dos_objects))):
        a = host_objects[n] if n < len(host_objects) else None
        b = dos_objects[n] if n < len(dos_objects) else None
        if a != b:
            fields = sorted({*(a or {}), *(b or {})})
            differences.append({"object": n + 1, "host": a, "dos": b,
                                "fields": [f for f in fields
                                           if (a or {}).get(f) != (b or {}).get(f)]})
    # In the JSON text a backslash is written twice.
    raw_same = sum(1 for a, b in zip(host_lines, dos_lines)
                   if a == b.replace(DRIVE.encode() + b":\\\\", b"", 1))
    figures = {
        "host_exit": host.returncode, "dos_exit": scanned.exit_code,
        "host_bytes": len(host.stdout), "dos_bytes": len(scanned.stdout),
        "host_seconds": host_seconds,
        "host_objects": len(host_objects), "dos_objects": len(dos_objects),
        "host_order_is_the_scan_order": host_files == expected,
        "dos_lines_end_cr_lf": crlf, "host_lines_end_lf": host_lf,
        "lines_the_same_but_the_drive": raw_same,
        "objects_that_differ": len(differences),
        "broken_lines": {"host": sum(1 for o in host_objects if "broken" in o),
                         "dos": sum(1 for o in dos_objects if "broken" in o)},
        "differences": differences[:50],
        "host_summary": host_objects[-1] if host_objects else None,
        "dos_summary": dos_objects[-1] if dos_objects else None,
    }
    print(f"\n{switches}: host exit {host.returncode}, {len(host.stdout):,} bytes in "
          f"{host_seconds:.2f} s; DOS exit {scanned.exit_code}, {len(scanned.stdout):,} bytes")
    print(f"  objects: host {len(host_objects):,}, DOS {len(dos_objects):,}; the host's "
          f"records in the scan's order: {host_files == expected}; DOS lines end CR LF: "
          f"{crlf}, the host's LF: {host_lf}")
    print(f"  lines the same but DOS's drive: {raw_same:,} of {len(host_lines):,}; objects "
          f"that differ: {len(differences)}; lines not UTF-8 JSON: host "
          f"{figures['broken_lines']['host']}, DOS {figures['broken_lines']['dos']}")
    for d in differences[:10]:
        print(f"  object {d['object']}: {', '.join(d['fields'])}\n    host {d['host']}\n"
              f"    DOS  {d['dos']}")
    print("  summary, host:", json.dumps(figures["host_summary"]))
    print("  summary, DOS: ", json.dumps(figures["dos_summary"]))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=50)
    parser.add_argument("--switches", default="/SJ,/SJL,/SJT",
                        help="the switch groups to hold side by side, comma-separated")
    parser.add_argument("--out", default=str(ROOT / "bench" / "results" / "tree_dos"),
                        help="writes OUT.json")
    parser.add_argument("--timeout", type=int, default=180,
                        help="seconds each DOSBox session may take")
    parser.add_argument("--keep", action="store_true", help="keep the tree and the image")
    args = parser.parse_args()
    groups = args.switches.split(",")
    probe_com = dos_program("SFXPROBE.COM")
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="sfx-tree-dos-"))
    try:
        sfxprobe = build_sfxprobe(ROOT, ROOT / "build" / "bench",
                                  "-DCMAKE_BUILD_TYPE=Release") / "sfxprobe"
        tree = work / "tree"
        tree.mkdir()
        passes, flagged, _ = make_tree(tree, args.files, args.folders, sparse=False)
        env = _mtools_env(work)
        image = work / "DISK.IMG"
        cylinders = make_image(image, tree, env)
        print(f"tree: {len(passes):,} files in {args.folders} folders, "
              f"{sum(1 for v in passes.values() if v):,} self-extracting ({len(flagged):,} "
              f"with the batch); image {image.stat().st_size / 1e6:.0f} MB, {cylinders} "
              f"cylinders; sfxprobe of {revision()}")

        hosts = {}
        for switches in groups:
            start = time.perf_counter()
            hosts[switches] = subprocess.run([str(sfxprobe), "*.CE", switches], cwd=tree,
                                             capture_output=True, stdin=subprocess.DEVNULL)
            hosts[switches].seconds = time.perf_counter() - start
        mount = (f"IMGMOUNT {DRIVE} C:\\DISK.IMG -t hdd -fs fat "
                 f"-size {SECTOR_BYTES},{SECTORS},{HEADS},{cylinders}")
        expected = scan_order(list(passes), args.folders)
        summary = {
            "revision": revision(),
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "files": len(passes), "folders": args.folders, "image_cylinders": cylinders,
            "scans": {},
        }
        disk = {"DISK.IMG": image.read_bytes()}
        for switches in groups:
            # A session each, so that a scan that hangs costs only its own figures.
            steps = [Step(mount, screen=False, stdout=True),
                     Step(f"{PROGRAM_DRIVE}\\SFXPROBE.COM {DRIVE}:\\*.CE {switches}",
                          screen=False, stdout=True)]
            start = time.perf_counter()
            try:
                results, _ = run_dos(disk, steps, programs={"SFXPROBE.COM": probe_com},
                                     timeout=args.timeout)
            except DosRunError as e:
                print(f"\n{switches}: DOSBox did not end: {str(e).splitlines()[0]}")
                summary["scans"][switches] = {"dos_ended": False, "why": str(e)[:2000]}
                continue
            seconds = time.perf_counter() - start
            if b"mounted" not in results[0].stdout.lower():
                sys.exit("IMGMOUNT said: " + results[0].stdout.decode("latin-1"))
            figures = compare(switches, hosts[switches], results[1], expected,
                              hosts[switches].seconds)
            figures["dosbox_session_seconds"] = seconds
            print(f"  the DOSBox session: {seconds:.1f} s")
            summary["scans"][switches] = figures
        data = out.with_suffix(".json")
        data.write_text(json.dumps(summary, indent=1) + "\n")
        print(f"\nwrote {data}")
    finally:
        if args.keep:
            print("tree and image kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
