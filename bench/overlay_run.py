"""One screen size of bench/overlay_bench.sh, run inside tests/gui_env.sh.

    overlay_run.py ZORVI PROBE ROUNDS CAPTURES PINS LABEL [PEER]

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
  Escape -> overlay gone  the mode-bar pixel changes back (the overlay left the screen)
  hot key after idle      hot key -> painted again, IDLE_S after the last capture ended, as a
                          user's next capture mostly comes (once a round, up to 3 times)
and the memory of the program and every process it started (/proc/PID/smaps_rollup): idle,
with an overlay open, over CAPTURES further captures (growth), the first pin and each further
one, and PINS more pins opened together and then closed while the first stays open (its web
process then lives through them). Prints one table row per figure:
median and 90th percentile. With ZORVI_TRACE naming a file in the environment, the program
writes its stage trace there (base/stage_trace.h) and each timed figure gets a row with the
median of each stage, in ms after the event (bench/trace_stages.py).

With PEER ("flameshot"), that tool runs beside the program on the same screen, configured as a
user would (no help text, no notifications, no tray icon, no update check): its daemon waits as
Zorvi does, and each round of the program is followed by one of the peer's, which measures its
capture command -> first overlay pixel (a pixel at the centre changes as it dims the screen) and
the same rubber band, and its memory idle and with its overlay open. Each figure measured for
both gets a row with the ratio Zorvi / peer.
"""
import math
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from e2e_support import Proc, descendants, wait_until  # noqa: E402
from latency_run import SETTLE_S, answer  # noqa: E402
import trace_stages  # noqa: E402

WHITE = "ffffff"
# The toolbar's first button centre from its left edge: padding 4, grip 14 + 2, gap 2, half 16;
# each further button is 32 wide with a gap of 2.
FIRST_BUTTON = 4 + 14 + 2 + 2 + 16
BUTTON_STEP = 34
RECT_BUTTON, PIN_BUTTON = 0, 9
HOT_KEY = "hot key -> first overlay pixel"
HOT_KEY_IDLE = "hot key -> first overlay pixel, 11 s after the last capture"
# Longer than the engine's 10 s after which it may drop a view's pixels that nothing drew.
IDLE_S = 11.0
RUBBER_BAND = "rubber band"


def p90(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.9 * len(ordered)) - 1)]


def memory(pids):
    """(RSS, PSS, anonymous, {command name: (PSS, processes, anonymous)}) in MB summed over
    `pids`; a second process of a name is "name#2". The anonymous memory is each process's own; the PSS of the shared libraries also
    moves when other programs on the machine map or drop them."""
    rss = pss = anon = 0
    by_name = {}
    seen = {}
    for p in sorted(pids):
        try:
            with open("/proc/%d/comm" % p) as f:
                name = f.read().strip()
            # Several processes of one kind (web processes) by the order they were started: the
            # first is the prebuilt overlay's, a later one the pins'.
            seen[name] = seen.get(name, 0) + 1
            if seen[name] > 1:
                name = "%s#%d" % (name, seen[name])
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


def pin_windows():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zorvi 贴图$"],
                       capture_output=True, text=True, timeout=10)
    return r.stdout.split()


def logged(z, text):
    return sum(text in line for line in z.lines()[1])


def answer_time(parts):
    """(ms, t0 in µs or None) of a probe answer that carries a time, else None."""
    try:
        if len(parts) >= 2 and parts[0] in ("painted", "changed", "gone"):
            ms = float(parts[1])
        else:
            return None
    except ValueError:
        return None
    t0 = int(parts[parts.index("t0") + 1]) if "t0" in parts[:-1] else None
    return ms, t0


class Figures:
    """The times of each figure and the probe's events behind them."""

    def __init__(self):
        self.times = {}
        self.events = {}
        self.missed = {}

    def add(self, figure, parts):
        timed = answer_time(parts)
        if timed is None:
            self.missed[figure] = self.missed.get(figure, 0) + 1
            return None
        ms, t0 = timed
        self.times.setdefault(figure, []).append(ms)
        if t0 is not None:
            self.events.setdefault(figure, []).append((t0, ms))
        return ms


class Driver:
    """What both programs are driven through: the probe, the screen size, the figures."""

    def __init__(self, probe, w, h):
        self.probe, self.w, self.h = probe, w, h
        self.figures = Figures()
        self.mem = {}

    def cmd(self, command):
        return answer(self.probe, command)

    def timed(self, figure, command):
        return self.figures.add(figure, self.cmd(command))

    def sample(self, name, pids):
        time.sleep(2.0)
        self.mem.setdefault(name, []).append(memory(pids()))

    def rubber_band(self, x0, y0, x1, y1, steps, figure=None):
        """Drags a selection from (x1, y1) up and left to (x0, y0) in `steps` moves after the
        first and stops before the release; with a figure each of them is timed. The corner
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

    def selection_box(self):
        w, h = self.w, self.h
        return w // 5, h // 4, w // 5 + w // 3, h // 4 + h * 2 // 5


class Zorvi(Driver):
    def __init__(self, z, probe, w, h):
        super().__init__(probe, w, h)
        self.z = z

    def pids(self):
        return [self.z.p.pid] + descendants(self.z.p.pid)

    def open_overlay(self, timed=True):
        shown = logged(self.z, "叠层可见")
        parts = self.cmd("press")
        if timed:
            self.figures.add(HOT_KEY, parts)
        elif answer_time(parts) is None:
            self.figures.missed[HOT_KEY] = self.figures.missed.get(HOT_KEY, 0) + 1
        return wait_until(lambda: logged(self.z, "叠层可见") > shown, 40)

    def close_overlay(self, timed=True):
        cancelled = logged(self.z, "已取消")
        if timed:
            self.timed("Escape -> overlay gone", "escape")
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
        """A rubber band from (x1, y1) to (x0, y0) and its release; answers the toolbar's top
        row."""
        self.rubber_band(x0, y0, x1, y1, steps, figure)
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

    def click(self, x, y, clicks=1):
        self.cmd("move %d %d" % (x, y))
        time.sleep(0.1)
        for _ in range(clicks):
            self.cmd("down")
            self.cmd("up")
        time.sleep(0.2)

    def annotate_and_move(self, x0, y0, x1, y1, top):
        rect = self.button(top, RECT_BUTTON)
        if rect is None:
            self.figures.missed["selection move"] = self.figures.missed.get("selection move", 0) + 1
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
        x0, y0, x1, y1 = self.selection_box()
        top = self.select(x0, y0, x1, y1, 20, None if first else RUBBER_BAND)
        if not first and "overlay open" not in self.mem:
            self.sample("overlay open", self.pids)
        time.sleep(0.2)
        if not first:
            self.annotate_and_move(x0, y0, x1, y1, top)
        self.close_overlay(timed=not first)

    def pin(self, k):
        """A pin of 300 x 200 at the k-th place; answers its centre, or None."""
        if not self.open_overlay(timed=False):
            return None
        x0, y0 = 100 + k % 4 * 420, 120
        top = self.select(x0, y0, x0 + 300, y0 + 200, 2)
        time.sleep(0.2)
        at = self.button(top, PIN_BUTTON)
        if at is None:
            return None
        pinned = logged(self.z, "已固定到屏幕")
        self.click(*at)
        ok = wait_until(lambda: logged(self.z, "已固定到屏幕") > pinned, 20)
        time.sleep(SETTLE_S)
        return (x0 + 150, y0 + 100) if ok else None

    def unpin(self, at):
        """Closes the pin at `at` with a double click on it; answers whether it went."""
        shown = pin_windows()
        self.click(*at, clicks=2)
        return wait_until(lambda: len(pin_windows()) < len(shown), 10)


class Flameshot(Driver):
    """The peer: its daemon started with a user's configuration, its capture command started as
    a desktop's key binding would."""

    def __init__(self, probe, w, h, folder):
        super().__init__(probe, w, h)
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "flameshot")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "flameshot.ini"), "w") as f:
            f.write("[General]\nshowHelp=false\nshowStartupLaunchMessage=false\n"
                    "showDesktopNotification=false\ncheckForUpdates=false\n"
                    "autoCloseIdleDaemon=false\nstartupLaunch=false\ndisabledTrayIcon=true\n"
                    "savePath=%s\nsavePathFixed=true\n" % folder)
        self.daemon = Proc(["flameshot"])
        time.sleep(2.0)

    def pids(self):
        # The daemon and the capture command while it runs (a child of the probe).
        found = [self.daemon.p.pid] + descendants(self.daemon.p.pid)
        for p in descendants(self.probe.p.pid):
            try:
                with open("/proc/%d/comm" % p) as f:
                    if f.read().strip() == "flameshot":
                        found.append(p)
            except OSError:
                pass
        return found

    def round(self, first):
        parts = self.cmd("launch %d %d flameshot gui" % (self.w // 2, self.h // 2))
        if not first:
            self.figures.add(HOT_KEY, parts)
        if answer_time(parts) is None:
            return
        time.sleep(0.3)
        x0, y0, x1, y1 = self.selection_box()
        self.rubber_band(x0, y0, x1, y1, 20, None if first else RUBBER_BAND)
        if not first and "overlay open" not in self.mem:
            self.sample("overlay open", self.pids)
        self.cmd("up")
        time.sleep(0.2)
        self.cmd("escape")
        time.sleep(SETTLE_S)

    def stop(self):
        self.daemon.stop()


def print_figures(label, figures, prefix="", trace=None):
    for name, values in figures.times.items():
        print("| %s | %s%s | %d | %.1f | %.1f |" % (label, prefix, name, len(values),
                                                   statistics.median(values), p90(values)))
        events = figures.events.get(name, [])
        if trace and events:
            rows = trace_stages.medians(trace, events)
            print("| %s | %s%s: stages, median ms after the event | | %s | |" % (
                label, prefix, name, trace_stages.text(rows, len(events))))
    for name, count in figures.missed.items():
        print("| %s | %s%s: no change seen | %d | | |" % (label, prefix, name, count))


def print_memory(label, mem, prefix=""):
    last = {name: values[-1] for name, values in mem.items()}
    for name, (rss, pss, anon, by_name) in last.items():
        print("| %s | %smemory %s: PSS (RSS) MB | 1 | %.0f (%.0f) | |" % (label, prefix, name,
                                                                       pss, rss))
        print("| %s | %smemory %s by process: PSS (anonymous) MB | | %s | |" % (
            label, prefix, name, ", ".join("%s %.0f (%.0f) x%d" % (k, mb, own, n)
                                           for k, (mb, n, own) in sorted(by_name.items()))))
    return last


def print_growth(label, name, before, after):
    print("| %s | %s: PSS (RSS) MB | 1 | %.1f (%.1f) | |"
          % (label, name, after[1] - before[1], after[0] - before[0]))
    print("| %s | %s: anonymous MB | 1 | %.1f | |" % (label, name, after[2] - before[2]))
    print("| %s | %s by process: PSS (anonymous) MB | | %s | |" % (label, name, ", ".join(
        "%s %.1f (%.1f)" % (k, after[3].get(k, (0, 0, 0))[0] - v[0],
                            after[3].get(k, (0, 0, 0))[2] - v[2])
        for k, v in sorted(before[3].items()))))


def print_ratios(label, peer_name, ours, theirs, our_mem, their_mem):
    for name in (HOT_KEY, RUBBER_BAND):
        a, b = ours.times.get(name), theirs.times.get(name)
        if a and b:
            print("| %s | ratio Zorvi / %s: %s | | %.2f | %.2f |" % (
                label, peer_name, name, statistics.median(a) / statistics.median(b),
                p90(a) / p90(b)))
    for name in ("idle", "overlay open"):
        a, b = our_mem.get(name), their_mem.get(name)
        # A peer that keeps no process while idle (started per capture) has no ratio there.
        if a and b and b[1] > 0:
            print("| %s | ratio Zorvi / %s: PSS %s | | %.2f | |" % (label, peer_name, name,
                                                                  a[1] / b[1]))
        elif a and b:
            print("| %s | ratio Zorvi / %s: PSS %s | | none: %s runs no process then | |" % (
                label, peer_name, name, peer_name))


def main():
    zorvi, probe_bin, rounds, captures, pins, label = (
        sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
        sys.argv[6])
    peer_name = sys.argv[7] if len(sys.argv) > 7 else None
    subprocess.run(["xsetroot", "-solid", "white"], check=True)
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    w, h = (int(v) for v in out.split("dimensions:")[1].split()[0].split("x"))
    probe = Proc([probe_bin])
    z = Proc([zorvi])
    run = Zorvi(z, probe, w, h)
    peer = None
    made = closed = 0
    try:
        if not wait_until(lambda: logged(z, "已预建") > 0, 60):
            sys.exit("the program did not start: %r" % z.lines()[1])
        wait_until(lambda: probe.lines()[0][:1] == ["ready"], 10)
        if peer_name == "flameshot":
            peer = Flameshot(probe, w, h, os.environ.get("ZORVI_TEST_TMP", "/tmp"))
        elif peer_name:
            sys.exit("unknown peer %s" % peer_name)
        time.sleep(3.0)
        run.sample("idle", run.pids)
        if peer:
            peer.sample("idle", peer.pids)
        for n in range(rounds + 1):
            run.round(first=n == 0)
            if peer:
                peer.round(first=n == 0)
        for _ in range(min(3, rounds)):
            time.sleep(IDLE_S)
            shown = logged(z, "叠层可见")
            run.figures.add(HOT_KEY_IDLE, run.cmd("press"))
            if wait_until(lambda: logged(z, "叠层可见") > shown, 40):
                time.sleep(0.3)
                run.close_overlay(timed=False)
        run.sample("before the further captures", run.pids)
        for _ in range(captures):
            if run.open_overlay(timed=False):
                run.close_overlay(timed=False)
        run.sample("after the further captures", run.pids)
        places = []
        for k in range(3):
            at = run.pin(k)
            if at:
                places.append(at)
            run.sample("with %d pins" % len(places), run.pids)
        made = len(places)
        # The first pin stays open, so that the pins' web process lives through the others.
        for at in places[1:]:
            run.unpin(at)
        run.sample("one pin open", run.pids)
        # All open together, then closed: the pins' process holds all their pages at once.
        opened = [at for at in (run.pin(1 + k % 3) for k in range(pins)) if at]
        run.sample("one pin open, %d more open" % pins, run.pids)
        for at in reversed(opened):
            closed += run.unpin(at)
        run.sample("one pin open, %d more opened and closed" % pins, run.pids)
    finally:
        probe.p.stdin.close()
        probe.stop()
        z.stop()
        if peer:
            peer.stop()
    trace = trace_stages.read(os.environ["ZORVI_TRACE"]) if os.environ.get("ZORVI_TRACE") else []
    print_figures(label, run.figures, trace=trace)
    mem = print_memory(label, run.mem)
    before, after = mem.get("before the further captures"), mem.get("after the further captures")
    if before and after:
        print_growth(label, "growth over %d captures" % captures, before, after)
    first, third = mem.get("with 1 pins"), mem.get("with 3 pins")
    if after and first:
        print("| %s | the first pin: PSS (RSS) MB | 1 | %.1f (%.1f) | |"
              % (label, first[1] - after[1], first[0] - after[0]))
    if first and third:
        print("| %s | each further pin: PSS (RSS) MB | 2 | %.1f (%.1f) | |"
              % (label, (third[1] - first[1]) / 2, (third[0] - first[0]) / 2))
    kept, churned = (mem.get("one pin open"),
                     mem.get("one pin open, %d more opened and closed" % pins))
    if kept and churned:
        print_growth(label, "%d pins opened and closed beside an open one (%d closed), against "
                     "before" % (pins, closed), kept, churned)
    if peer:
        print_figures(label, peer.figures, prefix="peer %s: " % peer_name)
        peer_mem = print_memory(label, peer.mem, prefix="peer %s: " % peer_name)
        print_ratios(label, peer_name, run.figures, peer.figures, mem, peer_mem)
    # A figure without values means the page no longer shows what the probe watches.
    figures = {HOT_KEY, "magnifier move", RUBBER_BAND, "release -> toolbar",
               "selection move (10 annotations)", "Escape -> overlay gone"}
    missing = sorted(set(run.figures.missed) | (figures - run.figures.times.keys()))
    if peer:
        missing += ["peer " + f for f in sorted(set(peer.figures.missed) |
                                                 ({HOT_KEY, RUBBER_BAND} -
                                                  peer.figures.times.keys()))]
    if rounds > 0 and (missing or made != 3 or closed != pins):
        sys.exit("%s: figures missing: %s; pins made: %d, of the %d closed: %d" % (
            label, missing, made, pins, closed))


if __name__ == "__main__":
    main()
