"""What bench_stub.py and bench_unpacking.py share: the real programs with
their entry patched, and one DOSBox session that times each packed form of
each program against the program itself.

The patch (bench/helpers/entry_mark.asm) is written over the program's
first instructions, at offset 0 of a COM image or at CS:IP of an EXE's load
image (an EXE's relocations that fall on it dropped): it creates RAN.TXT
and ends. So a run of the plain program costs its
load and those few instructions; a packed form costs that and its
unpacking. The rest of each program stays as it is, so that the data
unpacked is real code.

DOSBox runs at core=normal, cycles=fixed N (bench/dosbox_fixed.py): the
BIOS tick count, read by TICKS.COM (bench/helpers/ticks.asm) before and
after `runs` runs of one form, measures executed cycles. A form's cycles
per output byte:

    (ticks_form - ticks_plain) / runs * 54.925 ms * N / program bytes
"""
import struct
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))
import real_programs  # noqa: E402
from dosbox_fixed import MS_PER_TICK, run_batch  # noqa: E402
from tests.support.tools import assemble  # noqa: E402

# The programs of 6 KB and more: below that a run is mostly the load.
LEAST = 6 * 1024


def entry_offset(data):
    """The file offset of the program's first instruction."""
    if data[:2] not in (b"MZ", b"ZM"):
        return 0
    header, ip, cs = struct.unpack_from("<H 10x H H", data, 8)
    return header * 16 + ((cs * 16 + ip) & 0xFFFFF)


def without_relocations_at(data, entry, length):
    """An EXE whose relocations that fall on [entry, entry + length) are
    dropped from its table (the patch is no address to be fixed up)."""
    if data[:2] not in (b"MZ", b"ZM"):
        return data
    count, header = struct.unpack_from("<HH", data, 6)
    table = struct.unpack_from("<H", data, 0x18)[0]
    kept = []
    for i in range(count):
        offset, segment = struct.unpack_from("<HH", data, table + 4 * i)
        at = header * 16 + ((segment * 16 + offset) & 0xFFFFF)
        if not entry - 1 <= at < entry + length:
            kept.append((offset, segment))
    out = bytearray(data)
    struct.pack_into("<H", out, 6, len(kept))
    for i, (offset, segment) in enumerate(kept):
        struct.pack_into("<HH", out, table + 4 * i, offset, segment)
    for i in range(len(kept), count):
        struct.pack_into("<HH", out, table + 4 * i, 0, 0)
    return bytes(out)


_mark = []


def mark():
    if not _mark:
        _mark.append(assemble(ROOT / "bench" / "helpers" / "entry_mark.asm"))
    return _mark[0]


def patched(data):
    at = entry_offset(data)
    code = mark()
    data = without_relocations_at(data, at, len(code))
    return data[:at] + code + data[at + len(code):]


def programs():
    """{name: patched bytes} of the real programs of LEAST bytes and more."""
    return {name: patched(data) for name, data in real_programs.programs(LEAST).items()}


def time_forms(programs, forms, cycles, runs, command=""):
    """programs: {name: plain bytes}; forms: {label: {name: file bytes}},
    each form saved under the program's own name. Runs the plain program
    and every form `runs` times in one session (with `command` as the
    parameters), checks that every run made RAN.TXT, and gives
    {label: {name: cycles per run}}, the plain runs under "plain"."""
    work = Path(tempfile.mkdtemp(prefix="sfx-unpack-timing-"))
    c = work / "c"
    c.mkdir()
    (c / "TICKS.COM").write_bytes(assemble(ROOT / "bench" / "helpers" / "ticks.asm"))
    everything = {"plain": programs, **forms}
    lines = ["@echo off"]
    marks = []
    for f, (label, files) in enumerate(everything.items()):
        for p, name in enumerate(programs):
            for r in range(runs):
                folder = c / f"F{f}P{p}R{r}"
                folder.mkdir()
                (folder / name).write_bytes(files[name])
            tag = f"F{f}P{p}"
            lines.append(f"C:\\TICKS.COM >C:\\{tag}A.TXT")
            for r in range(runs):
                # By its whole path: DOSBox's shell has commands of its own
                # that share names with programs (ATTRIB).
                lines += [f"CD \\{tag}R{r}", f"C:\\{tag}R{r}\\{name} {command}".rstrip(),
                          "CD \\"]
            lines.append(f"C:\\TICKS.COM >C:\\{tag}B.TXT")
            marks.append((label, name, tag))
    lines.append("EXIT")
    run_batch(c, lines, cycles, timeout=3600)
    spent = {label: {} for label in everything}
    for label, name, tag in marks:
        for r in range(runs):
            if not (c / f"{tag}R{r}" / "RAN.TXT").exists():
                sys.exit(f"{label} {name} did not reach the program's entry (run {r})")
        ticks = (int((c / f"{tag}B.TXT").read_text().strip(), 16)
                 - int((c / f"{tag}A.TXT").read_text().strip(), 16))
        spent[label][name] = ticks * MS_PER_TICK * cycles / runs
    return spent


def report(programs, forms, spent, cycles, runs, ours, peer):
    """The table of cycles per output byte of each form and ours / peer."""
    lines = [f"DOSBox core=normal cycles=fixed {cycles}; {runs} runs of each form, ticks"
             f" ({MS_PER_TICK * cycles:,.0f} cycles each) counted around them; the plain"
             " program's runs taken off",
             "| program | bytes | plain: cycles a run | " +
             " | ".join(f"{label}: bytes, cycles per output byte" for label in forms) +
             f" | {ours} / {peer} |",
             "|---|---:|---:|" + "---:|" * len(forms) + "---:|"]
    figures = {}
    for name, data in programs.items():
        plain = spent["plain"][name]
        per = {label: (spent[label][name] - plain) / len(data) for label in forms}
        figures[name] = {"bytes": len(data), "plain_cycles": plain,
                         **{label: {"file": len(forms[label][name]), "cycles_per_byte": per[label]}
                            for label in forms}}
        ratio = per[ours] / per[peer] if per[peer] > 0 else float("nan")
        figures[name]["ratio"] = ratio
        lines.append(f"| {name} | {len(data):,} | {plain:,.0f} | " +
                     " | ".join(f"{len(forms[label][name]):,}, {per[label]:.1f}"
                                for label in forms) + f" | {ratio:.2f} |")
    return lines, figures
