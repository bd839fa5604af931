#!/usr/bin/env python3
"""Two copies of the design program started on one design in the same instant, on
a real X server with a window manager, round after round: exactly one of them
asks whether to open a design another running copy holds.

  together.py BIN_DIR SAMPLE OUT_DIR [--rounds N]
"""
import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources

from roadkit.scene import Site  # noqa: E402
from roadkit.steps import Failed  # noqa: E402
from roadkit.walks.together import copies_started_together  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin_dir")
    ap.add_argument("sample")
    ap.add_argument("out_dir")
    ap.add_argument("--rounds", type=int, default=12)
    a = ap.parse_args()
    a.bin_dir, a.sample, a.out_dir = map(os.path.abspath, (a.bin_dir, a.sample, a.out_dir))
    os.makedirs(a.out_dir, exist_ok=True)
    lsan = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    started = time.monotonic()
    try:
        copies_started_together(Site(a.bin_dir, a.sample, a.out_dir, lsan), a.rounds)
    except Failed as e:
        print(f"FAILED: {e}", file=sys.stderr)
        if getattr(e, "picture", None):
            print(f"screen: {e.picture}", file=sys.stderr)
        if getattr(e, "log", None):
            print(f"program output: {e.log}", file=sys.stderr)
        return 1
    print(f"together: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
