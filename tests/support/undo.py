"""What the undo (`SFXWRAP /U NAME.EXT`) is tested with: the launcher batch
as a packing run writes it, whole self-extracting results built here from
members of any method, the lines the undo prints, and what must hold after
any run of it, however it ended."""
from tests.support import lzh, lzh_methods
# The packer's names and batch, as the first generation's builder has them:
# the packing has not changed them since.
from tests.support.first_generation import hidden_name, launcher_batch  # noqa: F401
from tests.support.trust import common_problems

def result_file(name, program, params=(), method=lzh.LH5, batch=None, batch_method=None,
                stub="com", members=None, **fields):
    """A self-extracting file as the packing of `name` with `params` leaves
    it: the self-extractor stub, then the batch and the program under its
    hidden name in `method`. `batch` replaces the batch's bytes, `members`
    the whole member list; `fields` go to the program's member."""
    hidden = hidden_name(name)
    if members is None:
        text = launcher_batch(hidden, params) if batch is None else batch
        members = [lzh_methods.member_of("VEDERAZO.BAT", text, batch_method or method),
                   lzh_methods.member_of(hidden, program, method, **fields)]
    arc = lzh.archive(*members)
    stub_bytes = lzh.sfx_stub()
    return lzh.com_form(stub_bytes, arc) if stub == "com" else lzh.exe_form(stub_bytes, arc)


def restored_lines(original, size, packed_name, packed_size, params):
    """The undo's two lines after the banner."""
    shown = b" ".join(p.encode("latin-1") if isinstance(p, str) else p for p in params)
    return (b"Restored %s, %d bytes, from %s, %d bytes.\r\n" % (original.encode(), size,
                                                               packed_name.encode(), packed_size)
            + b"Parameters it was packed with: " + (shown or b"none") + b"\r\n")


def undo_problems(o, packed_name, original, program, user_files):
    """The invariants of `sfxwrap /U packed_name`: the user ends with the
    packed file as it was and nothing new, or with the program under its
    own name and the packed file gone (when the names differ); a failure
    never exits 0, success is never claimed over anything else. The one
    state between: the packed file erased and the last rename failed, the
    program left under its hidden name, and the run saying so."""
    problems = common_problems(o)
    hidden = hidden_name(original)
    packed = o.before[packed_name]
    untouched = o.after == o.before
    restored = (o.after.get(original) == program and hidden not in o.after
                and (packed_name == original or packed_name not in o.after)
                and set(o.after) == (set(o.before) - {packed_name}) | {original})
    left_hidden = (o.code != 0 and packed_name == original and packed_name not in o.after
                   and o.after.get(hidden) == program
                   and b"ERROR: The program is left under the name " + hidden.encode() in o.out)
    claimed = b"Restored " in o.out
    if not (untouched or restored or left_hidden):
        state = {k: ("the packed file" if v == packed else "the program" if v == program
                     else f"{len(v) if isinstance(v, bytes) else v} other bytes")
                 for k, v in o.after.items() if k not in user_files}
        problems.append(f"neither as it was nor restored: {state}")
    if o.code == 0 and not (restored and claimed):
        problems.append(f"exit 0 (restored={restored}, claimed={claimed})")
    if claimed and not restored:
        problems.append("claims the program restored, and it is not")
    if o.code != 0 and restored:
        o.notes.append("restored, and the run exits %d" % o.code)
    if left_hidden:
        o.notes.append(f"left under {hidden}, as the run says")
    for f in user_files:
        if o.after.get(f) != o.before.get(f):
            problems.append(f"user file {f} changed")
    return problems


def cut_run_files(name, program, params, archive):
    """What a packing of `name` cut short leaves: the program under its
    hidden name, the batch, and NAME.LZH as run A wrote it ("whole"), cut
    inside run A ("cut"), just made ("empty"), or not yet (None)."""
    from tests.support.host import HOST_BIN, Folder, run
    hidden = hidden_name(name)
    files = {hidden: program, "VEDERAZO.BAT": launcher_batch(hidden, params)}
    if archive is not None:
        base = name.split(".")[0]
        with Folder(dict(files)) as scratch:
            code, out, _ = run(HOST_BIN / "LHARC.EXE", ["A", base, "VEDERAZO.BAT", hidden],
                               scratch.path)
            assert code == 0, out
            whole = scratch.files()[base + ".LZH"]
        files[base + ".LZH"] = {"whole": whole, "cut": whole[:len(whole) // 2],
                                "empty": b""}[archive]
    return files
