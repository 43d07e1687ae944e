#!/usr/bin/env python3
"""Times several series of commands side by side in one folder and reports their medians.

Usage: measure.py --cwd FOLDER [--repeat N] --series NAME [--env NAME=VALUE]...
       [--prepare CMD]... --step CMD... [--series NAME ...]

Each repetition runs every series once, one after the other, so that a busy moment of the
machine falls on all of them alike. Before its timed steps a series runs its --prepare
commands untimed. Every command runs without a shell, with standard input and output on
/dev/null, in the environment of this script with the --env settings of its series.

Prints one line per series: its name, the median wall time of its steps in seconds, the median
user and system time of their processes (children included) in seconds, and the largest peak
resident set of any of its processes in kilobytes.

The peak is the largest of a few more, untimed repetitions under /usr/bin/time when that is
installed (a process's peak varies by a few pages from one start to the next).
Otherwise it is wait4's figure, which for a child spawned from Python starts at Python's own
resident set and so reads high.
"""

import os
import shlex
import statistics
import sys
import tempfile
import time

TIME_PROGRAM = "/usr/bin/time"
FEWEST_REPEATS = 5
PEAK_REPEATS = 3


class Series:
    def __init__(self, name):
        self.name = name
        self.environment = dict(os.environ)
        self.prepare = []
        self.steps = []
        self.wall = []
        self.user = []
        self.system = []
        self.peak = 0


def spawn_and_wait(argv, environment):
    """Runs one command to its end; returns its resource usage."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
    ]
    pid = os.posix_spawnp(argv[0], argv, environment, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"measure: {shlex.join(argv)} ended with status {code}")
    return usage


def peak_kilobytes(argv, environment):
    if not os.access(TIME_PROGRAM, os.X_OK):
        return spawn_and_wait(argv, environment).ru_maxrss
    with tempfile.NamedTemporaryFile("r") as report:
        spawn_and_wait([TIME_PROGRAM, "-f", "%M", "-o", report.name, *argv], environment)
        return int(report.read().split()[-1])


def run_timed(series):
    for argv in series.prepare:
        spawn_and_wait(argv, series.environment)
    wall = user = system = 0.0
    for argv in series.steps:
        started = time.perf_counter()
        usage = spawn_and_wait(argv, series.environment)
        wall += time.perf_counter() - started
        user += usage.ru_utime
        system += usage.ru_stime
    series.wall.append(wall)
    series.user.append(user)
    series.system.append(system)


def run_for_peak(series):
    for argv in series.prepare:
        spawn_and_wait(argv, series.environment)
    for argv in series.steps:
        series.peak = max(series.peak, peak_kilobytes(argv, series.environment))


def parse(arguments):
    folder = None
    repeat = FEWEST_REPEATS
    all_series = []
    words = iter(arguments)
    for word in words:
        value = next(words, None)
        if value is None:
            sys.exit(f"measure: {word} needs a value")
        if word == "--cwd":
            folder = value
        elif word == "--repeat":
            repeat = int(value)
        elif word == "--series":
            all_series.append(Series(value))
        elif word == "--env" and all_series and "=" in value:
            name, setting = value.split("=", 1)
            all_series[-1].environment[name] = setting
        elif word in ("--prepare", "--step") and all_series:
            target = all_series[-1].prepare if word == "--prepare" else all_series[-1].steps
            target.append(shlex.split(value))
        else:
            sys.exit(__doc__.splitlines()[2])
    if folder is None or not all_series or not all(series.steps for series in all_series):
        sys.exit(__doc__.splitlines()[2])
    if repeat < FEWEST_REPEATS:
        print(f"measure: {repeat} repetitions are too few for a median; taking "
              f"{FEWEST_REPEATS}", file=sys.stderr)
        repeat = FEWEST_REPEATS
    return folder, repeat, all_series


def main():
    folder, repeat, all_series = parse(sys.argv[1:])
    os.chdir(folder)
    for _ in range(repeat):
        for series in all_series:
            run_timed(series)
    for _ in range(PEAK_REPEATS):
        for series in all_series:
            run_for_peak(series)
    for series in all_series:
        print(f"{series.name} {statistics.median(series.wall):.6f} "
              f"{statistics.median(series.user):.6f} {statistics.median(series.system):.6f} "
              f"{series.peak}")


if __name__ == "__main__":
    main()
