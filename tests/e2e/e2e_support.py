"""Pieces shared by the GUI scenarios that run inside tests/gui_env.sh.

The StatusNotifierWatcher of sni_watcher.py, the one wait on a condition with a deadline
(`wait_until`, which answers the condition's value), a child process whose output lines are
collected as they come, the program under test with its log (`Zorvi`), a log file read as it
grows, xdotool and a drag made with it, PNG bytes read back as pixels (`png_pixels`), the screen
and the clipboard read back (xclip under X11, wl-paste in a Wayland session), a Wayland
session's windows, keys, pointer and screen (sway, wtype, the virtual pointer of wl_pointer.cpp,
grim), the failure list, and the one rule for what counts as an error line in Zorvi's log. As a script, it checks a log file by
that rule:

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
HERE = os.path.dirname(os.path.abspath(__file__))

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


def run_scenario(scenarios):
    """Runs the scenario named first on the command line with the arguments after it, and
    exits with 1 when any check failed."""
    scenarios[sys.argv[1]](*sys.argv[2:])
    if FAILURES:
        sys.exit(1)
    print("ok")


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
        wait_gone(helpers)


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


def wait_gone(pids, seconds=10.0):
    """Waits until none of the processes is left; answers whether none is."""
    return wait_until(lambda: not any(alive(p) for p in pids), seconds)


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
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30)


def drag(x1, y1, x2, y2):
    """A primary-button drag through X in a few steps, as a hand would make it, with time for the
    page to take each step."""
    xdotool("mousemove", x1, y1)
    time.sleep(0.1)
    xdotool("mousedown", 1)
    for k in (4, 2, 1):
        xdotool("mousemove", x1 + (x2 - x1) // k, y1 + (y2 - y1) // k)
        time.sleep(0.05)
    time.sleep(0.1)
    xdotool("mouseup", 1)
    time.sleep(0.2)


def windows_named(name):
    """The shown windows titled `name` exactly."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                       capture_output=True, text=True, timeout=10)
    return r.stdout.split()


def focused_window():
    """The window that has the keys, in the form `windows_named` gives."""
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                          timeout=10).stdout.strip()


def user_window(title, x, y):
    """A window of the user's own at (x, y) that reports each key it receives
    (typing_window.py); answers its process and its window, once shown."""
    typing = Proc(["/usr/bin/python3", os.path.join(HERE, "typing_window.py"), title, str(x),
                   str(y)])
    check(wait_until(lambda: "shown" in typing.lines()[0], 20), "the user's window is shown")
    found = wait_until(lambda: windows_named(title), 10)
    check(found, "the user's window is found")
    return typing, found[0] if found else None


class LateCompositor:
    """A desktop's compositing window manager that a scenario starts and ends itself, as a
    session may start one beside the programs it starts at login (tests/gui_env.sh starts its
    window managers before the test instead). Each start has a session bus of its own."""

    COMMANDS = {"mutter": ["mutter", "--x11", "--replace"]}

    def __init__(self, name):
        self.argv = ["dbus-run-session", "--"] + self.COMMANDS[name]
        self.log = os.path.join(os.environ["ZORVI_TEST_TMP"], name + ".log")
        self.p = None

    @staticmethod
    def composited():
        """Whether a compositing manager owns the screen's compositing selection."""
        import gi
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        return Gdk.Screen.get_default().is_composited()

    def start(self):
        """Starts it and answers once it composites the screen (checked)."""
        env = dict(os.environ)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        with open(self.log, "a") as log:
            self.p = subprocess.Popen(self.argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        return check(wait_until(self.composited, 30), "the compositing manager composites")

    def stop(self):
        if self.p is None:
            return
        if self.p.poll() is None:
            os.killpg(self.p.pid, 15)
        self.p.wait()
        self.p = None
        check(wait_until(lambda: not self.composited(), 10), "the screen is no longer composited")


def matching(lines, pattern):
    """The lines that are `pattern` (a text) or in which it is found (a compiled pattern)."""
    return [l for l in lines if (l == pattern if isinstance(pattern, str) else pattern.search(l))]


def wait_line(lines, pattern, n=1, seconds=30.0, running=None):
    """Waits until `n` lines of lines() match `pattern` (see `matching`), or until running()
    says the program has ended; answers the n-th such line, or None."""
    def found():
        got = matching(lines(), pattern)
        return len(got) >= n or (running is not None and not running())

    wait_until(found, seconds)
    got = matching(lines(), pattern)
    return got[n - 1] if len(got) >= n else None


class Zorvi:
    """The program under test, started with `env` over the test's own environment. What it writes
    (its log, on standard error) is collected line by line; `allowed` are the error lines (see
    `error_lines`) its scenario expects. Patterns are matched as `matching` does."""

    def __init__(self, binary, env=None, allowed=()):
        self.p = subprocess.Popen([binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True,
                                  env=dict(os.environ, **(env or {})))
        self.allowed = list(allowed)
        self.log = []
        self.lock = threading.Lock()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.p.stdout:
            with self.lock:
                self.log.append(line.rstrip("\n"))

    def lines(self):
        with self.lock:
            return list(self.log)

    def matching(self, pattern):
        return matching(self.lines(), pattern)

    def count(self, pattern):
        return len(self.matching(pattern))

    def has(self, line):
        return line in self.lines()

    # Generous: a loaded machine can take seconds from the hot key to a shown overlay.
    def wait_line(self, pattern, n=1, seconds=45.0):
        """The n-th log line matching the pattern, or None after the time or once the program
        has ended."""
        return wait_line(self.lines, pattern, n, seconds, self.running)

    def running(self):
        return self.p.poll() is None

    def stop(self):
        """Ends the program (SIGTERM, then SIGKILL after 10 s) and waits until the helper
        processes it started (WebKit's) have gone too."""
        helpers = descendants(self.p.pid)
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(10)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        wait_gone(helpers)

    def finish(self):
        """Ends a program that must still be running and checks its log."""
        check(self.running(), "the program is still running (exit %r)" % self.p.poll())
        self.stop()
        check_log(self)


def check_log(z, allowed=()):
    """Fails on every line of the program's log that reports a failure neither it nor the
    scenario expects, and shows the whole log when anything failed."""
    for line in error_lines(z.lines(), z.allowed + list(allowed)):
        check(False, "unexpected error line: %s" % line)
    if FAILURES:
        print("--- zorvi's log\n" + "\n".join(z.lines()), flush=True)


class LogFile:
    """A log the program writes to a file, read again at each question."""

    def __init__(self, path):
        self.path = path

    def text(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def lines(self):
        return self.text().splitlines()

    def count(self, text):
        """How often `text` stands in the log."""
        return self.text().count(text)

    def has(self, text):
        return text in self.text()

    def wait_text(self, text, n=1, seconds=20.0):
        """Waits until `text` stands in the log `n` times; answers whether it does."""
        return wait_until(lambda: self.count(text) >= n, seconds)


class Image:
    """A PNG file's pixels: at(x, y) gives (r, g, b)."""

    def __init__(self, path):
        import gi

        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf

        self.pb = GdkPixbuf.Pixbuf.new_from_file(path)
        self.w = self.pb.get_width()
        self.h = self.pb.get_height()
        self.data = self.pb.get_pixels()
        self.stride = self.pb.get_rowstride()
        self.n = self.pb.get_n_channels()

    def at(self, x, y):
        i = y * self.stride + x * self.n
        return tuple(self.data[i:i + 3])


def png_pixels(data, channels=3):
    """(width, height, pixel bytes row by row) of PNG bytes, `channels` bytes a pixel: 3 for RGB
    (any alpha dropped), 4 for RGBA (opaque where the PNG has no alpha); None when the bytes are
    no PNG."""
    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib

    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    try:
        loader = GdkPixbuf.PixbufLoader.new_with_type("png")
        loader.write(data)
        loader.close()
    except GLib.Error:
        return None
    pb = loader.get_pixbuf()
    w, h, n, stride = pb.get_width(), pb.get_height(), pb.get_n_channels(), pb.get_rowstride()
    raw = pb.get_pixels()
    rows = b"".join(raw[y * stride:y * stride + w * n] for y in range(h))
    if n == channels:
        return w, h, rows
    out = bytearray(w * h * channels)
    for c in range(3):
        out[c::channels] = rows[c::n]
    if channels == 4:
        out[3::4] = b"\xff" * (w * h)
    return w, h, bytes(out)


def screen():
    """The whole screen as it shows now."""
    path = os.path.join(os.environ["ZORVI_TEST_TMP"], "screen.png")
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return Image(path)


def near(a, b, tol=3):
    """Two colours alike within `tol` in each channel."""
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def on_wayland():
    """Whether the scenario runs in a Wayland session (tests/wayland_env.sh)."""
    return bool(os.environ.get("WAYLAND_DISPLAY"))


def clipboard_png():
    """The clipboard's PNG bytes, or b"" when it holds none: xclip under X11, wl-paste in a
    Wayland session."""
    argv = (["wl-paste", "--no-newline", "--type", "image/png"] if on_wayland() else
            ["xclip", "-selection", "clipboard", "-t", "image/png", "-o"])
    try:
        return subprocess.run(argv, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10).stdout
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
        return b""


def clipboard_text():
    """The clipboard's text, or "" when it holds none."""
    argv = (["wl-paste", "--no-newline", "--type", "text/plain"] if on_wayland() else
            ["xclip", "-selection", "clipboard", "-o"])
    try:
        return subprocess.run(argv, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10).stdout.decode(
                                  "utf-8", "replace")
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
        return ""


# ---- A Wayland session (tests/wayland_env.sh): sway, its outputs, keys and pointer ----

def swaymsg(*args):
    """Answers sway's JSON reply to one IPC message."""
    import json

    out = subprocess.run(["swaymsg", "-r", *[str(a) for a in args]], check=True,
                         stdout=subprocess.PIPE, timeout=30).stdout
    return json.loads(out)


def sway_windows():
    """Every window sway manages, as dicts: name, app_id, rect (x, y, w, h), focused, floating,
    fullscreen, pid, shell ("xdg_shell" or "xwayland")."""
    found = []

    def walk(node, floating):
        if node.get("pid"):
            r = node["rect"]
            found.append({"name": node.get("name"), "app_id": node.get("app_id"),
                          "rect": (r["x"], r["y"], r["width"], r["height"]),
                          "focused": node.get("focused", False), "floating": floating,
                          "fullscreen": node.get("fullscreen_mode", 0) != 0,
                          "pid": node["pid"], "shell": node.get("shell")})
        for child in node.get("nodes", []):
            walk(child, floating)
        for child in node.get("floating_nodes", []):
            walk(child, True)

    walk(swaymsg("-t", "get_tree"), False)
    return found


def outputs():
    """The session's outputs (tests/wayland_env.sh --outputs) as (x, y, w, h), in order."""
    found = []
    for spec in os.environ["ZORVI_TEST_OUTPUTS"].split(","):
        size, x, y = spec.split("+")
        w, h = size.split("x")
        found.append((int(x), int(y), int(w), int(h)))
    return found


def wtype(*args):
    """Keys through a virtual keyboard of the compositor: wtype's own arguments ("-k",
    "Return"; "-M", "ctrl", "s", "-m", "ctrl"; or text). Each run brings a keymap of its own,
    and a key that follows it at once is often lost (sway 1.7): the keys wait 200 ms for it."""
    subprocess.run(["wtype", "-s", "200", *[str(a) for a in args]], check=True, timeout=30)


def grim_png(x, y, w, h):
    """The layout's rectangle as the compositor shows it now, as PNG bytes."""
    return subprocess.run(["grim", "-g", "%d,%d %dx%d" % (x, y, w, h), "-t", "png", "-"],
                          check=True, stdout=subprocess.PIPE, timeout=30).stdout


class WlPointer:
    """The compositor's virtual pointer (tests/e2e/wl_pointer.cpp) over the layout's box."""

    def __init__(self, binary):
        box = outputs()
        width = max(x + w for x, _, w, _ in box)
        height = max(y + h for _, y, _, h in box)
        self.p = subprocess.Popen([binary, str(width), str(height)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.ready = self.p.stdout.readline().strip() == "ready"

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip() == "ok"

    def move(self, x, y):
        return self.send("move %d %d" % (x, y))

    def down(self):
        return self.send("down")

    def up(self):
        return self.send("up")

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)
        self.down()
        time.sleep(0.05)
        self.up()

    def drag(self, x1, y1, x2, y2):
        """A primary-button drag in a few steps, as a hand would make it."""
        self.move(x1, y1)
        time.sleep(0.1)
        self.down()
        for k in range(1, 5):
            self.move(x1 + (x2 - x1) * k // 4, y1 + (y2 - y1) * k // 4)
            time.sleep(0.05)
        time.sleep(0.1)
        self.up()

    def stop(self):
        if self.p.poll() is None:
            self.p.stdin.close()
            try:
                self.p.wait(5)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()


if __name__ == "__main__":
    found = error_lines(log_file_lines(sys.argv[1]))
    for line in found:
        print("unexpected error line: %r" % line, flush=True)
    sys.exit(1 if found else 0)
