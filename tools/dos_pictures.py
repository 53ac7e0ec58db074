"""The README's DOS screens: runs a packing and a probe under DOSBox, as a
user at the C:\\WORK prompt would, and renders the screens the harness dumps
after each step (tools/render_screen.py).

    python3 tools/dos_pictures.py [OUT_FOLDER]     (default docs/images)
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from render_screen import load_font, png, render  # noqa: E402
from tests.support.dosbox import Step, dos_helper, dos_program, run_dos  # noqa: E402

PICTURES = ["sfxwrap-dos.png", "sfxprobe-dos.png"]


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    programs = {n: dos_program(n) for n in ("SFXWRAP.COM", "SFXPROBE.COM", "LHARC.EXE")}
    # A program of some size to pack: one of the test helpers, real code.
    files = {"WORK/MENU.COM": dos_helper("SVCPROBE.COM"), "WORK/PLAIN.COM": b"\xc3" * 300}
    steps = [
        Step(r"SET PATH=D:\;Z:\ ", screen=False),
        Step(r"SFXWRAP MENU.COM /MONO", cwd="WORK"),
        Step("DEL VEDERAZO.BAT", cwd="WORK", screen=False),
        Step(r"SFXPROBE *.COM /C", cwd="WORK"),
    ]
    results, _ = run_dos(files, steps, programs=programs, timeout=60)
    font = load_font()
    for name, result in zip(PICTURES, (results[1], results[3])):
        (out / name).write_bytes(png(render(result.screen_raw, font)))
        print(out / name)


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else
         Path(__file__).resolve().parents[1] / "docs" / "images")
