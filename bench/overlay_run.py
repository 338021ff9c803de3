"""One screen size of bench/overlay_bench.sh, run inside tests/gui_env.sh.

    overlay_run.py ZORVI PROBE ROUNDS CAPTURES LABEL

Paints the root window white, starts the program and drives it through the probe
(bench/latency_probe.cpp) as a user would, timing each step from the X event to the first
screen pixel that shows its effect:
  hot key -> painted      the pixel (W/2, 33) of the mode bar changes
  magnifier move          a pixel strip of the magnifier's colour information at its new place
  rubber band             20 moves while creating a selection, each to the pixel 4 px inside
                          the new corner (it turns from dimmed to undimmed)
  release -> toolbar      a strip where the toolbar appears under the selection
  selection move          10 moves of the selection with ten rectangles drawn on it, each to the
                          pixel 4 px inside the new top-left corner
  Escape -> unmapped      the overlay's UnmapNotify
and the memory of the program and every process it started (/proc/PID/smaps_rollup): idle,
with an overlay open, over CAPTURES further captures (growth), the first pin and each further
one. Prints one
table row per figure: median and 90th percentile.
"""
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import Proc, descendants, wait_until  # noqa: E402
from latency_run import SETTLE_S, answer, ask  # noqa: E402

WHITE = "ffffff"
# The toolbar's first button centre from its left edge: padding 4, grip 14 + 2, gap 2, half 16;
# each further button is 32 wide with a gap of 2.
FIRST_BUTTON = 4 + 14 + 2 + 2 + 16
BUTTON_STEP = 34
RECT_BUTTON, PIN_BUTTON = 0, 9


def p90(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.9 * len(ordered)) - 1)]


def memory(pid):
    """(RSS, PSS, anonymous, {command name: (PSS, processes, anonymous)}) in MB summed over `pid`
    and every process below it. The anonymous memory is each process's own; the PSS of the
    shared libraries also moves when other programs on the machine map or drop them."""
    rss = pss = anon = 0
    by_name = {}
    for p in [pid] + descendants(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                name = f.read().strip()
            fields = {}
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Rss", "Pss", "Anonymous"):
                        fields[key] = int(rest.split()[0])
        except OSError:
            continue
        rss += fields.get("Rss", 0)
        pss += fields.get("Pss", 0)
        anon += fields.get("Anonymous", 0)
        mb, count, own = by_name.get(name, (0, 0, 0))
        by_name[name] = (mb + fields.get("Pss", 0) / 1024, count + 1,
                         own + fields.get("Anonymous", 0) / 1024)
    return rss / 1024, pss / 1024, anon / 1024, by_name


def logged(z, text):
    return sum(text in line for line in z.lines()[1])


class Run:
    def __init__(self, z, probe, w, h):
        self.z, self.probe, self.w, self.h = z, probe, w, h
        self.times = {}
        self.mem = {}
        self.missed = {}

    def timed(self, figure, command):
        value = ask(self.probe, command)
        if value is None:
            self.missed[figure] = self.missed.get(figure, 0) + 1
        else:
            self.times.setdefault(figure, []).append(value)
        return value

    def cmd(self, command):
        return answer(self.probe, command)

    def sample(self, name):
        time.sleep(2.0)
        self.mem.setdefault(name, []).append(memory(self.z.p.pid))

    def open_overlay(self, timed=True):
        shown = logged(self.z, "叠层可见")
        parts = self.cmd("press")
        if len(parts) == 4 and timed:
            self.times.setdefault("hot key -> first overlay pixel", []).append(float(parts[3]))
        elif len(parts) != 4:
            self.missed["hot key -> first overlay pixel"] = (
                self.missed.get("hot key -> first overlay pixel", 0) + 1)
        return wait_until(lambda: logged(self.z, "叠层可见") > shown, 40)

    def close_overlay(self, timed=True):
        cancelled = logged(self.z, "已取消")
        if timed:
            self.timed("Escape -> unmapped", "escape")
        else:
            self.cmd("escape")
        wait_until(lambda: logged(self.z, "已取消") > cancelled, 40)
        time.sleep(SETTLE_S)

    def magnifier(self):
        # Each place is half a screen from the one before: the magnifiers never overlap.
        for k in range(11):
            x, y = 200 + (k % 2) * (self.w // 2 - 100), 200 + (k // 2 % 2) * 200
            # The strip lies in the colour information under the magnified square.
            watch = "watch %d %d 20 2" % (x + 16 + 4, y + 16 + 110 + 4)
            if k == 0:
                self.cmd("move %d %d %s" % (x, y, watch))
            else:
                self.timed("magnifier move", "move %d %d %s" % (x, y, watch))

    def select(self, x0, y0, x1, y1, steps, figure=None):
        """Drags a selection from (x1, y1) up and left to (x0, y0) in `steps` moves after the
        first; with a figure each of them is timed. Returns the toolbar's top row. The corner
        moves away from the magnifier, which follows the pointer below and right of it."""
        self.cmd("move %d %d" % (x1, y1))
        self.cmd("down")
        # The first move makes the selection: the screen outside it dims.
        self.cmd("move %d %d watch %d %d 1 1" % (x1 - 8, y1 - 8, 3, 3))
        for i in range(1, steps + 1):
            x = x1 - 8 - (x1 - 8 - x0) * i // steps
            y = y1 - 8 - (y1 - 8 - y0) * i // steps
            command = "move %d %d watch %d %d 1 1" % (x, y, x + 4, y + 4)
            if figure:
                self.timed(figure, command)
            else:
                self.cmd(command)
        top = y1 + 8
        cx = (x0 + x1) // 2
        command = "up watch %d %d 120 1" % (cx - 60, top + 20)
        if figure:
            self.timed("release -> toolbar", command)
        else:
            self.cmd(command)
        return top

    def button(self, top, index):
        parts = self.cmd("scan %d 0 %d %s" % (top + 20, self.w, WHITE))
        if len(parts) != 2 or parts[0] != "at":
            return None
        return int(parts[1]) + FIRST_BUTTON + index * BUTTON_STEP, top + 20

    def click(self, x, y):
        self.cmd("move %d %d" % (x, y))
        time.sleep(0.1)
        self.cmd("down")
        self.cmd("up")
        time.sleep(0.2)

    def annotate_and_move(self, x0, y0, x1, y1, top):
        rect = self.button(top, RECT_BUTTON)
        if rect is None:
            self.missed["selection move"] = self.missed.get("selection move", 0) + 1
            return
        self.click(*rect)
        w, h = x1 - x0, y1 - y0
        for i in range(10):
            ax, ay = x0 + 10 + i * w * 6 // 100, y0 + 10
            self.cmd("move %d %d" % (ax, ay))
            self.cmd("down")
            self.cmd("move %d %d" % (ax + w // 40, ay + h // 8))
            self.cmd("move %d %d" % (ax + w // 20, ay + h // 4))
            self.cmd("up")
            time.sleep(0.05)
        self.click(*rect)  # the tool off again: a drag inside moves the selection
        # Up and left, away from the toolbar under the selection and short of the top, where
        # the size label would move inside.
        d = max(12, self.w // 120)
        cx, cy = (x0 + x1) // 2, y0 + h * 2 // 3
        self.cmd("move %d %d" % (cx, cy))
        self.cmd("down")
        for i in range(1, 11):
            tx, ty = x0 - i * d, y0 - i * d
            self.timed("selection move (10 annotations)",
                       "move %d %d watch %d %d 1 1" % (cx - i * d, cy - i * d, tx + 4, ty + 4))
        self.cmd("up")

    def round(self, first):
        if not self.open_overlay(timed=not first):
            return
        time.sleep(0.3)
        self.magnifier()
        w, h = self.w, self.h
        x0, y0, x1, y1 = w // 5, h // 4, w // 5 + w // 3, h // 4 + h * 2 // 5
        top = self.select(x0, y0, x1, y1, 20, None if first else "rubber band")
        if not first and "overlay open" not in self.mem:
            self.sample("overlay open")
        time.sleep(0.2)
        if not first:
            self.annotate_and_move(x0, y0, x1, y1, top)
        self.close_overlay(timed=not first)

    def pin(self, k):
        if not self.open_overlay(timed=False):
            return False
        x0, y0 = 100 + k * 420, 120
        top = self.select(x0, y0, x0 + 300, y0 + 200, 2)
        time.sleep(0.2)
        at = self.button(top, PIN_BUTTON)
        if at is None:
            return False
        pinned = logged(self.z, "已固定到屏幕")
        self.click(*at)
        ok = wait_until(lambda: logged(self.z, "已固定到屏幕") > pinned, 20)
        time.sleep(SETTLE_S)
        return ok


def main():
    zorvi, probe_bin, rounds, captures, label = (sys.argv[1], sys.argv[2], int(sys.argv[3]),
                                                 int(sys.argv[4]), sys.argv[5])
    subprocess.run(["xsetroot", "-solid", "white"], check=True)
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    w, h = (int(v) for v in out.split("dimensions:")[1].split()[0].split("x"))
    z = Proc([zorvi])
    probe = Proc([probe_bin])
    run = Run(z, probe, w, h)
    try:
        if not wait_until(lambda: logged(z, "已预建") > 0, 60):
            sys.exit("the program did not start: %r" % z.lines()[1])
        wait_until(lambda: probe.lines()[0][:1] == ["ready"], 10)
        time.sleep(3.0)
        run.sample("idle")
        for n in range(rounds + 1):
            run.round(first=n == 0)
        run.sample("before the further captures")
        for _ in range(captures):
            if run.open_overlay(timed=False):
                run.close_overlay(timed=False)
        run.sample("after the further captures")
        pins = 0
        for k in range(3):
            pins += run.pin(k)
            run.sample("with %d pins" % pins)
    finally:
        probe.p.stdin.close()
        probe.stop()
        z.stop()
    for name, values in run.times.items():
        print("| %s | %s | %d | %.1f | %.1f |" % (label, name, len(values),
                                                 statistics.median(values), p90(values)))
    for name, count in run.missed.items():
        print("| %s | %s: no change seen | %d | | |" % (label, name, count))
    mem = {name: values[-1] for name, values in run.mem.items()}
    for name, (rss, pss, anon, by_name) in mem.items():
        print("| %s | memory %s: PSS (RSS) MB | 1 | %.0f (%.0f) | |" % (label, name, pss, rss))
        print("| %s | memory %s by process: PSS MB | | %s | |" % (
            label, name, ", ".join("%s %.0f (%d)" % (k, mb, n)
                                   for k, (mb, n, _) in sorted(by_name.items()))))
    before = mem.get("before the further captures")
    after = mem.get("after the further captures")
    if before and after:
        print("| %s | growth over %d captures: PSS (RSS) MB | 1 | %.1f (%.1f) | |"
              % (label, captures, after[1] - before[1], after[0] - before[0]))
        print("| %s | growth over %d captures: anonymous MB | 1 | %.1f | |"
              % (label, captures, after[2] - before[2]))
        print("| %s | growth by process: PSS (anonymous) MB | | %s | |" % (label, ", ".join(
            "%s %.1f (%.1f)" % (k, after[3].get(k, (0, 0, 0))[0] - v[0],
                                after[3].get(k, (0, 0, 0))[2] - v[2])
            for k, v in sorted(before[3].items()))))
    first, third = mem.get("with 1 pins"), mem.get("with 3 pins")
    if after and first:
        print("| %s | the first pin: PSS (RSS) MB | 1 | %.1f (%.1f) | |"
              % (label, first[1] - after[1], first[0] - after[0]))
    if first and third:
        print("| %s | each further pin: PSS (RSS) MB | 2 | %.1f (%.1f) | |"
              % (label, (third[1] - first[1]) / 2, (third[0] - first[0]) / 2))
    # A figure without values means the page no longer shows what the probe watches.
    figures = {"hot key -> first overlay pixel", "magnifier move", "rubber band",
               "release -> toolbar", "selection move (10 annotations)", "Escape -> unmapped"}
    if rounds > 0 and (run.missed or not figures <= run.times.keys() or pins != 3):
        sys.exit("%s: figures missing: %s; pins made: %d" % (
            label, sorted(set(run.missed) | (figures - run.times.keys())), pins))


if __name__ == "__main__":
    main()
