#!/usr/bin/env python3
"""Draws scan time against the number of files from the figures that
bench_checker.py wrote:

    python3 bench/plot_scan_time.py RESULTS.json PLOT.png [BEFORE.json]

Left, all four tools on logarithmic axes; right, the three fast ones on
linear axes, where the distance between sfxprobe and the floors shows.
With BEFORE.json (an earlier run's figures), its sfxprobe is drawn dashed
beside this one, on the sizes both runs have.

The figures of bench_tree_scan.py (their "mode" is "tree") are drawn as
the tree's plot: left, the median scan time of the floor, /S and /SJ
against the files in the tree, the fastest and slowest run as a bar;
right, the two ratios against their goals. With BEFORE.json (an earlier
tree run), its /S and its /S / floor are drawn dashed beside them.
Needs matplotlib (Debian: python3-matplotlib).
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STYLE = {
    "sfxprobe": dict(color="tab:red", marker="o"),
    "walking floor": dict(color="tab:blue", marker="s"),
    "read floor": dict(color="tab:green", marker="^"),
    "lhasa l loop": dict(color="tab:gray", marker="D"),
}


TREE_STYLE = {
    "floor": dict(color="tab:blue", marker="s", label="walking floor -r"),
    "/S": dict(color="tab:red", marker="o", label="sfxprobe /S"),
    "/SJ": dict(color="tab:orange", marker="D", label="sfxprobe /SJ"),
}
TREE_RATIOS = (
    ("/S", "floor", 1.25, "tab:red", "/S / floor"),
    ("/SJ", "/S", 1.1, "tab:orange", "/SJ / /S"),
)


def plot_tree(results, path, before=None):
    files = results["files"]
    median = results["median"]
    figure, (times, ratios) = plt.subplots(1, 2, figsize=(11, 4.5))
    for tool, style in TREE_STYLE.items():
        low = [m - min(r) for m, r in zip(median[tool], results["seconds"][tool])]
        high = [max(r) - m for m, r in zip(median[tool], results["seconds"][tool])]
        times.errorbar(files, median[tool], yerr=[low, high], capsize=3, **style)
    times.set_title("median of %d runs, bar: fastest to slowest" % results["runs"])
    times.set_ylabel("scan time, seconds (warm cache)")
    times.set_ylim(bottom=0)
    for top, bottom, goal, color, label in TREE_RATIOS:
        ratio = [a / b for a, b in zip(median[top], median[bottom])]
        ratios.plot(files, ratio, color=color, marker="o", label=label)
        ratios.axhline(goal, color=color, linestyle="--", alpha=0.6,
                       label="goal: %s at most %g" % (label, goal))
    if before is not None:
        label = "sfxprobe /S %s (before)" % before["revision"]
        times.plot(before["files"], before["median"]["/S"], color="tab:red", marker="o",
                   linestyle="--", alpha=0.5, label=label)
        ratios.plot(before["files"],
                    [a / b for a, b in zip(before["median"]["/S"], before["median"]["floor"])],
                    color="tab:red", marker="o", linestyle="--", alpha=0.5,
                    label="/S / floor, %s (before)" % before["revision"])
    ratios.axhline(1, color="gray", linewidth=0.8)
    ratios.set_title("ratios of the medians")
    ratios.set_ylabel("ratio")
    for axes in (times, ratios):
        axes.set_xlabel("files in the tree (%d a folder)" % (files[-1] // results["steps"][-1]))
        axes.set_xlim(left=0)
        axes.grid(True, alpha=0.3)
        axes.legend()
    figure.suptitle("Tree scan time, sfxprobe %s, %s" % (results["revision"], results["date"]))
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    results = json.loads(open(sys.argv[1]).read())
    if results.get("mode") == "tree":
        before = json.loads(open(sys.argv[3]).read()) if len(sys.argv) == 4 else None
        plot_tree(results, sys.argv[2], before)
        return
    sizes = results["sizes"]
    seconds = results["seconds"]
    figure, (everything, fast) = plt.subplots(1, 2, figsize=(11, 4.5))
    compared = len(sys.argv) == 4
    for tool, style in STYLE.items():
        label = "sfxprobe %s" % results["revision"] if compared and tool == "sfxprobe" else tool
        everything.plot(sizes, seconds[tool], label=label, **style)
        if tool != "lhasa l loop":
            fast.plot(sizes, seconds[tool], label=label, **style)
    if compared:
        before = json.loads(open(sys.argv[3]).read())
        shared = [n for n in before["sizes"] if n in sizes]
        times = [before["seconds"]["sfxprobe"][before["sizes"].index(n)] for n in shared]
        label = "sfxprobe %s (before)" % before["revision"]
        for axes in (everything, fast):
            axes.plot(shared, times, label=label, color="tab:red", marker="o",
                      linestyle="--", alpha=0.5)
    everything.set_xscale("log")
    everything.set_yscale("log")
    everything.set_xticks(sizes, ["%gk" % (n / 1000) for n in sizes])
    everything.minorticks_off()
    everything.set_title("all tools (log-log)")
    fast.set_title("sfxprobe and the floors")
    fast.set_ylim(bottom=0)
    fast.set_xlim(left=0)
    for axes in (everything, fast):
        axes.set_xlabel("files in the folder")
        axes.set_ylabel("scan time, seconds (warm cache)")
        axes.grid(True, which="both", alpha=0.3)
        axes.legend()
    figure.suptitle("Folder scan time, sfxprobe %s, %s" % (results["revision"], results["date"]))
    figure.tight_layout()
    figure.savefig(sys.argv[2], dpi=100)


if __name__ == "__main__":
    main()
