"""Pieces shared by the GUI scenarios that run inside tests/gui_env.sh.

The StatusNotifierWatcher of sni_watcher.py and its wait, a child process whose output lines are
collected as they come, waiting on a condition with a deadline, the failure list, and the one rule
for what counts as an error line in Zorvi's log. As a script, it checks a log file by that rule:

    e2e_support.py LOG
"""
import os
import re
import subprocess
import sys
import threading
import time

from sni_watcher import Watcher, wait_until  # noqa: F401 (shared with the scenarios)

FAILURES = []

# What counts as an error line in Zorvi's log, in every scenario: the program's own failure texts
# ("失败", "错误", the missing permission) and the warnings, criticals and crashes of GLib, GTK,
# WebKit and the C library.
ERROR_LINE = re.compile(r"失败|错误|没有屏幕录制权限|error|warning|critical|panic|segmentation|abort",
                        re.IGNORECASE)
# Lines that match the rule and report no fault: the engine says this once per process when the
# shell lets its web processes map frames.
NOT_ERRORS = ("Warning: disabling gigacage because GIGACAGE_ENABLED=0!",)


def error_lines(lines, expected=()):
    """The lines of a log that count as errors, less the `expected` ones: exact lines, or
    compiled patterns searched in the line."""
    def is_expected(line):
        return line in NOT_ERRORS or any(
            line == e if isinstance(e, str) else e.search(line) for e in expected)
    return [line for line in lines if ERROR_LINE.search(line) and not is_expected(line)]


def log_file_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return ok


class Proc:
    """A child process whose output lines are collected as they come."""

    def __init__(self, argv, env=None):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=env)
        self.out, self.err = [], []
        self.lock = threading.Lock()
        for stream, sink in ((self.p.stdout, self.out), (self.p.stderr, self.err)):
            threading.Thread(target=self.pump, args=(stream, sink), daemon=True).start()

    def pump(self, stream, sink):
        for line in stream:
            with self.lock:
                sink.append(line.rstrip("\n"))

    def lines(self):
        with self.lock:
            return list(self.out), list(self.err)

    def stop(self):
        """Ends the process and waits until the helper processes it started (WebKit's) have
        gone too, so that nothing writes into the test's folders after it."""
        helpers = descendants(self.p.pid)
        if self.p.poll() is None:
            self.p.kill()
        self.p.wait()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(alive(h) for h in helpers):
            time.sleep(0.05)


def proc_stat(pid):
    """(state, parent pid) of a process, or None when it is gone."""
    try:
        with open("/proc/%s/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    # The command name in parentheses may hold blanks; the state and the parent follow it.
    fields = stat[stat.rindex(")") + 2:].split()
    return fields[0], int(fields[1])


def alive(pid):
    stat = proc_stat(pid)
    return stat is not None and stat[0] != "Z"


def descendants(pid):
    """The pids of every living process below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = proc_stat(entry)
        if stat is not None:
            children.setdefault(stat[1], []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


if __name__ == "__main__":
    found = error_lines(log_file_lines(sys.argv[1]))
    for line in found:
        print("unexpected error line: %r" % line, flush=True)
    sys.exit(1 if found else 0)
