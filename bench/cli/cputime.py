"""Runs each command of a set once per round, in turn, and prints the processor time (user and
system, from wait4) that each process took: the medians over the rounds, and for each command
the median of its ratios to the first command's time of the same round.

Usage: cputime.py ROUNDS NAME=COMMAND... (COMMAND is split as a shell would split it and run
without a shell, so that no shell's time is counted; a last word "<FILE" gives its standard
input. Its output is discarded, and a failing command stops the run)."""

import os
import shlex
import statistics
import subprocess
import sys


def cpu_seconds(command):
    words = shlex.split(command)
    stdin = subprocess.DEVNULL
    if words[-1].startswith("<"):
        stdin = open(words.pop()[1:], "rb")
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(words, stdin=stdin, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if stdin != subprocess.DEVNULL:
        stdin.close()
    if child.returncode != 0:
        sys.exit(f"cputime.py: {command!r} exited with {child.returncode}")
    return usage.ru_utime + usage.ru_stime


def main():
    rounds = int(sys.argv[1])
    named = [arg.split("=", 1) for arg in sys.argv[2:]]
    times = {name: [] for name, _ in named}
    for _ in range(rounds):
        for name, command in named:
            times[name].append(cpu_seconds(command))
    base = named[0][0]
    print(f"{'process':<22} {'median ms':>10} {'x ' + base:>10}")
    for name, _ in named:
        ratio = statistics.median(t / b for t, b in zip(times[name], times[base]))
        print(f"{name:<22} {statistics.median(times[name]) * 1000:>10.3f} {ratio:>10.2f}")


main()
