"""The real program in a Wayland session, inside tests/wayland_env.sh (headless sway).

    wayland_e2e.py SCENARIO ZORVI WL_POINTER

One scenario a process. Each shows the capture pattern on every output, starts build/zorvi as a
Wayland client, starts captures the way a user of such a desktop does (a second start with
ZORVI_CAPTURE=1, by hand or from a compositor key binding), drives the overlays with the
compositor's virtual pointer and keyboard (WL_POINTER, wtype) and reads the result back with
grim, wl-paste, the files and sway's window tree. Any log line that looks like an error and that
the scenario does not expect fails it. A failed pixel check leaves the picture it saw in
ZORVI_TEST_KEEP (a folder the session's user may write), else in the scratch folder.
"""
import os
import re
import subprocess
import time

import app_e2e
from capture_e2e import first_difference, pattern_pixel, visible_line  # noqa: F401
from e2e_support import (Watcher, WlPointer, Zorvi, check, clipboard_png, grim_png, outputs,
                         png_pixels, run_scenario, sway_windows, swaymsg, wait_until, wtype)

HERE = os.path.dirname(os.path.abspath(__file__))
TMP = os.environ.get("ZORVI_TEST_TMP", "")
STARTED = "[zorvi] 已启动。托盘菜单可退出。配置："
SCREENCOPY = "[zorvi] Wayland 会话：用 wlroots screencopy 截屏"
PORTAL = "[zorvi] Wayland 会话：用截图门户（org.freedesktop.portal.Screenshot）截屏"
CANCELLED = "[zorvi] 已取消"
# The desktop has no GlobalShortcuts portal: the start-up line says how to bind the capture.
NO_HOT_KEY = re.compile(r"^\[zorvi\] 热键 Cmd\+Shift\+A 注册失败：this desktop lets no program "
                        r"register a global shortcut .*ZORVI_CAPTURE=1 zorvi")
# No status-item host runs in the headless session.
NO_TRAY = re.compile(r"^\[zorvi\] 状态栏图标暂时无处显示")
# The selection of every scenario, relative to the output it is made on.
REGION = (300, 200, 400, 300)


class Pattern:
    """The capture pattern in a window of the test's own that sway tiles over a whole output."""

    def __init__(self, index):
        x, y, w, h = outputs()[index]
        self.x, self.y, self.w, self.h = x, y, w, h
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "pattern_window.py"),
                                      "--tiled", str(w), str(h)], stdout=subprocess.PIPE,
                                     text=True)
        self.ready = self.proc.stdout.readline().strip() == "shown"
        # Wherever sway opened it, it goes to its output, alone there. The move is asked again
        # until sway has it there: the window may not be in sway's tree yet when GTK maps it,
        # and sway refuses a move to the output the window is on already.
        def placed():
            if [w["rect"] for w in sway_windows() if w["pid"] == self.proc.pid] == [(x, y, w, h)]:
                return True
            subprocess.run(["swaymsg", "[pid=%d]" % self.proc.pid, "move", "container", "to",
                            "output", "HEADLESS-%d" % (index + 1)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
            return False

        self.ready = self.ready and wait_until(placed, 10)

    def expected(self, sx, sy, w, h):
        """RGB bytes of the pattern's part at layout point (sx, sy), w x h."""
        out = bytearray()
        for y in range(sy - self.y, sy - self.y + h):
            for x in range(sx - self.x, sx - self.x + w):
                out += bytes(pattern_pixel(x, y))
        return bytes(out)

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Desktop:
    """The pattern on every output, seen through grim before the program starts."""

    def __init__(self):
        self.patterns = []
        for i in range(len(outputs())):
            self.patterns.append(Pattern(i))
        check(all(p.ready for p in self.patterns), "pattern windows shown, one on each output: %r"
              % sway_windows())
        for i, _ in enumerate(self.patterns):
            region = self.region(i)
            check(wait_until(lambda: self.screen(*region) == self.expected(i), 15),
                  "output %d shows the pattern" % i)

    def region(self, i):
        """The selection's rectangle on output i, in layout points."""
        x, y = outputs()[i][:2]
        return x + REGION[0], y + REGION[1], REGION[2], REGION[3]

    def expected(self, i):
        return self.patterns[i].expected(*self.region(i))

    @staticmethod
    def screen(x, y, w, h):
        got = png_pixels(grim_png(x, y, w, h))
        return got[2] if got else None

    def check_image(self, png, i, what):
        """The PNG is output i's selected region, pixel for pixel as grim read it."""
        got = png_pixels(png) if png else None
        if not check(got is not None, what + ": a PNG"):
            return
        w, h = REGION[2:]
        want = self.expected(i)
        check(got[:2] == (w, h), what + ": size %r, want %r" % (got[:2], (w, h)))
        if not check(got[2] == want, what + ": equals the screen read with grim; " +
                     first_difference(got[2], want, w)):
            with open(os.path.join(os.environ.get("ZORVI_TEST_KEEP", TMP), "got.png"), "wb") as f:
                f.write(png)

    def hide(self):
        """Takes the pattern windows away: what still shows them is a frozen frame."""
        for p in self.patterns:
            p.stop()

    def shows_pattern(self, i):
        return self.screen(*self.region(i)) == self.expected(i)

    def stop(self):
        for p in self.patterns:
            p.stop()


class Session:
    """The program started in the session, the desktop under it and the pointer over both."""

    def __init__(self, zorvi, pointer_bin, env=None, allowed=()):
        self.zorvi = zorvi
        self.desktop = Desktop()
        self.pointer = WlPointer(pointer_bin)
        check(self.pointer.ready, "virtual pointer ready")
        self.env = dict(os.environ, **(env or {}))
        self.z = Zorvi(zorvi, self.env, [NO_HOT_KEY, NO_TRAY] + list(allowed))
        check(self.z.wait_line(re.compile("^" + re.escape(STARTED)), seconds=60) is not None,
              "start-up line")

    def ask_capture(self, count):
        """A second start with ZORVI_CAPTURE=1, as a desktop shortcut runs it: it exits 0 once
        the running instance has the request, and the count-th capture shows both overlays."""
        r = subprocess.run([self.zorvi], env=dict(self.env, ZORVI_CAPTURE="1"),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        check(r.returncode == 0, "the asking start exits 0 (%d): %r" % (r.returncode, r.stderr))
        check(re.search(r"\[zorvi\] 已请正在运行的 Zorvi 截图（.+\.sock）", r.stderr) is not None,
              "the asking start says so: %r" % r.stderr)
        return self.wait_shown(count)

    def wait_shown(self, count):
        """Waits for the count-th visible line of each display, then takes the pattern windows
        away: each output must still show its pattern, frozen by its overlay (a surface of
        sway's overlay layer, which sway's window tree does not list)."""
        line = re.compile(r"^\[zorvi\] 叠层可见 \(display (\d+)\)")
        ok = wait_until(lambda: self.z.count(line) >= count * len(outputs()), 45)
        check(ok, "both overlays report visible (%d)" % count)
        time.sleep(0.3)
        self.desktop.hide()
        time.sleep(0.3)
        for i in range(len(outputs())):
            if not check(wait_until(lambda: self.desktop.shows_pattern(i), 5),
                         "output %d shows its frozen frame" % i):
                with open(os.path.join(os.environ.get("ZORVI_TEST_KEEP", TMP), "frozen.png"),
                          "wb") as f:
                    f.write(grim_png(*outputs()[i]))
        check(not [w for w in sway_windows() if w["name"] == "Zorvi"],
              "the overlays are no windows of sway's tree, fullscreen or floating")
        return ok

    def wait_hidden(self):
        return check(wait_until(lambda: not any(self.desktop.shows_pattern(i)
                                                for i in range(len(outputs()))), 10),
                     "overlays hidden")

    def select(self, i):
        """Drags the selection over output i's region; the overlay under the pointer has the
        keys then (sway's focus follows the pointer)."""
        x, y, w, h = self.desktop.region(i)
        self.pointer.move(x - 20, y - 20)
        time.sleep(0.2)
        self.pointer.drag(x, y, x + w, y + h)
        time.sleep(0.2)

    def press_until(self, pattern, *keys, n=1):
        """Types keys until the n-th line matching `pattern` shows: each wtype run uploads its
        own keymap, and the compositor may drop the first key after it."""
        for _ in range(4):
            wtype(*keys)
            line = self.z.wait_line(pattern, n, 6)
            if line is not None:
                return line
        return None

    def finish(self):
        self.pointer.stop()
        self.z.finish()
        self.desktop.stop()


def copied_line(w, h):
    return re.compile(r"^\[zorvi\] 已复制 %d×%d，用时 \d+ms$" % (w, h))


# ---- Scenarios ----

def scenario_capture_copy(zorvi, pointer, env=None, startup_line=SCREENCOPY):
    """Two outputs: a capture started by a second start, the selection on the second output
    (placed right of the first), copied with Return; the clipboard holds the pixels grim read."""
    s = Session(zorvi, pointer, env)
    try:
        check(s.z.has(startup_line), "the capture path: %r" % s.z.lines()[:3])
        check(s.z.has("[zorvi] 已预建 2 个叠层窗口"), "two overlays built at start-up")
        if not s.ask_capture(1):
            return
        check(s.z.wait_line(re.compile(r"^\[zorvi\] 截屏完成 2 个显示器，用时 \d+ms$")) is not None,
              "both outputs grabbed")
        s.select(1)
        check(s.press_until(copied_line(*REGION[2:]), "-k", "Return") is not None,
              "copied line: %r" % s.z.lines()[-3:])
        s.wait_hidden()
        wait_until(lambda: clipboard_png() != b"", 5)
        s.desktop.check_image(clipboard_png(), 1, "clipboard image (wl-paste)")
    finally:
        s.finish()


def scenario_portal(zorvi, pointer):
    """The same through the Screenshot portal, asked for where screencopy exists."""
    scenario_capture_copy(zorvi, pointer, {"ZORVI_WAYLAND_CAPTURE": "portal"}, PORTAL)


def scenario_binding(zorvi, pointer):
    """A key bound in the compositor runs the asking start: the capture comes up, Escape
    cancels it, and the bound command exits 0."""
    s = Session(zorvi, pointer)
    try:
        codes = os.path.join(TMP, "binding-codes")
        # What a user writes in the compositor's configuration, in a script: sway's command
        # line would split a quoted ";" itself.
        bound = os.path.join(TMP, "bound.sh")
        with open(bound, "w") as f:
            f.write("#!/bin/sh\nZORVI_CAPTURE=1 %s 2>>%s/binding.log\necho $? >>%s\n" %
                    (zorvi, TMP, codes))
        os.chmod(bound, 0o755)
        swaymsg("bindsym", "Mod4+Shift+a", "exec", bound)
        shown = False
        for _ in range(4):
            wtype("-M", "logo", "-M", "shift", "a", "-m", "shift", "-m", "logo")
            if wait_until(lambda: os.path.exists(codes), 8):
                shown = s.wait_shown(1)
                break
        check(shown, "the bound key brings the capture up")
        with open(codes) as f:
            check(f.read().split()[:1] == ["0"], "the bound command exits 0")
        s.pointer.move(*s.desktop.region(0)[:2])
        check(s.press_until(CANCELLED, "-k", "Escape") is not None, "Escape cancels")
        s.wait_hidden()
    finally:
        s.finish()


def scenario_pin_annotated(zorvi, pointer):
    """A rectangle drawn on the selection, then pinned: the pin is a window of the selection's
    size that shows the annotated image, and Escape over it closes it."""
    s = Session(zorvi, pointer)
    try:
        if not s.ask_capture(1):
            return
        s.select(0)
        sel = s.desktop.region(0)
        bx, by = app_e2e.toolbar_button(0, sel)
        s.pointer.click(bx, by)
        time.sleep(0.3)
        x, y, w, h = sel
        s.pointer.drag(x + 40, y + 40, x + 200, y + 150)
        time.sleep(0.3)
        bx, by = app_e2e.toolbar_button(app_e2e.PIN_BUTTON, sel)
        s.pointer.click(bx, by)
        check(s.z.wait_line(re.compile(r"^\[zorvi\] 已固定到屏幕 %d×%d，用时 \d+ms$" % (w, h)))
              is not None, "pinned line: %r" % s.z.lines()[-3:])
        pins = []
        check(wait_until(lambda: pins.extend(
            p for p in sway_windows() if p["name"] == "Zorvi 贴图") or pins, 15),
            "a pin window is shown")
        if not pins:
            return
        pin = pins[0]
        check(pin["rect"][2:] == (w, h), "the pin has the selection's size: %r" % (pin["rect"],))
        check(pin["floating"], "sway floats the pin above the tiled windows")
        px, py = pin["rect"][:2]

        def annotated():
            got = Desktop.screen(px, py, w, h)
            want = s.desktop.expected(0)

            def at(rgb, x, y):
                i = (y * w + x) * 3
                return rgb[i:i + 3]

            # The rectangle changed some pixels; inside the pin's 1 px outline with its rounded
            # corners, the corners are the frame's own.
            inner = [(3, 3), (w - 4, 3), (3, h - 4), (w - 4, h - 4)]
            return (got is not None and got != want and
                    all(at(got, x, y) == at(want, x, y) for x, y in inner))

        if not check(wait_until(annotated, 10), "the pin shows the annotated selection at %r" %
                     (pin["rect"],)):
            with open(os.path.join(os.environ.get("ZORVI_TEST_KEEP", TMP), "pin.png"), "wb") as f:
                f.write(grim_png(px, py, w, h))
        s.pointer.move(px + w // 2, py + h // 2)
        time.sleep(0.3)
        gone = False
        for _ in range(4):
            wtype("-k", "Escape")
            if wait_until(lambda: not [p for p in sway_windows() if p["name"] == "Zorvi 贴图"], 5):
                gone = True
                break
        check(gone, "Escape closes the pin")
        check(s.z.p.poll() is None, "the program keeps running after the pin closed")
    finally:
        s.finish()


def scenario_save(zorvi, pointer):
    """Control+S opens GTK's save panel on Wayland; Return saves the selection into the save
    folder."""
    shots = os.path.join(TMP, "shots")
    os.makedirs(shots)
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "app.zorvi.desktop")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "config.json"), "w") as f:
        f.write('{"capture": {"save_dir": "%s"}}\n' % shots)
    s = Session(zorvi, pointer)
    try:
        if not s.ask_capture(1):
            return
        s.select(0)
        panels = []

        def panel():
            panels[:] = [w for w in sway_windows() if w["pid"] == s.z.p.pid]
            return panels

        for _ in range(4):
            wtype("-M", "ctrl", "s", "-m", "ctrl")
            if wait_until(panel, 8):
                break
        check(panels, "the save panel opens: %r" % sway_windows())
        if not panels:
            return
        # The panel offers the save folder and the default name; its Save button (GTK's header
        # bar, Adwaita: 50 px left of the right edge) accepts them. Return in the name field
        # does too for a hardware keyboard, but not for wtype's: GTK matches the key's binding
        # through the keymap it had before wtype brought its own.
        x, y, w, _ = panels[0]["rect"]
        saved = re.compile(r"^\[zorvi\] 已保存到 (.+)，用时 \d+ms$")
        line = None
        for _ in range(3):
            s.pointer.click(x + w - 50, y + 22)
            line = s.z.wait_line(saved, 1, 8)
            if line is not None:
                break
        if not check(line is not None, "saved line: %r %r" % (s.z.lines()[-3:], sway_windows())):
            return
        path = re.search(r"已保存到 (.+)，用时", line).group(1)
        check(os.path.dirname(path) == shots, "saved into the save folder: %s" % path)
        with open(path, "rb") as f:
            s.desktop.check_image(f.read(), 0, "saved file")
    finally:
        s.finish()


def scenario_xwayland_refusal(zorvi, pointer):
    """Forced onto XWayland, the program says at start-up and at each capture that it cannot
    see the screen there, shows that in a window of its own and captures nothing."""
    env = {"GDK_BACKEND": "x11", "DISPLAY": os.environ["ZORVI_TEST_X_DISPLAY"]}
    startup = ("[zorvi] Zorvi 作为 X11 程序运行在 Wayland 会话的 XWayland 上：这里截不到屏幕，"
               "截屏会被拒绝。请去掉 GDK_BACKEND=x11 重新启动 Zorvi。")
    refused = ("[zorvi] 不截屏：Zorvi 作为 X11 程序运行在 Wayland 会话的 XWayland 上，只能截到黑屏。"
               "请去掉 GDK_BACKEND=x11 重新启动 Zorvi，让它作为 Wayland 程序运行。")
    # The X11 hot key needs keys that XWayland hands only to its own clients' windows.
    allowed = [re.compile(r"^\[zorvi\] 热键 Cmd\+Shift\+A ")]
    s = Session(zorvi, pointer, env, allowed)
    try:
        check(s.z.has(startup), "start-up says so: %r" % s.z.lines()[:4])
        r = subprocess.run([zorvi], env=dict(s.env, ZORVI_CAPTURE="1"), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=60)
        check(r.returncode == 0, "the asking start exits 0: %r" % r.stderr)
        check(s.z.wait_line(refused) is not None, "the capture is refused: %r" % s.z.lines()[-3:])
        notices = []
        check(wait_until(lambda: notices.extend(
            w for w in sway_windows() if w["shell"] == "xwayland" and w["name"] == "Zorvi") or
            notices, 15), "a notice says why: %r" % sway_windows())
        time.sleep(0.5)
        check(s.z.count(re.compile(r"^\[zorvi\] 截屏完成|^\[zorvi\] 叠层可见")) == 0,
              "nothing was grabbed, no overlay came up")
    finally:
        s.finish()


def scenario_over_fullscreen(zorvi, pointer):
    """A capture over another program's fullscreen window covers it and leaves it fullscreen:
    sway keeps one fullscreen window a workspace, so a fullscreen overlay would have ended it."""
    s = Session(zorvi, pointer)
    try:
        pid = s.desktop.patterns[0].proc.pid
        swaymsg("[pid=%d]" % pid, "fullscreen", "enable")

        def fullscreen():
            return [w["fullscreen"] for w in sway_windows() if w["pid"] == pid] == [True]

        check(wait_until(fullscreen, 10), "the pattern window is fullscreen")
        r = subprocess.run([zorvi], env=dict(s.env, ZORVI_CAPTURE="1"), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=60)
        check(r.returncode == 0, "the asking start exits 0: %r" % r.stderr)
        line = re.compile(r"^\[zorvi\] 叠层可见 \(display (\d+)\)")
        check(wait_until(lambda: s.z.count(line) >= len(outputs()), 45), "overlays visible")
        time.sleep(0.5)
        check(fullscreen(), "still fullscreen under the overlay: %r" % sway_windows())
        s.pointer.move(*s.desktop.region(0)[:2])
        check(s.press_until(CANCELLED, "-k", "Escape") is not None, "Escape cancels")
        time.sleep(0.5)
        check(fullscreen(), "still fullscreen after the capture: %r" % sway_windows())
    finally:
        s.finish()


def scenario_tray(zorvi, pointer):
    """Where a StatusNotifier host runs, the status item registers over the bus as under X11, and
    its menu's capture entry starts a capture that Escape cancels."""
    watcher = Watcher()
    check(wait_until(lambda: watcher.owned), "watcher name owned")
    s = Session(zorvi, pointer)
    try:
        check(not s.z.count(NO_TRAY), "the status item has a place")
        if not check(wait_until(lambda: watcher.items, 15), "the status item registers"):
            return
        item = watcher.items[0]
        labels = watcher.labels(item)
        check(labels == ["Capture  Super+Shift+A", "-", "Settings…", "-", "Quit Zorvi"],
              "the menu's entries: %r" % labels)
        watcher.click_label(item, "Capture  Super+Shift+A")
        if s.wait_shown(1):
            s.pointer.move(*s.desktop.region(0)[:2])
            check(s.press_until(CANCELLED, "-k", "Escape") is not None, "Escape cancels")
            s.wait_hidden()
    finally:
        s.finish()


SCENARIOS = {
    "capture-copy": scenario_capture_copy,
    "portal": scenario_portal,
    "binding": scenario_binding,
    "pin-annotated": scenario_pin_annotated,
    "save": scenario_save,
    "xwayland-refusal": scenario_xwayland_refusal,
    "tray": scenario_tray,
    "over-fullscreen": scenario_over_fullscreen,
}

if __name__ == "__main__":
    run_scenario(SCENARIOS)
