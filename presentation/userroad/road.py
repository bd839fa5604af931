#!/usr/bin/env python3
"""The design program as a user meets it: a real X server (Xvfb) with a window
manager (openbox), the program started on a copy of the sample with folders of its
own, driven by xdotool.

  road.py BIN_DIR SAMPLE OUT_DIR            three starts beside a starting window manager, two
                                            starts whose map request a window manager dropped, one
                                            with the window manager coming after the main window
                                            (in each, Ctrl+F typed at once reaches the design), then
                                            the road: draw, letter, 欢迎光临 in the 简体中文 slot chosen
                                            in the text bar (shown as a fresh repaint shows
                                            it), save, cut, import, select all, print preview
                                            and back, a save after another writer (No keeps
                                            its file), exit with the save question; then two
                                            designs reached by a press, Ctrl+F6 and the Window
                                            menu, and Ctrl+N after the last one closed; then the
                                            design chosen is the one in sight, maximised and
                                            cascaded (Window menu, Ctrl+F6, a caption press); then
                                            a cut to a line that stops reading, a second Output
                                            pressed during it starting nothing, stopped from its
                                            progress dialog by Escape and again by Cancel
  road.py BIN_DIR SAMPLE OUT_DIR --random N [--seed S]
                                            Scan on the scanner library's test backend
                                            and Escape, twice, then N random actions
                                            (the list is kept), then File > Exit
  road.py BIN_DIR SAMPLE OUT_DIR --replay FILE
                                            the actions of an earlier random run again
  road.py BIN_DIR SAMPLE OUT_DIR --pinyin   Chinese typed through fcitx5's pinyin (exit 77
                                            when fcitx5 is not installed)
  road.py BIN_DIR SAMPLE OUT_DIR --together N
                                            two copies started on one design in the same
                                            instant, N rounds: exactly one of them asks

Every step waits for its condition with a bounded poll; a failed step names itself
and leaves a picture of the screen in OUT_DIR. Any sanitizer report fails the run.
The pieces are in roadkit/: the desktop, the program, its files, the walks.
"""
import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources

from roadkit.inputmethod import pinyin_missing  # noqa: E402
from roadkit.scene import Site  # noqa: E402
from roadkit.steps import Failed  # noqa: E402
from roadkit.walks.designs import designs_in_sight, several_designs  # noqa: E402
from roadkit.walks.pinyin import pinyin_walk  # noqa: E402
from roadkit.walks.random import random_walk  # noqa: E402
from roadkit.walks.road import the_road  # noqa: E402
from roadkit.walks.stalled import cut_to_a_stalled_line  # noqa: E402
from roadkit.walks.starts import all_starts  # noqa: E402
from roadkit.walks.together import copies_started_together  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin_dir")
    ap.add_argument("sample")
    ap.add_argument("out_dir")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--replay")
    ap.add_argument("--pinyin", action="store_true", help="type Chinese through fcitx5's pinyin")
    ap.add_argument("--together", type=int, default=0, metavar="ROUNDS",
                    help="two copies started on one design at once, round after round")
    ap.add_argument("--scale", type=int, default=1,
                    help="the screen's device pixel ratio; the road draws, letters, saves and exits")
    a = ap.parse_args()
    if a.pinyin and pinyin_missing():
        print(f"pinyin: skipped, missing {', '.join(pinyin_missing())} (scripts/deps.sh test installs them)")
        return 77
    a.bin_dir, a.sample, a.out_dir = map(os.path.abspath, (a.bin_dir, a.sample, a.out_dir))
    os.makedirs(a.out_dir, exist_ok=True)
    lsan = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    site = Site(a.bin_dir, a.sample, a.out_dir, lsan, a.scale)
    actions = os.path.join(a.out_dir, "random-actions.txt")
    if a.together:
        name, walks = "together", [lambda: copies_started_together(site, a.together)]
    elif a.random or a.replay:
        name, walks = "random", [lambda: random_walk(site, a.seed, a.random, a.replay, actions)]
    elif a.pinyin:
        name, walks = "pinyin", [lambda: pinyin_walk(site)]
    elif a.scale != 1:
        name, walks = "road", [lambda: the_road(site, short=True)]
    else:
        name, walks = "road", [lambda: all_starts(site), lambda: the_road(site), lambda: several_designs(site),
                               lambda: designs_in_sight(site), lambda: cut_to_a_stalled_line(site)]
    started = time.monotonic()
    try:
        for walk in walks:
            walk()
    except Failed as e:
        print(f"FAILED: {e}", file=sys.stderr)
        if getattr(e, "picture", None):
            print(f"screen: {e.picture}", file=sys.stderr)
        if name == "random":
            print(f"actions: {actions} (replay with --replay)", file=sys.stderr)
        if getattr(e, "log", None):
            print(f"program output: {e.log}", file=sys.stderr)
        return 1
    print(f"{name}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
