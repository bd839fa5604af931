#!/usr/bin/env python3
"""bounded_replay.py MEGABYTES PROGRAM INPUT...

Replays each input alone with the replay program and fails when one ends
badly or its peak resident memory passes MEGABYTES."""
import os
import subprocess
import sys


def main():
    limit_mb, prog, inputs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    failed = False
    for path in inputs:
        child = subprocess.Popen([prog, path])
        _, status, usage = os.wait4(child.pid, 0)
        peak_mb = usage.ru_maxrss / 1024
        code = os.waitstatus_to_exitcode(status)
        print(f"{os.path.basename(path)}: exit {code}, peak {peak_mb:.0f} MB")
        if code != 0 or peak_mb > limit_mb:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
