"""What the screen shows after a selection, under each compositing policy the program uses, and
the frames' memory handed back when captures end.

    tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 -- overlay_paint_e2e.py ZORVI

The root window is painted white. The program runs once with the policy it picks for this
machine and once with WEBKIT_FORCE_COMPOSITING_MODE=1 (the accelerated policy of a machine with
a GPU). In each run xdotool selects (100, 100) to (500, 400), and the screen must show the frame
dimmed outside the selection and untouched inside it, the blue border, the eight handles and the
size label above the selection. The first run also ends 50 captures with Escape: after each,
neither the program nor its web processes may hold more than the one dropped mapping of a frame
that the engine's next collection takes, and nothing may pile up.
"""
import os
import subprocess
import sys
import time

from e2e_support import FAILURES, LogFile, check, descendants, near, screen, wait_until, xdotool

TMP = os.environ["ZORVI_TEST_TMP"]
WHITE = (255, 255, 255)
DIMMED = (158, 158, 158)  # white under the 38 % black veil
BLUE = (51, 112, 255)
LABEL = (247, 247, 247)  # the label's 92 % white over the veil
SEL = (100, 100, 500, 400)


class Program:
    def __init__(self, zorvi, env, name):
        self.log = os.path.join(TMP, "zorvi-%s.log" % name)
        with open(self.log, "wb") as err:
            self.p = subprocess.Popen([zorvi], stderr=err, env=env)

    def count(self, text):
        return LogFile(self.log).count(text)

    def stop(self):
        helpers = descendants(self.p.pid)
        self.p.terminate()
        self.p.wait(timeout=10)
        for pid in helpers:
            wait_until(lambda: not os.path.exists("/proc/%d/stat" % pid), 10)


def frame_maps(pid):
    """Mappings and open descriptors of frame memfds in `pid` and the processes below it."""
    n = 0
    for p in [pid] + descendants(pid):
        try:
            with open("/proc/%d/maps" % p) as f:
                n += sum("memfd:zorvi-reply" in line for line in f)
            for fd in os.listdir("/proc/%d/fd" % p):
                n += "memfd:zorvi-reply" in os.readlink("/proc/%d/fd/%s" % (p, fd))
        except OSError:
            pass
    return n


def open_capture(z):
    shown = z.count("叠层可见")
    xdotool("key", "super+shift+a")
    return wait_until(lambda: z.count("叠层可见") > shown, 20)


def cancel(z):
    cancelled = z.count("已取消")
    xdotool("key", "Escape")
    return wait_until(lambda: z.count("已取消") > cancelled, 20)


def captures_hand_back_frames(z):
    worst = 0
    ended = 0
    for _ in range(50):
        if not open_capture(z) or not cancel(z):
            break
        ended += 1
        # The page reloads while hidden; the engine then collects the buffer it dropped.
        wait_until(lambda: frame_maps(z.p.pid) <= 1, 5)
        worst = max(worst, frame_maps(z.p.pid))
    check(ended == 50, "50 captures shown and cancelled (%d)" % ended)
    check(worst <= 1, "after each capture at most one dropped frame mapping is left (%d)" % worst)
    check(wait_until(lambda: frame_maps(z.p.pid) == 0, 10), "in the end no frame is held")


def selection_pixels(z, policy):
    if not check(open_capture(z), "%s: the overlay shows" % policy):
        return
    x0, y0, x1, y1 = SEL
    xdotool("mousemove", x0, y0)
    xdotool("mousedown", 1)
    xdotool("mousemove", 300, 250)
    xdotool("mousemove", x1, y1)
    xdotool("mouseup", 1)
    # Once the frame is dimmed and the toolbar is under the selection, the released selection
    # has been painted.
    def painted():
        img = screen()
        toolbar = any(img.at(x, 410) == WHITE for x in range(150, 450))
        return img if toolbar and near(img.at(50, 50), DIMMED) else None

    img = wait_until(painted, 20)
    if not check(img is not None, "%s: the toolbar shows under the selection" % policy):
        return
    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
    checks = [
        ("dimmed outside", [(50, 50), (700, 600), (300, 60), (550, 250)], DIMMED),
        ("untouched inside", [(200, 200), (cx, cy), (480, 380)], WHITE),
        ("border", [(x0, 175), (x1, 325), (200, y0), (400, y1)], BLUE),
        ("handles", [(x0, y0), (cx, y0), (x1, y0), (x1, cy), (x1, y1), (cx, y1), (x0, y1),
                     (x0, cy)], BLUE),
        ("size label above the selection", [(103, 77), (103, 93)], LABEL),
    ]
    for name, points, colour in checks:
        bad = [(p, img.at(*p)) for p in points if not near(img.at(*p), colour, 4)]
        check(not bad, "%s: %s %s" % (policy, name, bad or ""))
    dark = [x for x in range(104, 180) for y in range(78, 92) if max(img.at(x, y)) < 120]
    check(bool(dark), "%s: the size label carries its text" % policy)
    cancel(z)


def main():
    zorvi = sys.argv[1]
    subprocess.run(["xsetroot", "-solid", "white"], check=True)
    env = dict(os.environ)
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    runs = [("chosen policy", {}, True), ("accelerated", {"WEBKIT_FORCE_COMPOSITING_MODE": "1"},
                                          False)]
    for name, extra, with_rounds in runs:
        z = Program(zorvi, {**env, **extra}, name.split()[0])
        try:
            if not check(wait_until(lambda: z.count("已预建") > 0, 30), name + ": started"):
                continue
            time.sleep(1.0)
            selection_pixels(z, name)
            time.sleep(1.5)
            if with_rounds:
                captures_hand_back_frames(z)
        finally:
            z.stop()
    if FAILURES:
        sys.exit("FAILED: " + "; ".join(FAILURES))


if __name__ == "__main__":
    main()
