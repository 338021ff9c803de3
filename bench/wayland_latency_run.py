"""The Wayland rows of bench/latency.sh, run inside tests/wayland_env.sh (one output).

    wayland_latency_run.py ZORVI ROUNDS LABEL

Starts the program, warms it up with one capture, then starts ROUNDS captures the way a
Wayland desktop's own shortcut does: a second start with ZORVI_CAPTURE=1 (a compositor key
binding runs that command; sway does so ~41 ms after the key). Each round is timed from the
moment that start is spawned to the overlay's map, as sway's window events report it, and to the
first read, through grim (the compositor's screencopy), in which a pixel of the overlay's mode
bar (W/2, 33) shows something other than before; Escape then cancels it. Prints one table row
per figure: median and 95th percentile in ms, and the interval of the grim reads, which bounds
the painted figure's resolution (each read also makes the compositor copy the screen).
"""
import math
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import Proc, outputs, wait_until, wtype  # noqa: E402

VISIBLE = re.compile(r"^\[zorvi\] 叠层可见 \(display \d+\)：热键后 (\d+)ms（IPC 取帧 (\d+)ms，"
                     r"解码绘制 (\d+)ms）$")
GRABBED = re.compile(r"^\[zorvi\] 截屏完成 \d+ 个显示器，用时 (\d+)ms$")
SETTLE_S = 1.5


def pixel(x, y):
    """The pixel at (x, y) as grim reads it now."""
    out = subprocess.run(["grim", "-g", "%d,%d 1x1" % (x, y), "-t", "ppm", "-"], check=True,
                         stdout=subprocess.PIPE, timeout=10).stdout
    return out[-3:]


class MapWatch:
    """The times at which sway reports a new window of the program: the overlay's map."""

    def __init__(self):
        self.times = []
        self.p = subprocess.Popen(["swaymsg", "-t", "subscribe", "-m", '["window"]'],
                                  stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self.pump, daemon=True).start()

    def pump(self):
        import json

        for line in self.p.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            # The title comes in a later event: the program's only windows here are overlays.
            if event.get("change") == "new" and event.get("container", {}).get("app_id") == "zorvi":
                self.times.append(time.monotonic())

    def stop(self):
        self.p.kill()
        self.p.wait()


def p95(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.95 * len(ordered)) - 1)]


def matches(z, pattern):
    return [pattern.match(l) for l in z.lines()[1] if pattern.match(l)]


def main():
    zorvi, rounds, label = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    x, y, w, _ = outputs()[0]
    spot = (x + w // 2, y + 33)
    z = Proc([zorvi])
    watch = MapWatch()
    rows = {"mapped (outside, sway)": [], "painted (outside, grim)": [], "热键后 (log)": [],
            "grab + convert": [],
            "IPC fetch": [], "decode + draw": [], "grim read interval": []}
    missed = 0
    try:
        if not wait_until(lambda: any("已启动" in l for l in z.lines()[1]), 60):
            sys.exit("the program did not start: %r" % z.lines()[1])
        time.sleep(SETTLE_S)
        for n in range(rounds + 1):
            seen = len(matches(z, VISIBLE))
            before = pixel(*spot)
            maps = len(watch.times)
            t0 = time.monotonic()
            asking = subprocess.Popen([zorvi], env=dict(os.environ, ZORVI_CAPTURE="1"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            painted = None
            reads = []
            while time.monotonic() - t0 < 20:
                got = pixel(*spot)
                reads.append(time.monotonic())
                if got != before:
                    painted = (reads[-1] - t0) * 1000
                    break
            asking.wait(20)
            shown = wait_until(lambda: len(matches(z, VISIBLE)) > seen, 40)
            for _ in range(4):
                wtype("-k", "Escape")
                if wait_until(lambda: sum("已取消" in l for l in z.lines()[1]) >= n + 1, 5):
                    break
            if not shown or painted is None:
                missed += 1
            elif n > 0:  # the first capture warms the program up and is not counted
                total, fetch, draw = (int(v) for v in matches(z, VISIBLE)[-1].groups())
                rows["painted (outside, grim)"].append(painted)
                if len(watch.times) > maps:
                    rows["mapped (outside, sway)"].append((watch.times[maps] - t0) * 1000)
                rows["热键后 (log)"].append(total)
                rows["grab + convert"].append(int(matches(z, GRABBED)[-1].group(1)))
                rows["IPC fetch"].append(fetch)
                rows["decode + draw"].append(draw)
                if len(reads) > 1:
                    rows["grim read interval"].append(
                        1000 * (reads[-1] - reads[0]) / (len(reads) - 1))
            time.sleep(SETTLE_S)
    finally:
        z.stop()
        watch.stop()
    for name, values in rows.items():
        if values:
            print("| %s | %s | %d | %.1f | %.1f |" % (label, name, len(values),
                                                     statistics.median(values), p95(values)))
    if missed:
        print("| %s | captures that showed no overlay | %d | | |" % (label, missed))


if __name__ == "__main__":
    main()
