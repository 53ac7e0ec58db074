"""DOSBox at a fixed cycle count, for the timing benchmarks.

At cycles=fixed N DOSBox runs N cycles per emulated millisecond and
advances the BIOS tick count (0040:006Ch) in emulated time, so ticks
counted inside the session measure executed instructions, whatever the
host does: cycles = ticks * MS_PER_TICK * N.
"""
import os
import subprocess

MS_PER_TICK = 65536 / 1193.182          # the 18.2 Hz timer: 54.925 ms a tick

CONF = """\
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=fixed {cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
"""


def run_batch(drive_c, lines, cycles, timeout):
    """Writes `lines` to RUN.BAT in `drive_c` (a Path) and runs it in one
    DOSBox session with `drive_c` as C:; the batch ends the session with
    its last line (EXIT). The configuration and DOSBox's home lie in the
    folder above `drive_c`."""
    top = drive_c.parent
    (drive_c / "RUN.BAT").write_bytes("\r\n".join(lines).encode() + b"\r\n")
    conf = top / "dosbox-fixed.conf"
    conf.write_text(CONF.format(cycles=cycles))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(top))
    subprocess.run(["dosbox", "-conf", str(conf), "-c", f'mount c "{drive_c}"', "-c", "c:",
                    "-c", "CALL RUN.BAT"], env=env, capture_output=True, timeout=timeout,
                   check=True)
