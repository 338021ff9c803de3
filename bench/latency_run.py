"""One screen size of bench/latency.sh, run inside tests/gui_env.sh.

    latency_run.py ZORVI PROBE ROUNDS LABEL

Starts the program, warms it up with one capture, then presses the hot key ROUNDS times through
the probe (bench/latency_probe.cpp), cancelling each capture with Escape and waiting for the
overlay to leave the screen. Prints one table row per figure: median and 95th percentile in ms;
with ZORVI_LATENCY_ROUNDS set in the environment also one row per round.
"""
import math
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import Proc, wait_until  # noqa: E402

VISIBLE = re.compile(r"^\[zorvi\] 叠层可见 \(display \d+\)：热键后 (\d+)ms（IPC 取帧 (\d+)ms，"
                     r"解码绘制 (\d+)ms）$")
GRABBED = re.compile(r"^\[zorvi\] 截屏完成 \d+ 个显示器，用时 (\d+)ms$")
# A page reloads while hidden, with its timers slowed; give it this long before the next press.
SETTLE_S = 1.5


def matches(z, pattern):
    return [pattern.match(l) for l in z.lines()[1] if pattern.match(l)]


def answer(probe, command):
    """Sends one command to the probe and returns its answer's words, [] for no answer."""
    answers = len(probe.lines()[0])
    probe.p.stdin.write(command + "\n")
    probe.p.stdin.flush()
    if not wait_until(lambda: len(probe.lines()[0]) > answers, 40):
        return []
    return probe.lines()[0][answers].split()


def ask(probe, command):
    """Sends one command and returns the first number its answer carries, None for a time-out."""
    parts = answer(probe, command)
    try:
        return float(parts[1]) if len(parts) >= 2 else None
    except ValueError:
        return None


def p95(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.95 * len(ordered)) - 1)]


def main():
    zorvi, probe_bin, rounds, label = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    z = Proc([zorvi])
    probe = Proc([probe_bin])
    rows = {"painted (outside)": [], "热键后 (log)": [], "grab + convert": [], "IPC fetch": [],
            "decode + draw": [], "rest": [], "gone after Escape (outside)": []}
    missed = 0
    try:
        if not wait_until(lambda: any("已启动" in l for l in z.lines()[1]), 60):
            sys.exit("the program did not start: %r" % z.lines()[1])
        wait_until(lambda: probe.lines()[0][:1] == ["ready"], 10)
        time.sleep(SETTLE_S)
        for n in range(rounds + 1):
            seen = len(matches(z, VISIBLE))
            painted = ask(probe, "press")
            shown = wait_until(lambda: len(matches(z, VISIBLE)) > seen, 40)
            gone = ask(probe, "escape")
            wait_until(lambda: sum("已取消" in l for l in z.lines()[1]) >= n + 1, 40)
            if not shown or painted is None:
                missed += 1
            elif n > 0:  # the first capture warms the program up and is not counted
                total, fetch, draw = (int(v) for v in matches(z, VISIBLE)[-1].groups())
                grab = int(matches(z, GRABBED)[-1].group(1))
                rows["painted (outside)"].append(painted)
                rows["热键后 (log)"].append(total)
                rows["grab + convert"].append(grab)
                rows["IPC fetch"].append(fetch)
                rows["decode + draw"].append(draw)
                rows["rest"].append(total - grab - fetch - draw)
                if gone is not None:
                    rows["gone after Escape (outside)"].append(gone)
                if os.environ.get("ZORVI_LATENCY_ROUNDS"):
                    print("| %s | round %d: painted %.1f, 热键后 %d, grab %d, fetch %d, draw %d | | | |"
                          % (label, n, painted, total, grab, fetch, draw), flush=True)
            time.sleep(SETTLE_S)
    finally:
        probe.p.stdin.close()
        probe.stop()
        z.stop()
    for name, values in rows.items():
        if values:
            print("| %s | %s | %d | %.1f | %.1f |" % (label, name, len(values),
                                                     statistics.median(values), p95(values)))
    if missed:
        print("| %s | captures that showed no overlay | %d | | |" % (label, missed))


if __name__ == "__main__":
    main()
