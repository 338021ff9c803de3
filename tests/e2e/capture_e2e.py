"""The real program from the capture hot key to the overlays and out again, inside tests/gui_env.sh.

    capture_e2e.py SCENARIO ZORVI KEY_HOLDER

One scenario a process. Each starts build/zorvi with a fresh home, drives it with xdotool and
reads the X server (xwininfo, import, xclip) and the program's log. Any log line that looks like
an error and that the scenario does not expect fails it.
"""
import os
import re
import subprocess
import time

import gi

gi.require_version("Gtk", "3.0")
from e2e_support import (Proc, Watcher, Zorvi, check, clipboard_png, clipboard_text,  # noqa: E402
                         drag, png_pixels, run_scenario, wait_until, xdotool)

HERE = os.path.dirname(os.path.abspath(__file__))
STARTED = "[zorvi] 已启动。托盘菜单可退出。配置："
CANCELLED = "[zorvi] 已取消"
IGNORED = "[zorvi] 已有截图进行中，忽略"
TAKEN = ("[zorvi] 热键 Cmd+Shift+A 注册失败：Super+Shift+A is already taken by another "
         "application。可能被其他应用占用，请在设置里改")
MONITORS = [(0, 0, 1280, 720), (1280, 0, 1280, 720)]
TMP = os.environ["ZORVI_TEST_TMP"]


def visible_line(display_id):
    return re.compile(r"^\[zorvi\] 叠层可见 \(display %d\)：热键后 \d+ms（IPC 取帧 \d+ms，"
                      r"解码绘制 \d+ms）$" % display_id)


def start_zorvi(binary, allowed=()):
    z = Zorvi(binary, allowed=allowed)
    check(wait_until(lambda: any(l.startswith(STARTED) for l in z.lines()), 60), "start-up line")
    return z


def run(*argv, binary=False):
    out = subprocess.run(argv, check=True, stdout=subprocess.PIPE).stdout
    return out if binary else out.decode()


def overlay_windows():
    """The top-level windows titled "Zorvi" that bypass the window manager, as dicts."""
    found = []
    for line in run("xwininfo", "-root", "-children").splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) "Zorvi":', line)
        if not m:
            continue
        info = run("xwininfo", "-shape", "-id", m.group(1))
        if "Override Redirect State: yes" not in info:
            continue

        def field(name):
            return int(re.search(name + r":\s+(-?\d+)", info).group(1))

        found.append({
            "id": m.group(1),
            "x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "w": field("Width"), "h": field("Height"),
            # A hidden overlay stays mapped with an empty shape: nothing of it is on the screen.
            "mapped": "Map State: IsViewable" in info and not re.search(
                r"Window shape extents:\s+0x0\+", info),
        })
    return found


def mapped_rects():
    return sorted((w["x"], w["y"], w["w"], w["h"]) for w in overlay_windows() if w["mapped"])


def press_hotkey():
    xdotool("key", "super+shift+a")


def wait_shown(z, displays, n=1):
    """Waits for the n-th visible line of every display and for the overlays to be mapped."""
    for d in displays:
        check(z.wait_line(visible_line(d), n), "overlay %d reports visible (%d)" % (d, n))
    want = sorted(MONITORS[i] for i in range(len(displays)))
    return check(wait_until(lambda: mapped_rects() == want, 10),
                 "overlays mapped over their monitors exactly: %r" % mapped_rects())


def wait_hidden():
    return check(wait_until(lambda: mapped_rects() == [], 10),
                 "overlays unmapped: %r" % mapped_rects())


def display_ids(z):
    """Display identifiers in the order of the visible lines, read after the first capture."""
    ids = []
    for line in z.lines():
        m = re.match(r"^\[zorvi\] 叠层可见 \(display (\d+)\)", line)
        if m and int(m.group(1)) not in ids:
            ids.append(int(m.group(1)))
    return ids


# ---- Pixels ----

def pattern_pixel(x, y):
    """A pattern in which no two nearby pixels agree, so a shift or a scale shows."""
    return ((x * 37 + y * 11) & 255, (x * 5 + y * 53 + 17) & 255, ((x ^ y) * 29 + 101) & 255)


def unscaled_env():
    """The test's own windows draw in device pixels whatever scale the program runs at."""
    env = dict(os.environ)
    env.pop("GDK_SCALE", None)
    return env


class Pattern:
    """A plain X window of the test's own that shows the pattern at a known place."""

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "pattern_window.py"),
                                      str(x), str(y), str(w), str(h)], stdout=subprocess.PIPE,
                                     text=True, env=unscaled_env())
        self.ready = self.proc.stdout.readline().strip() == "shown"

    def expected(self, sx, sy, w, h):
        """RGB bytes of the pattern's part at screen (sx, sy), w x h."""
        out = bytearray()
        for y in range(sy - self.y, sy - self.y + h):
            for x in range(sx - self.x, sx - self.x + w):
                out += bytes(pattern_pixel(x, y))
        return bytes(out)

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def screen_rgb(x, y, w, h):
    return png_pixels(run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                          "+repage", "png:-", binary=True))


def first_difference(a, b, w):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            return "first difference at (%d, %d): %r vs %r" % (
                (i // 3) % w, (i // 3) // w, tuple(a[i:i + 3]), tuple(b[i:i + 3]))
    return "lengths %d vs %d" % (len(a), len(b))


# Where the pattern lies on each monitor, and the selection inside it, relative to the monitor.
PATTERN_AT = (300, 160, 360, 280)
REGION_AT = (340, 200, 230, 170)


class PatternScreen:
    """The pattern on both monitors, shown and seen on the screen before the program starts."""

    def __init__(self):
        px, py, pw, ph = PATTERN_AT
        self.patterns = [Pattern(mx + px, my + py, pw, ph) for mx, my, _, _ in MONITORS]
        check(all(p.ready for p in self.patterns), "pattern windows shown")
        self.before = []
        for m in range(len(MONITORS)):
            want = self.expected(m)
            region = self.region(m)
            check(wait_until(lambda: screen_rgb(*region)[2] == want, 10),
                  "monitor %d shows the pattern" % m)
            self.before.append(screen_rgb(*region)[2])

    def region(self, m):
        rx, ry, rw, rh = REGION_AT
        return MONITORS[m][0] + rx, MONITORS[m][1] + ry, rw, rh

    def expected(self, m):
        return self.patterns[m].expected(*self.region(m))

    def check_image(self, png, m, what):
        """The PNG is the selected region of monitor m, pixel for pixel."""
        got = png_pixels(png) if png else None
        if not check(got is not None, what + ": a PNG"):
            return
        w, h = REGION_AT[2:]
        check(got[:2] == (w, h), what + ": size %r, want %r" % (got[:2], (w, h)))
        check(got[2] == self.before[m], what + ": equals the screen region pixel for pixel; " +
              first_difference(got[2], self.before[m], w))
        check(got[2] == self.expected(m), what + ": equals the pattern")

    def stop(self):
        for p in self.patterns:
            p.stop()


def atom(name):
    out = run("xlsatoms", "-name", name).split()
    return int(out[0]) if out else None


def monitor_index(display_id):
    """Which of MONITORS a display is: the second monitor has no output of its own, so its
    identifier is the atom of its name."""
    return 1 if display_id == atom("ZORVI1") else 0


def shown_order(z, count):
    """The display identifiers of the latest capture in the order their overlays were shown."""
    order = []
    for line in reversed(z.lines()):
        m = re.match(r"^\[zorvi\] 叠层可见 \(display (\d+)\)", line)
        if m:
            order.insert(0, int(m.group(1)))
            if len(order) == count:
                break
    return order


def select_on_first_shown(z, ids, screen):
    """Hot key, then a drag over the region of the monitor whose overlay was shown first. The
    overlay shown last holds the keyboard at first, so the keys reach this one only if the
    press brought them. Returns that monitor's index."""
    # Counted before the press: a fast overlay can report itself before a count taken after.
    shown = z.count(visible_line(ids[0]))
    press_hotkey()
    wait_shown(z, ids, shown + 1)
    m = monitor_index(shown_order(z, len(ids))[0])
    x, y, w, h = screen.region(m)
    # The selection is the rectangle between the press point and the release point.
    drag(x, y, x + w, y + h)
    return m


def first_capture_ids(z):
    """Runs one capture cancelled at once, to learn the display identifiers."""
    press_hotkey()
    if not check(wait_until(lambda: len(display_ids(z)) == 2, 45), "two visible lines"):
        return None
    ids = display_ids(z)
    check(sorted(monitor_index(d) for d in ids) == [0, 1], "one display per monitor: %r" % ids)
    wait_shown(z, ids)
    xdotool("key", "Escape")
    check(z.wait_line(CANCELLED), "cancelled")
    wait_hidden()
    return ids


def with_patterns(zorvi, body):
    """Runs body(z, ids, screen) with the pattern on the screen and the program started."""
    screen = PatternScreen()
    z = start_zorvi(zorvi)
    try:
        ids = first_capture_ids(z)
        if ids:
            body(z, ids, screen)
    finally:
        z.finish()
        screen.stop()


# ---- Scenarios ----

def scenario_two_monitors(zorvi, _holder):
    z = start_zorvi(zorvi)
    try:
        check(z.has("[zorvi] 热键 Cmd+Shift+A 已注册"), "hot key registered")
        check(z.has("[zorvi] 已预建 2 个叠层窗口"), "two overlays built at start-up")
        check(mapped_rects() == [], "no overlay shown before the hot key")
        press_hotkey()
        check(z.wait_line(re.compile(r"^\[zorvi\] 截屏完成 2 个显示器，用时 \d+ms$")),
              "both monitors grabbed")
        ids = None
        if check(wait_until(lambda: len(display_ids(z)) == 2, 45), "two visible lines"):
            ids = display_ids(z)
            wait_shown(z, ids)
        # A second press while the capture is open only writes the ignore line.
        press_hotkey()
        check(z.wait_line(IGNORED), "second press ignored")
        time.sleep(0.3)
        check(z.count(re.compile(r"^\[zorvi\] 截屏完成")) == 1, "no second grab")
        check(len(mapped_rects()) == 2, "overlays stay shown after the ignored press")
        xdotool("key", "Escape")
        check(z.wait_line(CANCELLED), "Escape cancels")
        wait_hidden()
        # The hidden pages reloaded: a new capture shows both again, and Escape ends it.
        if ids:
            press_hotkey()
            wait_shown(z, ids, 2)
            xdotool("key", "Escape")
            check(z.wait_line(CANCELLED, 2), "Escape cancels the second capture")
            wait_hidden()
        check(z.count(IGNORED) == 1, "one ignore line")
    finally:
        z.finish()


def scenario_hotkey_taken_menu(zorvi, holder_bin):
    holder = Proc([holder_bin])
    z = None
    try:
        check(wait_until(lambda: "holding" in holder.lines()[0]), "other client holds the key")
        watcher = Watcher()
        check(wait_until(lambda: watcher.owned), "watcher name owned")
        z = start_zorvi(zorvi, allowed=[TAKEN])
        check(z.has(TAKEN), "failure line at start-up: %r" % z.lines())
        check(wait_until(lambda: watcher.items, 10), "status item registered")
        press_hotkey()
        time.sleep(0.5)
        check(not any(l.startswith("[zorvi] 截屏完成") for l in z.lines()),
              "the key held elsewhere starts nothing")
        if not watcher.items:
            return
        item = watcher.items[0]
        entries = watcher.entries(item)
        capture = [cid for cid, label in entries if label == "Capture  Super+Shift+A"]
        if not check(capture, "capture entry in the menu: %r" % entries):
            return
        watcher.click(item, capture[0])
        check(z.wait_line(re.compile(r"^\[zorvi\] 截屏完成 2 个显示器")), "menu entry captures")
        if check(wait_until(lambda: len(display_ids(z)) == 2, 45), "two visible lines"):
            wait_shown(z, display_ids(z))
        xdotool("key", "Escape")
        check(z.wait_line(CANCELLED), "Escape cancels")
        wait_hidden()
    finally:
        if z:
            z.finish()
        holder.p.stdin.close()
        holder.stop()


def scenario_clipboard_pixels(zorvi, _holder):
    def body(z, ids, screen):
        m = select_on_first_shown(z, ids, screen)
        w, h = REGION_AT[2:]
        copied = re.compile(r"^\[zorvi\] 已复制 %d×%d，用时 \d+ms$" % (w, h))
        # A busy engine may take the key before the release that ended the selection; the page
        # then finds no selection and a second press finishes.
        done = False
        for _ in range(4):
            xdotool("key", "Return")
            if z.wait_line(copied, 1, 8):
                done = True
                break
        check(done, "copied line: %r" % z.lines()[-3:])
        wait_hidden()
        wait_until(lambda: clipboard_png() != b"", 5)
        screen.check_image(clipboard_png(), m, "clipboard image")

    with_patterns(zorvi, body)


def scenario_save_dialog(zorvi, _holder):
    desktop = os.path.join(os.environ["HOME"], "Desktop")
    os.makedirs(desktop, exist_ok=True)
    target = os.path.join(desktop, "picked.png")

    def body(z, ids, screen):
        m = select_on_first_shown(z, ids, screen)
        # Control stands for Command here.
        xdotool("key", "ctrl+s")
        wait_hidden()
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                    str(z.p.pid)], stdout=subprocess.PIPE, text=True,
                                   timeout=45).stdout.split()
        except subprocess.TimeoutExpired:
            found = []
        if not check(found, "a save dialog appears"):
            return
        xdotool("windowfocus", "--sync", found[-1])
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", "picked.png")
        xdotool("key", "Return")
        check(z.wait_line(re.compile(r"^\[zorvi\] 已保存到 %s，用时 \d+ms$" % re.escape(target))),
              "saved line: %r" % z.lines()[-3:])
        if check(os.path.isfile(target), "the file exists"):
            with open(target, "rb") as f:
                screen.check_image(f.read(), m, "saved file")

    with_patterns(zorvi, body)


def scenario_right_click(zorvi, _holder):
    def body(z, ids, screen):
        m = select_on_first_shown(z, ids, screen)
        # A pattern pixel outside the selection: dimmed while the selection exists.
        mx, my = MONITORS[m][:2]
        spot = (mx + PATTERN_AT[0] + 10, my + PATTERN_AT[1] + 10, 1, 1)
        plain = bytes(pattern_pixel(10, 10))
        check(wait_until(lambda: screen_rgb(*spot)[2] != plain, 10),
              "outside of the selection dimmed")
        x, y, w, h = screen.region(m)
        xdotool("mousemove", str(x + w // 2), str(y + h // 2))
        xdotool("click", "3")
        check(wait_until(lambda: screen_rgb(*spot)[2] == plain, 10), "the selection is dropped")
        time.sleep(0.3)
        check(z.count(CANCELLED) == 1, "the first right click does not cancel")
        check(len(mapped_rects()) == 2, "overlays stay shown after the first right click")
        xdotool("click", "3")
        check(z.wait_line(CANCELLED, 2), "the second right click cancels")
        wait_hidden()

    with_patterns(zorvi, body)


def scenario_cross_monitor(zorvi, _holder):
    """Keys before any press go to the display under the pointer; a drag that leaves its
    display for the other stays with the overlay pressed in, clamped to its frame."""
    def body(z, ids, screen):
        press_hotkey()
        wait_shown(z, ids, 2)
        # The overlay shown first does not hold the keys after the show; the pointer on it
        # must bring them there.
        m = monitor_index(shown_order(z, len(ids))[0])
        x, y, _, _ = screen.region(m)
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], timeout=10)
        for k in (3, 2, 1, 0):
            xdotool("mousemove", str(x + 10 * k), str(y + 5 * k))
            time.sleep(0.05)
        colour = "#%02X%02X%02X" % pattern_pixel(x - MONITORS[m][0] - PATTERN_AT[0],
                                                y - MONITORS[m][1] - PATTERN_AT[1])
        got = []
        # The magnifier may still show an earlier point of the way on a busy machine.
        for _ in range(4):
            xdotool("key", "ctrl+c")
            if wait_until(lambda: got.append(clipboard_text().upper()) or got[-1] == colour, 4):
                break
        check(got and got[-1] == colour,
              "ctrl+c copies the colour under the pointer on monitor %d: %r, want %s" %
              (m, got[-1:], colour))
        xdotool("key", "Escape")
        check(z.wait_line(CANCELLED, 2), "cancelled")
        wait_hidden()

        # A drag from the left monitor that ends on the right one: the left overlay keeps the
        # gesture, and its selection ends at its own right edge.
        press_hotkey()
        wait_shown(z, ids, 3)
        x0, y0 = MONITORS[0][2] - 180, 300
        xdotool("mousemove", str(x0), str(y0))
        time.sleep(0.1)
        xdotool("mousedown", "1")
        for k in range(1, 4):
            xdotool("mousemove", str(x0 + 20 * k), str(y0 + 20 * k))
            time.sleep(0.05)
        for k in range(1, 4):
            xdotool("mousemove", str(MONITORS[1][0] + 100 * k), str(y0 + 60 + 20 * k))
            time.sleep(0.05)
        xdotool("mouseup", "1")
        time.sleep(0.3)
        # Back over the left monitor with no button held: nothing must follow the pointer.
        xdotool("mousemove", str(x0 - 100), str(y0 - 100))
        time.sleep(0.3)
        w, h = MONITORS[0][2] - x0, 120
        copied = re.compile(r"^\[zorvi\] 已复制 (\d+)×(\d+)，用时 \d+ms$")
        done = False
        for _ in range(4):
            xdotool("key", "Return")
            if z.wait_line(copied, 1, 8):
                done = True
                break
        if check(done, "copied line"):
            line = [l for l in z.lines() if copied.match(l)][0]
            check(line.startswith("[zorvi] 已复制 %d×%d，" % (w, h)),
                  "the selection reaches the left monitor's edge: %r, want %d×%d" % (line, w, h))
        wait_hidden()

    with_patterns(zorvi, body)


# The stages one capture passes through, and those of a pointer move over its overlay, in the
# order that each causes the next: the UI process's and the web process's alike. A hidden
# overlay stays mapped under its veil, so showing it is no map: the draw that puts it on the
# screen follows the show.
CAPTURE_STAGES = ["hotkey", "listed", "pixels", "block", "grabbed", "stored", "told", "frame_event", "fetch_start",
                  "frame_served", "reply_in", "reply_ready", "fetched", "decoded", "set_up",
                  "page_draw_end", "page_drawn", "ready", "shown", "draw_start", "drawn",
                  "on_server"]
MOVE_STAGES = ["x_read", "x_dispatch", "handed", "page_move", "page_mag_end", "invalidated",
               "draw_start", "drawn", "on_server"]
TRACE_LINE = re.compile(r"^(\d+) (ui|web) (\d+) ([a-z_]+)( .*)?$")


def stages_in_order(lines, names, start=0):
    """The lines of `names`, each the first after the one before from `start` on, with the index
    after the last; (lines found, None) when one is missing."""
    found = []
    i = start
    for name in names:
        while i < len(lines) and lines[i][3] != name:
            i += 1
        if i == len(lines):
            return found, None
        found.append(lines[i])
        i += 1
    return found, i


def scenario_stage_trace(zorvi, _holder):
    """With ZORVI_TRACE naming a file, the program writes a line for each stage of a capture and
    of a pointer move on its overlay, from the UI process and the web process, on one monotonic
    clock: every stage is there, in the order each causes the next, at times that never go back.
    One monitor: the stages of two overlays would interleave."""
    path = os.path.join(TMP, "stages.trace")
    os.environ["ZORVI_TRACE"] = path
    z = start_zorvi(zorvi)
    shown = re.compile(r"^\[zorvi\] 叠层可见 ")
    try:
        xdotool("mousemove", 600, 300)
        # The first capture may come before the page has loaded, which then finds the frame at
        # once; the second meets the page waiting for it, as every later capture does.
        for n in (1, 2):
            if n == 2:
                xdotool("key", "Escape")
                check(z.wait_line(CANCELLED), "the first capture is cancelled")
                time.sleep(1.5)
            xdotool("key", "super+shift+a")
            check(z.wait_line(shown, n), "traced capture %d shows" % n)
        time.sleep(1.0)
        xdotool("mousemove", 640, 360)
        time.sleep(1.0)
        xdotool("key", "Escape")
        check(z.wait_line(CANCELLED, 2), "the traced capture is cancelled")
    finally:
        z.finish()
        del os.environ["ZORVI_TRACE"]
    with open(path, encoding="utf-8") as f:
        raw = f.read().splitlines()
    lines = [TRACE_LINE.match(line) for line in raw]
    check(all(lines), "every line is well formed: %r" % [l for l, m in zip(raw, lines) if not m][:3])
    lines = [m.groups() for m in lines if m]
    check({l[1] for l in lines} == {"ui", "web"}, "both processes write to it")
    last_key = max((i for i, l in enumerate(lines) if l[3] == "hotkey"), default=0)
    capture, after = stages_in_order(lines, CAPTURE_STAGES, last_key)
    check(after is not None, "the capture's stages in order: found %r" % [l[3] for l in capture])
    motions = [i for i, l in enumerate(lines) if l[3] == "x_read" and l[4] == " motion"]
    check(motions, "a pointer motion read")
    # The latest motion whose stages all follow: on a busy machine a motion may still be read
    # as the capture ends, which no page draws for.
    move, end = [], None
    for start in reversed(motions):
        move, end = stages_in_order(lines, MOVE_STAGES, start)
        if end is not None:
            break
    check(end is not None, "the move's stages in order: found %r" % [l[3] for l in move])
    for name, found in (("capture", capture), ("move", move)):
        times = [int(l[0]) for l in found]
        check(times == sorted(times), "the %s's stages never go back in time: %r" % (name, times))


SCENARIOS = {
    "stage-trace": scenario_stage_trace,
    "cross-monitor": scenario_cross_monitor,
    "two-monitors": scenario_two_monitors,
    "hotkey-taken-menu": scenario_hotkey_taken_menu,
    "clipboard-pixels": scenario_clipboard_pixels,
    "save-dialog": scenario_save_dialog,
    "right-click": scenario_right_click,
}

if __name__ == "__main__":
    run_scenario(SCENARIOS)
