#!/usr/bin/env python3
"""Times a series of commands run one after another in a folder and reports the best total.

Prints two numbers: the best wall time of the series in seconds over the repetitions, and the
largest peak resident set of any of its processes in kilobytes. Every command runs without a
shell, with standard input and output on /dev/null.

The peak comes from /usr/bin/time when it is installed. Otherwise it is wait4's figure, which
for a child spawned from Python starts at Python's own resident set and so reads high.
"""

import argparse
import os
import shlex
import sys
import tempfile
import time

TIME_PROGRAM = "/usr/bin/time"


def run_step(argv):
    """Runs one command to its end; returns its peak resident set in kilobytes."""
    if not os.access(TIME_PROGRAM, os.X_OK):
        return spawn_and_wait(argv)
    with tempfile.NamedTemporaryFile("r") as report:
        spawn_and_wait([TIME_PROGRAM, "-f", "%M", "-o", report.name, *argv])
        return int(report.read().split()[-1])


def spawn_and_wait(argv):
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
    ]
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"measure: {shlex.join(argv)} ended with status {code}")
    return usage.ru_maxrss


def run_series(steps, prepare):
    for argv in prepare:
        run_step(argv)
    peak = 0
    started = time.perf_counter()
    for argv in steps:
        peak = max(peak, run_step(argv))
    return time.perf_counter() - started, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cwd", required=True, help="folder to run in")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--prepare", action="append", default=[],
                        help="command run untimed before each repetition")
    parser.add_argument("--step", action="append", required=True, help="command to time")
    arguments = parser.parse_args()

    os.chdir(arguments.cwd)
    steps = [shlex.split(step) for step in arguments.step]
    prepare = [shlex.split(command) for command in arguments.prepare]
    results = [run_series(steps, prepare) for _ in range(arguments.repeat)]
    best = min(seconds for seconds, _ in results)
    peak = max(rss for _, rss in results)
    print(f"{best:.6f} {peak}")


if __name__ == "__main__":
    main()
