"""End-to-end scenarios of the whole program, one per process, run inside tests/gui_env.sh:

    app_e2e.py SCENARIO ZORVI

The screen shows a known pattern in a desktop window of the test's own, so every pixel of a
capture can be checked.
Places on the overlay's toolbar and in the settings window are worked out from the pages' own
layout rules for this display and its fonts.
Zorvi's standard error is collected; a line that reports a failure the scenario did not ask for
fails the scenario. The status item registers with the watcher of sni_watcher.py.
"""
import ctypes
import ctypes.util
import json
import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib  # noqa: E402
from e2e_support import (FAILURES, LateCompositor, Proc, Watcher, Zorvi, check,  # noqa: E402
                         check_log, clipboard_png, descendants, drag, focused_window,
                         png_pixels, user_window, wait_until, windows_named, xdotool)

TMP = os.environ.get("ZORVI_TEST_TMP", "")
CONFIG_DIR = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "app.zorvi.desktop")
SCREEN_W, SCREEN_H = 1280, 720
# The selection every capture makes, in screen pixels: x, y, width, height.
SEL = (100, 80, 400, 300)
# Toolbar geometry of the overlay page: 4 px padding, a 14 px grip with 2 px margin, 2 px gaps,
# 32 px buttons, a 1 px separator with 4 px margins, 40 px high, 8 px under the selection.
TOOLBAR_W = 4 + 14 + 2 + 16 * 2 + 15 * 32 + 9 + 4

def pattern_pixel(x, y):
    """The colour of screen pixel (x, y): red and green are x and y modulo 256, blue tells
    which 256-pixel tile the pixel is in."""
    return (x & 255, y & 255, 0x20 + 0x30 * (x >> 8) + 0x08 * (y >> 8))


def show_pattern():
    """Shows the pattern over the whole screen in a desktop window of the test's own, below
    every window of the program: a compositing manager would paint over the root window's own
    background. Answers the window's process once the screen shows the pattern."""
    path = os.path.join(TMP, "pattern.ppm")
    rows = bytearray()
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            rows += bytes(pattern_pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (SCREEN_W, SCREEN_H) + bytes(rows))
    # The test's window draws in device pixels whatever scale the program runs at.
    env = dict(os.environ)
    env.pop("GDK_SCALE", None)
    proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "pattern_window.py"),
                             "--desktop", path, "0", "0", str(SCREEN_W), str(SCREEN_H)],
                            stdout=subprocess.PIPE, text=True, env=env)
    check(proc.stdout.readline().strip() == "shown", "the pattern window is shown")
    corners = [(0, 0), (SCREEN_W - 1, SCREEN_H - 1), (SCREEN_W // 2, SCREEN_H // 3)]
    check(wait_until(lambda: all(screen_pixel(x, y) == pattern_pixel(x, y) for x, y in corners),
                     20), "the screen shows the pattern")
    return proc


def region_mismatch(png, x0, y0, w, h):
    """None when the PNG shows exactly the screen's w x h pixels at (x0, y0), else why not."""
    pixels = png_pixels(png, 4)
    if pixels is None:
        return "not a PNG"
    pw, ph, rgba = pixels
    if (pw, ph) != (w, h):
        return "size %dx%d, expected %dx%d" % (pw, ph, w, h)
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 4
            want = pattern_pixel(x0 + x, y0 + y) + (255,)
            got = tuple(rgba[i:i + 4])
            if got != want:
                return "pixel (%d, %d) is %r, expected %r" % (x, y, got, want)
    return None


def windows_with_role(role):
    """The shown windows of Zorvi whose WM_WINDOW_ROLE is `role`."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^zorvi$"],
                       capture_output=True, text=True, timeout=10)
    found = []
    for window in r.stdout.split():
        prop = subprocess.run(["xprop", "-id", window, "WM_WINDOW_ROLE"], capture_output=True,
                              text=True, timeout=10).stdout
        if prop.strip() == 'WM_WINDOW_ROLE(STRING) = "%s"' % role:
            found.append(window)
    return found


def geometry(window):
    """(x, y, width, height) of a window's own area on the screen. xdotool's geometry of a window
    that a window manager framed is off by the frame's title bar; the server's absolute
    position is not."""
    r = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10)

    def field(name):
        m = re.search(name + r":\s+(-?\d+)", r.stdout)
        return int(m.group(1)) if m else -1

    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def write_config(record):
    os.makedirs(CONFIG_DIR, exist_ok=True)
    with open(os.path.join(CONFIG_DIR, "config.json"), "w", encoding="utf-8") as f:
        json.dump(record, f, ensure_ascii=False, indent=2)
        f.write("\n")


def start(binary, env=None, watcher=True):
    """Starts Zorvi (after a status-item watcher, unless told not to) and waits until it has
    set up; answers (zorvi, watcher)."""
    w = None
    if watcher:
        w = Watcher()
        check(wait_until(lambda: w.owned), "watcher name owned")
    z = Zorvi(binary, env)
    check(z.wait_line(re.compile(r"^\[zorvi\] 已启动。")) is not None, "start-up line")
    check(z.wait_line(re.compile(r"^\[zorvi\] 已预建 \d+ 个叠层窗口")) is not None,
          "overlays built")
    return z, w


def capture(z, count, hotkey="super+shift+a"):
    """Presses the hot key and waits until the count-th capture shows its overlay."""
    xdotool("key", hotkey)
    return check(z.wait_line(re.compile(r"^\[zorvi\] 叠层可见 \(display \d+\)"), count)
                 is not None,
                 "overlay %d shown" % count)


def select_region():
    """Drags out the selection SEL on the shown overlay."""
    x, y, w, h = SEL
    drag(x, y, x + w, y + h)


def toolbar_button(index, sel=SEL):
    """Centre of the toolbar button `index` (0 is the first after the grip) under the selection
    `sel`; the separator after the eleventh button shifts the later ones by its width."""
    x, y, w, h = sel
    left = x + w / 2 - TOOLBAR_W / 2
    top = y + h + 8
    offset = 4 + 14 + 2 + 2 + index * 34 + (11 if index >= 11 else 0)
    return int(left + offset + 16), int(top + 20)


PIN_BUTTON, SAVE_BUTTON = 9, 12


def finished(z, count, text):
    line = z.wait_line(re.compile(r"^\[zorvi\] " + text + r"，用时 \d+ms$"), count)
    check(line is not None, "finish line %r" % text)
    return line


def finish_by_key(z, count, key, text):
    """Presses the key until the count-th finish line shows. The engine queues key presses
    apart from pointer events, so a busy engine may take a key before the release that ended
    the selection; the page then finds no selection and leaves a second press to work."""
    pattern = re.compile(r"^\[zorvi\] " + text + r"，用时 \d+ms$")
    for _ in range(4):
        xdotool("key", key)
        line = z.wait_line(pattern, count, 5)
        if line is not None:
            return line
    return finished(z, count, text)


FILE_NAME = r"Zorvi_\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d(-\d+)?\.png"


def scenario_autosave(binary):
    shots = os.path.join(TMP, "shots", "new")
    write_config({"capture": {"auto_save": True, "save_dir": shots}})
    z, _ = start(binary)
    try:
        capture(z, 1)
        select_region()
        line = finish_by_key(z, 1, "Return", r"已复制 400×300，并保存到 (.+)")
        if line is None:
            return
        path = re.search(r"并保存到 (.+)，用时", line).group(1)
        check(os.path.dirname(path) == shots, "saved into the save folder: %s" % path)
        check(re.fullmatch(FILE_NAME, os.path.basename(path)) is not None,
              "file name %s" % os.path.basename(path))
        check(os.listdir(shots) == [os.path.basename(path)], "one file: %r" % os.listdir(shots))
        with open(path, "rb") as f:
            saved = f.read()
        check(region_mismatch(saved, *SEL) is None,
              "saved pixels: %s" % region_mismatch(saved, *SEL))
        check(wait_until(lambda: clipboard_png() == saved), "the clipboard holds the saved PNG")
    finally:
        z.stop()
        check_log(z)


def scenario_copy(binary):
    """The first overlay after start shows on the screen, and Return copies the selection: the
    clipboard holds the screen's pixels exactly."""
    z, _ = start(binary)
    try:
        capture(z, 1)
        # Under mutter the first overlay after start has been seen mapped, taking the keys, with
        # the desktop still on the screen in its place.
        overlay_drawn("the overlay is drawn on the screen")
        copy_selection(z)
    finally:
        z.stop()
        check_log(z)


def overlay_drawn(what, seconds=10):
    """Checks that the screen shows the overlay's mode bar at the top, not the desktop."""
    x, y = SCREEN_W // 2, 33
    return check(wait_until(lambda: screen_pixel(x, y) not in (pattern_pixel(x, y), None),
                            seconds), what)


def copy_selection(z):
    """Selects SEL on the shown overlay and copies it with Return: the clipboard holds the
    screen's pixels exactly."""
    select_region()
    finish_by_key(z, 1, "Return", r"已复制 400×300")
    check(wait_until(lambda: region_mismatch(clipboard_png(), *SEL) is None),
          "the clipboard holds the selection: %s" % region_mismatch(clipboard_png(), *SEL))


def scenario_copy_compositor_later(binary):
    """The desktop's compositing manager starts after the program, as both may at login: the
    overlays were built, hidden, before it came, and the first capture under it, at once,
    shows its overlay on the screen all the same. mutter left such an overlay off the screen
    (the desktop in its place) in about one start in six, so the rounds start both again,
    until the first that fails; the last one copies."""
    compositor = LateCompositor(os.environ["ZORVI_TEST_LATE_WM"])
    rounds = int(os.environ.get("ZORVI_TEST_ROUNDS", "10"))
    for n in range(1, rounds + 1):
        z, _ = start(binary, watcher=False)
        try:
            if not compositor.start() or not capture(z, 1):
                break
            if not overlay_drawn("round %d: the overlay is drawn on the screen" % n, 5):
                break
            if n < rounds:
                xdotool("key", "Escape")
                check(z.wait_line("[zorvi] 已取消") is not None, "round %d: cancelled" % n)
                continue
            copy_selection(z)
        finally:
            z.stop()
            compositor.stop()
            check_log(z)
        if FAILURES:
            break


def scenario_autosave_same_second(binary):
    """Files already named by the coming seconds stand for captures made just before; every
    new capture must keep them and get a name of its own."""
    shots = os.path.join(TMP, "shots")
    os.makedirs(shots)
    now = time.time()
    earlier = {}
    for k in range(-2, 240):
        name = time.strftime("Zorvi_%Y-%m-%d_%H.%M.%S.png", time.localtime(now + k))
        earlier[name] = b"an earlier capture " + name.encode()
        with open(os.path.join(shots, name), "wb") as f:
            f.write(earlier[name])
    write_config({"capture": {"auto_save": True, "save_dir": shots}})
    z, _ = start(binary)
    try:
        paths = []
        for n in (1, 2):
            capture(z, n)
            select_region()
            line = finish_by_key(z, n, "Return", r"已复制 400×300，并保存到 (.+)")
            if line is None:
                return
            paths.append(re.search(r"并保存到 (.+)，用时", line).group(1))
        stem = [re.fullmatch(r"(Zorvi_.*?)(-\d+)?\.png", os.path.basename(p)) for p in paths]
        check(all(m and m.group(2) in ("-2", "-3") for m in stem), "suffixed names: %r" % paths)
        if stem[0] and stem[1] and stem[0].group(1) == stem[1].group(1):
            check([m.group(2) for m in stem] == ["-2", "-3"], "same second: %r" % paths)
        check(len(set(paths)) == 2, "two files: %r" % paths)
        for p in paths:
            with open(p, "rb") as f:
                data = f.read()
            check(region_mismatch(data, *SEL) is None, "pixels of %s" % p)
        for name, data in earlier.items():
            with open(os.path.join(shots, name), "rb") as f:
                check(f.read() == data, "earlier file %s kept" % name)
        check(len(os.listdir(shots)) == len(earlier) + 2, "no other file")
    finally:
        z.stop()
        check_log(z)


def web_processes(z):
    found = []
    for pid in descendants(z.p.pid):
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def two_pins_share_a_process(z):
    """Two pins at once live in one web process; closing the top one leaves the other working."""
    before = len(web_processes(z))
    for n in (3, 4):
        capture(z, n)
        select_region()
        bx, by = toolbar_button(PIN_BUTTON)
        xdotool("mousemove", bx, by)
        time.sleep(0.2)
        xdotool("click", 1)
        finished(z, n - 1, r"已固定到屏幕 400×300")
    check(wait_until(lambda: len(windows_named("Zorvi 贴图")) == 2), "two pins are shown")
    check(wait_until(lambda: len(web_processes(z)) == before + 1),
          "the two pins share one web process: %d before, %d with them"
          % (before, len(web_processes(z))))
    # The pointer is over both; the top pin takes the keys once its page has its image.
    xdotool("mousemove", SEL[0] + 200, SEL[1] + 150)
    for _ in range(5):
        xdotool("key", "Escape")
        if wait_until(lambda: len(windows_named("Zorvi 贴图")) <= 1, 3):
            break
    check(len(windows_named("Zorvi 贴图")) == 1, "Escape closes the top pin (%d left)" % len(windows_named("Zorvi 贴图")))
    # The pin left takes the keys, as the next window does, without a click.
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], timeout=10)
    xdotool("key", "ctrl+c")
    check(wait_until(lambda: region_mismatch(clipboard_png(), *SEL) is None),
          "the other pin takes the keys and copies its image")
    xdotool("key", "Escape")
    check(wait_until(lambda: not windows_named("Zorvi 贴图")), "Escape closes the other pin")


class UnpaintedWatch:
    """Reads the selection's place on the screen as fast as it can from now until `stop`, and
    counts the reads in which a pixel is black: a window shown before its page has drawn shows
    black there without a compositor, and the pattern has no black pixel (its blue never is 0)."""

    def __init__(self):
        self.reads = 0
        self.black = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        root = Gdk.get_default_root_window()
        x, y, w, h = SEL
        while not self.done.is_set():
            pb = Gdk.pixbuf_get_from_window(root, x, y, w, h)
            n, stride, data = pb.get_n_channels(), pb.get_rowstride(), pb.get_pixels()
            self.reads += 1
            if any(self.black_row(data[r * stride:r * stride + w * n], n) for r in range(h)):
                self.black += 1

    @staticmethod
    def black_row(row, n):
        if n == 3:
            # Any zero triple is a black pixel: with blue never 0, none spans two pixels.
            return b"\0\0\0" in row
        return any(row[i:i + 3] == b"\0\0\0" for i in range(0, len(row), n))

    def stop(self):
        self.done.set()
        self.thread.join()


def scenario_pin(binary):
    z, _ = start(binary)
    try:
        capture(z, 1)
        select_region()
        bx, by = toolbar_button(PIN_BUTTON)
        xdotool("mousemove", bx, by)
        time.sleep(0.2)
        watch = UnpaintedWatch()
        xdotool("click", 1)
        if finished(z, 1, r"已固定到屏幕 400×300") is None:
            watch.stop()
            return
        pins = []
        check(wait_until(lambda: pins.extend(windows_named("Zorvi 贴图")) or pins),
              "a pin window is shown")
        # Its first frames after the map are watched too.
        time.sleep(1.0)
        watch.stop()
        check(watch.reads >= 10 and watch.black == 0,
              "the pin's place never shows black (%d of %d reads did)" % (watch.black, watch.reads))
        if not pins:
            return
        pin = pins[0]
        check(wait_until(lambda: geometry(pin) == SEL), "pin at the selection: %r" % (geometry(pin),))
        # Wheel over the image: each step zooms by 1.1 around the centre. The page takes the
        # wheel once it has its image, so the first turn is repeated until the window changes.
        xdotool("mousemove", SEL[0] + 200, SEL[1] + 150)
        seen = []
        for _ in range(5):
            xdotool("click", 4)
            if wait_until(lambda: seen.append(geometry(pin)) or seen[-1] != SEL, 3):
                break
        check([g for g in seen if g != SEL][:1] == [(80, 65, 440, 330)],
              "zoomed in: %r" % (seen[-1],))
        xdotool("click", 5)
        check(wait_until(lambda: geometry(pin) == SEL), "zoomed out: %r" % (geometry(pin),))
        xdotool("click", 5)
        check(wait_until(lambda: geometry(pin) == (118, 94, 364, 273)),
              "zoomed out below the first size: %r" % (geometry(pin),))
        # The pointer is over the pin, which takes the keys.
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], timeout=10)
        xdotool("key", "ctrl+c")
        check(wait_until(lambda: region_mismatch(clipboard_png(), *SEL) is None),
              "the clipboard holds the pinned image: %s" % region_mismatch(clipboard_png(), *SEL))
        xdotool("key", "Escape")
        check(wait_until(lambda: not windows_named("Zorvi 贴图")), "Escape closes the pin")
        time.sleep(1.0)
        check(z.running(), "the program keeps running after the pin closed")
        # And it still captures.
        capture(z, 2)
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "second capture cancelled")
        check(z.running(), "still running")
        two_pins_share_a_process(z)
    finally:
        z.stop()
        check_log(z)


def pin_selection(z, count, pinned=None):
    """Capture `count`, selection SEL and the pin button, the `pinned`-th pin (the count-th
    unless given): answers the new pin window, or None."""
    before = set(windows_named("Zorvi 贴图"))
    capture(z, count)
    select_region()
    bx, by = toolbar_button(PIN_BUTTON)
    xdotool("mousemove", bx, by)
    time.sleep(0.2)
    xdotool("click", 1)
    if finished(z, pinned or count, r"已固定到屏幕 400×300") is None:
        return None
    new = []
    check(wait_until(lambda: new.extend(set(windows_named("Zorvi 贴图")) - before) or new),
          "pin %d is shown" % count)
    return new[0] if new else None


def scenario_pin_focus(binary):
    """Under a window manager: the newest pin takes the keys, and a quick click on a pin
    neither sticks it to the pointer nor leaves the keys with the window manager."""
    z, _ = start(binary)
    try:
        older = pin_selection(z, 1)
        newer = pin_selection(z, 2)
        if older is None or newer is None:
            return
        # The pointer away from both pins: the keys go where the focus is.
        xdotool("mousemove", SCREEN_W - 20, SCREEN_H - 20)
        time.sleep(0.5)
        check(wait_until(lambda: geometry(newer) == SEL), "new pin at the selection")
        # The page takes its keys once it has its image.
        keys_until(lambda: xdotool("key", "ctrl+minus"), lambda: geometry(newer)[2] < SEL[2],
                   "ctrl+minus zooms the new pin out: %r" % (geometry(newer),))
        check(geometry(older) == SEL, "the older pin keeps its size: %r" % (geometry(older),))
        xdotool("key", "Escape")
        check(wait_until(lambda: windows_named("Zorvi 贴图") == [older]),
              "Escape closes the new pin only: %r" % windows_named("Zorvi 贴图"))

        # Press and release within a few milliseconds, then the pointer goes on.
        xdotool("mousemove", SEL[0] + 50, SEL[1] + 50)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mousedown", "1", "mouseup", "1"], check=True, timeout=30)
        time.sleep(0.5)
        xdotool("mousemove", SEL[0] + 250, SEL[1] + 200)
        time.sleep(1.0)
        check(geometry(older) == SEL, "the clicked pin stays put: %r" % (geometry(older),))
        xdotool("key", "Escape")
        check(wait_until(lambda: not windows_named("Zorvi 贴图")),
              "Escape reaches the clicked pin")
        check(z.running(), "still running")
    finally:
        z.stop()
        check_log(z)


def close_pins_by_escape():
    """Presses Escape until every pin has closed, one at a time: each press goes to the pin that
    has the keys, which its page takes once it has its image."""
    while windows_named("Zorvi 贴图"):
        left = len(windows_named("Zorvi 贴图")) - 1
        if not keys_until(lambda: xdotool("key", "Escape"),
                          lambda: len(windows_named("Zorvi 贴图")) <= left,
                          "Escape closes a pin, %d left" % left, 3):
            return


def clear_active_window():
    """Sets the root's _NET_ACTIVE_WINDOW to no window, as a window manager does for a moment
    while it maps a window."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    none = (ctypes.c_long * 1)(0)
    xa_window, replace = 33, 0
    x.XChangeProperty(display, x.XDefaultRootWindow(display),
                      x.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0), xa_window, 32, replace,
                      none, 1)
    x.XCloseDisplay(display)


def scenario_keys_back(binary):
    """When the last pin closes, the keys go back to the user's window that had them before the
    capture, without a click; with no such window the window manager chooses, and the capture
    hot key works either way: with the keys nowhere, no key at all would reach the program."""
    z, _ = start(binary)
    typing = None
    try:
        shots = 0
        cancels = 0

        def pins_then_hotkey(what, before_closing=lambda: None):
            nonlocal shots, cancels
            for _ in (1, 2):
                shots += 1
                pin_selection(z, shots, shots - cancels)
            # The pointer away from every window: the keys go where the focus is.
            xdotool("mousemove", 20, SCREEN_H - 20)
            time.sleep(0.3)
            before_closing()
            close_pins_by_escape()
            yield
            shots += 1
            check(capture(z, shots), "the hot key captures after the last pin closed, " + what)
            xdotool("key", "Escape")
            cancels += 1
            check(z.wait_line("[zorvi] 已取消", cancels) is not None, "cancelled, " + what)

        for _ in pins_then_hotkey("with no window of the user's"):
            pass

        typing, notes = user_window("Notes", 760, 420)
        typed = []

        def reaches_notes(key):
            typed.append(key)
            return keys_until(lambda: xdotool("key", key),
                              lambda: typing.lines()[0].count("key " + key) >= typed.count(key),
                              "%s reaches the user's window: %r" % (key, typing.lines()[0]))

        # The user works in the window: it has the keys before the hot key.
        xdotool("windowactivate", "--sync", notes)
        reaches_notes("a")
        for _ in pins_then_hotkey("with the user's window"):
            reaches_notes("b")
        # The overlay's keys went back too.
        reaches_notes("c")

        # A window manager may name no active window for a moment while a pin has the keys
        # (xfwm4 does as a pin maps): the user's window is still the one they go back to.
        for _ in pins_then_hotkey("with no active window named", clear_active_window):
            reaches_notes("d")
        check(z.running(), "still running")
    finally:
        if typing is not None:
            typing.stop()
        z.stop()
        check_log(z)


def save_panels():
    return windows_with_role("GtkFileChooserDialog")


def start_saving(binary):
    """Starts Zorvi with a save folder of its own, and makes the first capture and its
    selection; answers (zorvi, the folder)."""
    shots = os.path.join(TMP, "shots")
    os.makedirs(shots)
    write_config({"capture": {"save_dir": shots}})
    z, _ = start(binary)
    capture(z, 1)
    select_region()
    return z, shots


def scenario_save(binary):
    z, shots = start_saving(binary)
    try:
        bx, by = toolbar_button(SAVE_BUTTON)
        xdotool("mousemove", bx, by)
        time.sleep(0.2)
        xdotool("click", 1)
        dialogs = wait_until(save_panels, 20)
        if not check(dialogs, "the save panel opens"):
            return
        x, y, w, h = geometry(dialogs[0])
        xdotool("mousemove", x + w // 2, y + h // 2)
        xdotool("windowfocus", "--sync", dialogs[0])
        time.sleep(0.5)
        # The panel still belongs to the capture: the hot key starts no other one over it.
        xdotool("key", "super+shift+a")
        check(z.wait_line("[zorvi] 文件面板打开中，忽略截图") is not None,
              "the hot key is ignored while the panel is open, and the log says why")
        check(len(z.matching(re.compile(r"^\[zorvi\] 截屏完成"))) == 1, "no second grab")
        xdotool("windowfocus", "--sync", dialogs[0])
        # The panel offers the save folder and the default name: accepting them saves there.
        xdotool("key", "Return")
        line = finished(z, 1, r"已保存到 (.+)")
        if line is None:
            return
        path = re.search(r"已保存到 (.+)，用时", line).group(1)
        check(os.path.dirname(path) == shots, "saved into the save folder: %s" % path)
        check(re.fullmatch(FILE_NAME, os.path.basename(path)) is not None, "name %s" % path)
        with open(path, "rb") as f:
            data = f.read()
        check(region_mismatch(data, *SEL) is None, "saved pixels: %s" % region_mismatch(data, *SEL))
        check(wait_until(lambda: not save_panels()), "the panel is gone")
    finally:
        z.stop()
        check_log(z)


def root_cardinals(name):
    """A CARDINAL list property of the root window; empty when it is not set."""
    out = subprocess.run(["xprop", "-root", name], capture_output=True, text=True,
                         timeout=10).stdout
    return [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []


def work_area():
    """The part of the screen's first monitor that the window manager leaves to windows:
    (x, y, width, height) in device pixels."""
    monitors = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True,
                              timeout=10).stdout
    m = re.search(r"(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", monitors)
    mon = (int(m.group(3)), int(m.group(4)), int(m.group(1)), int(m.group(2)))
    areas = root_cardinals("_GTK_WORKAREAS_D0") or root_cardinals("_NET_WORKAREA")[:4]
    if len(areas) < 4:
        return mon
    x, y = max(mon[0], areas[0]), max(mon[1], areas[1])
    right = min(mon[0] + mon[2], areas[0] + areas[2])
    bottom = min(mon[1] + mon[3], areas[1] + areas[3])
    return (x, y, right - x, bottom - y)


def frame_geometry(window):
    """(x, y, width, height) of a window with the frame its window manager drew around it."""
    x, y, w, h = geometry(window)
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                         text=True, timeout=10).stdout
    extents = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
    left, right, top, bottom = extents if len(extents) == 4 else (0, 0, 0, 0)
    return (x - left, y - top, w + left + right, h + top + bottom)


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def scenario_save_fits(binary):
    """The save panel lies inside the work area of its monitor with its buttons, however large
    GTK's file chooser would make itself, and saves as usual."""
    z, shots = start_saving(binary)
    try:
        dialogs = []
        keys_until(lambda: xdotool("key", "ctrl+s"),
                   lambda: dialogs.extend(save_panels()) or dialogs, "ctrl+s opens the save panel")
        if not dialogs:
            return
        area = work_area()
        # The window manager may place and size the panel in more than one step.
        check(wait_until(lambda: inside(frame_geometry(dialogs[0]), area), 10),
              "the panel %r (its frame) inside the work area %r"
              % (frame_geometry(dialogs[0]), area))
        time.sleep(1.0)
        check(inside(frame_geometry(dialogs[0]), area),
              "the panel stays inside: %r" % (frame_geometry(dialogs[0]),))
        xdotool("windowfocus", "--sync", dialogs[0])
        xdotool("key", "Return")
        line = finished(z, 1, r"已保存到 (.+)")
        if line is not None:
            path = re.search(r"已保存到 (.+)，用时", line).group(1)
            check(os.path.dirname(path) == shots, "saved into the save folder: %s" % path)
        check(wait_until(lambda: not save_panels()), "the panel is gone")
        # The keys were handed on with the panel: the hot key captures again.
        capture(z, 2)
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "second capture cancelled")
    finally:
        z.stop()
        check_log(z)


# Places in the settings window (680 x 500, left column 150 px), relative to its top-left corner:
# the tab buttons down the left column, 32 px apart from 14 px, the heading of the page beside
# them and the recorder's field at the right end of the first row of the hot-key page.
SETTINGS_TAB = {"general": (75, 30), "hotkeys": (75, 62)}
HOTKEY_FIELD = (503, 85)
PAGE_HEADING = (300, 28)


def open_settings(z, w, title):
    """Clicks the menu's settings entry and answers the window titled `title`, or None."""
    item = w.items[0]
    wait_until(lambda: len(safe_labels(w, item)) == 5, 30)
    label = safe_labels(w, item)[2] if len(safe_labels(w, item)) == 5 else "Settings…"
    check(w.click_label(item, label), "the menu has its settings entry")
    found = []
    check(wait_until(lambda: found.extend(windows_named(title)) or found, 30),
          "a window titled %s" % title)
    return found[0] if found else None


def safe_labels(w, item):
    try:
        return w.labels(item)
    except GLib.Error:
        return []


def screen_pixel(x, y):
    """The colour of one screen pixel as (r, g, b), or None."""
    r = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                        "txt:-"], capture_output=True, text=True, timeout=30)
    m = re.search(r"#([0-9A-Fa-f]{6})", r.stdout)
    return tuple(bytes.fromhex(m.group(1))) if m else None


def settings_tab(z, w, name):
    """Opens the settings window from the menu and shows its tab `name`: answers the window, or
    None."""
    window = open_settings(z, w, "Zorvi Settings")
    return window if window is not None and show_tab(window, name) else None


def show_tab(window, name):
    """Clicks a tab button until it shows as the active one (filled with the accent colour):
    a click that comes before the page has started is lost."""
    x, y, _, _ = geometry(window)
    tx, ty = SETTINGS_TAB[name]
    for _ in range(5):
        click_in(window, (tx, ty))
        if wait_until(lambda: screen_pixel(x + 135, y + ty) == (0x33, 0x70, 0xFF), 3):
            return True
    return check(False, "the %s tab shows" % name)


def keys_until(keys, cond, what, seconds=5):
    """Runs `keys` (a function) until cond() holds. The engine queues key presses apart from
    pointer events, so keys sent just after a click may reach the page before the click has
    put the focus where they belong."""
    for _ in range(4):
        keys()
        if wait_until(cond, seconds):
            return True
    return check(False, what)


def click_in(window, point):
    x, y, _, _ = geometry(window)
    xdotool("mousemove", x + point[0], y + point[1])
    time.sleep(0.1)
    xdotool("click", 1)


def stored_config():
    try:
        with open(os.path.join(CONFIG_DIR, "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


ENGLISH_MENU = ["Capture  Super+Shift+A", "-", "Settings…", "-", "Quit Zorvi"]


def menu_shows(w, labels):
    """Waits for the status item and for its menu to show `labels`; answers the item, or None
    when none registered."""
    if not check(wait_until(lambda: w.items, 30), "the status item registered"):
        return None
    item = w.items[0]
    check(wait_until(lambda: safe_labels(w, item) == labels, 30),
          "menu %r, expected %r" % (safe_labels(w, item), labels))
    return item


def scenario_settings_hotkey(binary):
    z, w = start(binary)
    typing = None
    try:
        item = menu_shows(w, ENGLISH_MENU)
        if item is None:
            return
        window = settings_tab(z, w, "hotkeys")
        if window is None:
            return

        def record():
            click_in(window, HOTKEY_FIELD)
            time.sleep(0.3)
            xdotool("key", "ctrl+alt+k")

        keys_until(record, lambda: z.matching("[zorvi] 热键改为 Ctrl+Alt+K"),
                   "hot-key log line")
        check(len(z.matching(re.compile(r"^\[zorvi\] 热键改为"))) == 1, "one hot-key change")
        check(wait_until(lambda: (stored_config() or {}).get("hotkeys") == {"capture": "Ctrl+Alt+K"}),
              "config.json: %r" % (stored_config(),))
        check(wait_until(lambda: safe_labels(w, item)[:1] == ["Capture  Ctrl+Alt+K"]),
              "menu entry: %r" % safe_labels(w, item))
        # The new key starts a capture; the old one no longer does.
        capture(z, 1, "ctrl+alt+k")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "capture cancelled")
        # The old key is nobody's now: it reaches the window that has the keys, as any key
        # does; were it still grabbed, X would hand it to the program instead. The window keeps
        # the keys to the end: with the keys nowhere, no key would reach the program at all.
        typing, notes = user_window("Notes", 760, 420)
        xdotool("windowfocus", "--sync", notes)
        xdotool("key", "super+shift+a")
        check(wait_until(lambda: "key A" in typing.lines()[0], 10),
              "the old key reaches the user's window: %r" % typing.lines()[0])
        check(len(z.matching(re.compile(r"^\[zorvi\] 截屏完成"))) == 1, "the old key starts no capture")
        capture(z, 2, "ctrl+alt+k")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消", 2) is not None, "second capture cancelled")
        check(len(z.matching(re.compile(r"^\[zorvi\] 截屏完成"))) == 2, "two captures in all")
    finally:
        if typing is not None:
            typing.stop()
        z.stop()
        check_log(z)


def scenario_settings_language(binary):
    z, w = start(binary)
    try:
        if not check(wait_until(lambda: w.items, 30), "the status item registered"):
            return
        item = w.items[0]
        window = settings_tab(z, w, "general")
        if window is None:
            return

        def language_key(key):
            # A click on the page's heading puts the Tab key's starting point there; the
            # language list is the next control, and an arrow key picks the next language
            # without opening the list. The page builds its rows anew in the new language, so
            # this is done again for the way back.
            def keys():
                click_in(window, PAGE_HEADING)
                time.sleep(0.3)
                xdotool("key", "Tab")
                xdotool("key", key)
            return keys

        def language():
            return (stored_config() or {}).get("general", {}).get("language")

        keys_until(language_key("Down"), lambda: language() == "zh",
                   "config.json: %r" % (stored_config(),))
        check(wait_until(lambda: safe_labels(w, item) == ["截图  Super+Shift+A", "-", "设置…", "-",
                                                          "退出 Zorvi"]),
              "Chinese menu: %r" % safe_labels(w, item))
        check(wait_until(lambda: windows_named("Zorvi 设置") == [window]),
              "window retitled: %r" % windows_named("Zorvi 设置"))
        keys_until(language_key("Up"), lambda: language() == "en",
                   "config.json back: %r" % (stored_config(),))
        check(wait_until(lambda: safe_labels(w, item) == ["Capture  Super+Shift+A", "-", "Settings…", "-",
                                                          "Quit Zorvi"]),
              "English menu again: %r" % safe_labels(w, item))
        check(wait_until(lambda: windows_named("Zorvi Settings") == [window]),
              "window titled in English again")
    finally:
        z.stop()
        check_log(z)


def scenario_settings_zh_at_start(binary):
    """A settings file in Chinese and ZORVI_OPEN_SETTINGS in the environment: the settings
    window opens at start-up titled "Zorvi 设置", the start-up log reports it visible and names
    the settings file, and the menu speaks Chinese."""
    write_config({"general": {"language": "zh", "launch_at_login": False},
                  "hotkeys": {"capture": "Ctrl+Alt+Z"}})
    z, w = start(binary, {"ZORVI_OPEN_SETTINGS": ""})
    try:
        line = z.wait_line(re.compile(r"^\[zorvi\] 设置窗口："), seconds=20)
        check(line is not None and
              re.fullmatch(r"\[zorvi\] 设置窗口：outer_size=\d+x\d+ visible=true", line),
              "the start-up log reports a visible settings window: %r" % line)
        check(z.has("[zorvi] 已启动。托盘菜单可退出。配置：" + os.path.join(CONFIG_DIR, "config.json")),
              "the start-up line names the settings file")
        check(wait_until(lambda: windows_named("Zorvi 设置"), 30), "a window titled Zorvi 设置")
        menu_shows(w, ["截图  Ctrl+Alt+Z", "-", "设置…", "-", "退出 Zorvi"])
    finally:
        z.stop()
        check_log(z)


def scenario_settings_menu_twice(binary):
    """Without a settings file the menu's settings entry opens one window titled "Zorvi
    Settings"; clicked again while the user works elsewhere, it gives that same window the keys
    instead of building another."""
    z, w = start(binary)
    typing = None
    try:
        item = menu_shows(w, ENGLISH_MENU)
        if item is None:
            return
        window = open_settings(z, w, "Zorvi Settings")
        if window is None:
            return
        typing, notes = user_window("Notes", 760, 420)
        xdotool("windowfocus", "--sync", notes)
        check(wait_until(lambda: focused_window() == notes), "the user's window has the keys")
        check(w.click_label(item, "Settings…"), "the settings entry is clicked again")
        check(wait_until(lambda: focused_window() == window),
              "the settings window has the keys again: %r, not %r" % (focused_window(), window))
        check(windows_named("Zorvi Settings") == [window],
              "one settings window: %r" % windows_named("Zorvi Settings"))
        check(not z.matching(re.compile("设置窗口：")),
              "no start-up settings line without ZORVI_OPEN_SETTINGS")
    finally:
        if typing is not None:
            typing.stop()
        z.stop()
        check_log(z)


SCENARIOS = {
    "autosave": scenario_autosave,
    "autosave-same-second": scenario_autosave_same_second,
    "copy": scenario_copy,
    "copy-compositor-later": scenario_copy_compositor_later,
    "pin": scenario_pin,
    "pin-focus": scenario_pin_focus,
    "keys-back": scenario_keys_back,
    "save-fits": scenario_save_fits,
    "save": scenario_save,
    "settings-hotkey": scenario_settings_hotkey,
    "settings-language": scenario_settings_language,
    "settings-menu-twice": scenario_settings_menu_twice,
    "settings-zh-at-start": scenario_settings_zh_at_start,
}


def main(scenarios=None):
    """Runs the scenario named on the command line, from `scenarios` (default: this file's)."""
    scenario, binary = sys.argv[1], sys.argv[2]
    if not TMP:
        sys.exit("run this through tests/gui_env.sh")
    pattern = show_pattern()
    try:
        (scenarios or SCENARIOS)[scenario](binary)
    finally:
        pattern.kill()
        pattern.wait()
    if FAILURES:
        print("%s: %d failures" % (scenario, len(FAILURES)))
        sys.exit(1)
    print("%s: passed" % scenario)


if __name__ == "__main__":
    main()
