#!/usr/bin/env python3
"""Times several series of commands side by side and reports their medians.

Usage: measure.py --starter STARTER [--repeat N] [--reference NAME] --series NAME --cwd FOLDER
       [--env NAME=VALUE]... [--prepare CMD]... --step CMD... [--series NAME ...]

Each series runs in a folder of its own, so that no series meets the files another has just
written (a file cut while the last run's pages are still being written out waits for them).

Each repetition runs every series once, one after the other, so that a busy moment of the
machine falls on all of them alike; each begins with the next series in turn, so that none
always follows the same one. Before its timed steps a series runs its --prepare
commands untimed. Every command runs without a shell, with standard input and output on
/dev/null, in the environment of this script with the --env settings of its series.

Each timed step runs under STARTER (bench/starter.c), which measures it from its own start to
its end, so the time Python takes to start a process counts on neither side.

Prints one line per series: its name, the median wall time of its steps in seconds, the median
user and system time of their processes (children included) in seconds, and the median over
the repetitions of the largest peak resident set of its processes in kilobytes (a process's
peak varies by a few pages from one start to the next). With --reference, a sixth field: the
median over the repetitions of the series' wall time over the reference series' in the same
repetition, which a change of the machine's load during the run moves less than a quotient of
medians.
"""

import os
import shlex
import statistics
import subprocess
import sys

FEWEST_REPEATS = 9


class Series:
    def __init__(self, name):
        self.name = name
        self.folder = None
        self.environment = dict(os.environ)
        self.prepare = []
        self.steps = []
        self.wall = []
        self.user = []
        self.system = []
        self.peak = []


def run(argv, series):
    """Runs one command of a series to its end with standard input on /dev/null; returns what
    it wrote to standard output."""
    completed = subprocess.run(argv, cwd=series.folder, env=series.environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=False)
    if completed.returncode != 0:
        sys.exit(f"measure: {shlex.join(argv)} ended with status {completed.returncode}")
    return completed.stdout


def run_timed(series, starter):
    for argv in series.prepare:
        run(argv, series)
    wall = user = system = 0.0
    peak = 0
    for argv in series.steps:
        step_wall, step_user, step_system, step_peak = run([starter, *argv],
                                                           series).split()
        wall += float(step_wall)
        user += float(step_user)
        system += float(step_system)
        peak = max(peak, int(step_peak))
    series.wall.append(wall)
    series.user.append(user)
    series.system.append(system)
    series.peak.append(peak)


def parse(arguments):
    starter = None
    reference = None
    repeat = FEWEST_REPEATS
    all_series = []
    words = iter(arguments)
    for word in words:
        value = next(words, None)
        if value is None:
            sys.exit(f"measure: {word} needs a value")
        if word == "--cwd" and all_series:
            all_series[-1].folder = value
        elif word == "--starter":
            starter = os.path.abspath(value)
        elif word == "--repeat":
            repeat = int(value)
        elif word == "--reference":
            reference = value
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
    if starter is None or not all_series or not all(
            series.steps and series.folder for series in all_series):
        sys.exit(__doc__.splitlines()[2])
    if repeat < FEWEST_REPEATS:
        print(f"measure: {repeat} repetitions are too few for a median; taking "
              f"{FEWEST_REPEATS}", file=sys.stderr)
        repeat = FEWEST_REPEATS
    names = [series.name for series in all_series]
    if reference is not None and reference not in names:
        sys.exit(f"measure: no series {reference} to refer to")
    return starter, repeat, reference, all_series


def main():
    starter, repeat, reference, all_series = parse(sys.argv[1:])
    for round_number in range(repeat):
        first = round_number % len(all_series)
        for series in all_series[first:] + all_series[:first]:
            run_timed(series, starter)
    base = next((series for series in all_series if series.name == reference), None)
    for series in all_series:
        line = (f"{series.name} {statistics.median(series.wall):.6f} "
                f"{statistics.median(series.user):.6f} {statistics.median(series.system):.6f} "
                f"{statistics.median_low(series.peak)}")
        if base is not None:
            shares = [wall / base_wall for wall, base_wall in zip(series.wall, base.wall)]
            line += f" {statistics.median(shares):.4f}"
        print(line)


if __name__ == "__main__":
    main()
