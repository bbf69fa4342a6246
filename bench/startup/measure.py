#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Timings for bench/startup/run.sh, each run N times, medians printed.

  start RUNS READY_FILE TEXT CMD...   start CMD, wait until READY_FILE holds TEXT (polled every
                                      millisecond; the file is removed first), idle 2 s, read
                                      the resident memory, end it with TERM
  copy RUNS RECORD URL                copy URL?n=<i> to the clipboard (xclip), wait until the
                                      SMTP server's RECORD has one more message
  send RUNS RECORD URL CMD...         run CMD URL?n=<i>, wait until RECORD has one more message

Every printed line is "NAME median_ms min_ms max_ms" or "NAME rss_kib".
"""
import os
import signal
import statistics
import subprocess
import sys
import time

POLL = 0.001


def wait_until(cond, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(POLL)
    raise SystemExit("measure.py: timed out")


def holds(path, text):
    try:
        with open(path, "rb") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def report(name, times):
    ms = [t * 1000 for t in times]
    print(f"{name} {statistics.median(ms):.1f} {min(ms):.1f} {max(ms):.1f}", flush=True)


def start(runs, ready_file, text, cmd):
    times, rss = [], []
    for _ in range(runs):
        if os.path.exists(ready_file):
            os.remove(ready_file)
        t0 = time.monotonic()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: holds(ready_file, text.encode()))
        times.append(time.monotonic() - t0)
        time.sleep(2)
        rss.append(rss_kib(p.pid))
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
    report("start_ms", times)
    print(f"idle_rss_kib {int(statistics.median(rss))}", flush=True)


def copy(runs, record, url):
    times = []
    owner = None
    for i in range(runs):
        before = lines(record)
        t0 = time.monotonic()
        nxt = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        nxt.stdin.write(f"{url}?n={i}".encode())
        nxt.stdin.close()
        wait_until(lambda: lines(record) > before)
        times.append(time.monotonic() - t0)
        if owner:
            owner.wait(timeout=10)  # it lost the clipboard to the next one
        owner = nxt
    owner.terminate()
    owner.wait()
    report("copy_to_accept_ms", times)


def send(runs, record, url, cmd):
    times = []
    for i in range(runs):
        before = lines(record)
        t0 = time.monotonic()
        p = subprocess.Popen(cmd + [f"{url}?n={i}"], stdout=subprocess.DEVNULL)
        wait_until(lambda: lines(record) > before)
        times.append(time.monotonic() - t0)
        if p.wait(timeout=30) != 0:
            raise SystemExit("measure.py: the send failed")
    report("send_to_accept_ms", times)


def main():
    what, runs = sys.argv[1], int(sys.argv[2])
    if what == "start":
        start(runs, sys.argv[3], sys.argv[4], sys.argv[5:])
    elif what == "copy":
        copy(runs, sys.argv[3], sys.argv[4])
    elif what == "send":
        send(runs, sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        raise SystemExit(f"measure.py: unknown {what}")


if __name__ == "__main__":
    main()
