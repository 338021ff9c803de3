"""End-to-end scenarios of the program on a user's desktop, one per process, run inside
tests/gui_env.sh:

    desktop_e2e.py SCENARIO ZORVI

A second start while one runs, runtime folders that cannot be used or that others can write to,
the ends of the process (termination signals, a lost X server) and what they leave behind, the
hot key across keyboard layouts, the pin's zoom arithmetic seen from outside, the memory of pins
the window manager closes and the pins' web process handing back the memory of the pins closed
in it. The helpers and the rule for error lines are app_e2e.py's.
"""
import glob
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as app  # noqa: E402
from app_e2e import check  # noqa: E402
from e2e_support import (descendants, drag, focused_window, user_window, wait_until,  # noqa: E402
                         windows_named, xdotool)

TMP = app.TMP


def private_folder(name):
    path = os.path.join(TMP, name)
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def tray_folders(parent, pid=None):
    pattern = "zorvi-tray-%s-*" % (pid if pid is not None else "*")
    return sorted(glob.glob(os.path.join(parent, pattern)))


def dead_pid():
    """The id of a process that has ended and been reaped."""
    p = subprocess.Popen(["true"])
    p.wait()
    return p.pid


def ended(z, seconds=15):
    """The exit status once the program has ended, or None."""
    try:
        return z.p.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


def scenario_second_instance(binary):
    """A second start while one runs, as from the application menu: it sets nothing up itself,
    asks the running one to show its settings window and ends with status 0. Started again while
    the user works in another window, the same settings window gets the keys back."""
    runtime = private_folder("run")
    env = {"XDG_RUNTIME_DIR": runtime}
    app.write_config({"general": {"language": "zh"}})
    config_path = os.path.join(app.CONFIG_DIR, "config.json")
    z, w = app.start(binary, env)
    second = third = typing = None
    try:
        check(wait_until(lambda: len(w.items) == 1), "the first start shows its status item")
        before = open(config_path, "rb").read(), os.stat(config_path).st_mtime_ns
        folders = tray_folders(runtime)
        check(windows_named("Zorvi 设置") == [], "no settings window before")

        second = app.Zorvi(binary, env)
        status = ended(second)
        check(status == 0, "the second start ends by itself with status 0: %r" % status)
        lines = second.lines()
        check(any(l.startswith("[zorvi] Zorvi 已在运行，这次启动不做任何改动就退出（") for l in lines),
              "the second start says why it ends: %r" % lines)
        check(any(re.fullmatch(r"\[zorvi\] 已请正在运行的 Zorvi 打开设置窗口（.+\.sock）", l)
                  for l in lines), "the second start asked for the settings window: %r" % lines)
        check(not any("已启动" in l or "热键" in l or "叠层" in l for l in lines),
              "the second start sets nothing up: %r" % lines)
        check(z.wait_line("[zorvi] 收到打开设置窗口的请求") is not None,
              "the running one takes the request")
        found = []
        check(wait_until(lambda: found.extend(windows_named("Zorvi 设置")) or found, 30),
              "the running one shows its settings window")
        window = found[0] if found else None
        check(wait_until(lambda: focused_window() == window),
              "the settings window has the keys: %r" % focused_window())
        check(len(w.items) == 1, "still one status item: %r" % (w.items,))
        check((open(config_path, "rb").read(), os.stat(config_path).st_mtime_ns) == before,
              "the settings file is untouched")
        check(tray_folders(runtime) == folders, "no second icon folder: %r" % tray_folders(runtime))

        # Started once more while the user types elsewhere: that window comes back, no other.
        typing, notes = user_window("Notes", 760, 420)
        xdotool("windowfocus", "--sync", notes)
        check(wait_until(lambda: focused_window() == notes), "the user's window has the keys")
        third = app.Zorvi(binary, env)
        status = ended(third)
        check(status == 0, "the third start ends with status 0: %r" % status)
        check(wait_until(lambda: focused_window() == window),
              "the settings window has the keys again: %r, not %r" %
              (focused_window(), window))
        check(windows_named("Zorvi 设置") == [window],
              "one settings window: %r" % windows_named("Zorvi 设置"))

        # The running one still works.
        app.capture(z, 1)
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "the first one still captures")
    finally:
        for p in (second, third, typing):
            if p is not None:
                p.stop()
        z.stop()
        app.check_log(z)


def scenario_runtime_folder(binary):
    """A runtime folder that does not exist: the icon goes to the cache folder, where the folders
    of processes that are gone are cleared first; SIGTERM then removes ours."""
    cache = os.environ["XDG_CACHE_HOME"]
    stale = os.path.join(cache, "zorvi-tray-%d-AbCdEf" % dead_pid())
    os.makedirs(stale)
    open(os.path.join(stale, "zorvi-tray-symbolic.png"), "wb").close()
    env = {"XDG_RUNTIME_DIR": os.path.join(TMP, "no-such-folder")}
    z, w = app.start(binary, env)
    try:
        check(z.running(), "starts without a runtime folder")
        check(wait_until(lambda: len(w.items) == 1), "the status item is shown")
        props = w.properties(w.items[0]) if w.items else {}
        theme = props.get("IconThemePath", "")
        check(os.path.dirname(theme) == cache and
              os.path.basename(theme).startswith("zorvi-tray-%d-" % z.p.pid),
              "the icon folder is in the cache folder: %r" % theme)
        check(os.path.isfile(os.path.join(theme, props.get("IconName", "") + ".svg")),
              "the icon is there")
        check(not os.path.exists(stale), "the folder of a process that is gone was removed")
        check(not os.path.exists(env["XDG_RUNTIME_DIR"]), "the missing runtime folder stays missing")

        z.p.send_signal(signal.SIGTERM)
        status = ended(z)
        check(status == 0, "SIGTERM quits with status 0: %r" % status)
        check(tray_folders(cache) == [], "nothing left behind: %r" % tray_folders(cache))
    finally:
        z.stop()
        app.check_log(z)


def lock_name():
    """The instance lock's file name for this display, as the program makes it."""
    display = os.environ.get("DISPLAY", "")
    colon = display.rfind(":")
    if colon >= 0 and "." in display[colon:]:
        display = display[:display.index(".", colon)]
    display = display[1:] if display.startswith(":") else display
    return "zorvi-%s.lock" % "".join(c if c.isalnum() and c.isascii() else "_" for c in display)


def scenario_hostile_runtime_folder(binary):
    """A runtime folder everybody can write to, where another user has made and holds the lock
    first: it is passed over, and the program starts as usual with its lock and icon in the cache
    folder."""
    runtime = os.path.join(TMP, "shared-run")
    os.makedirs(runtime)
    # The other user must reach the shared folder.
    os.chmod(TMP, 0o711)
    os.chmod(runtime, 0o1777)
    lock = os.path.join(runtime, lock_name())
    holder_code = ("import fcntl, os, sys, time\n"
                   "fd = os.open(sys.argv[1], os.O_CREAT | os.O_RDWR, 0o644)\n"
                   "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                   "print('held', flush=True)\n"
                   "time.sleep(600)\n")
    # As another user where this run can be one.
    other = {"user": 65534, "group": 65534} if os.geteuid() == 0 else {}
    holder = subprocess.Popen([sys.executable, "-c", holder_code, lock], stdout=subprocess.PIPE,
                              text=True, **other)
    z = None
    try:
        check(holder.stdout.readline().strip() == "held", "the other user holds the lock")
        cache = os.environ["XDG_CACHE_HOME"]
        z, w = app.start(binary, {"XDG_RUNTIME_DIR": runtime})
        check(z.running(), "the start goes on")
        check(not any(l.startswith("[zorvi] Zorvi 已在运行") for l in z.lines()),
              "the other user's lock is not taken for a running Zorvi: %r" % z.lines())
        check(wait_until(lambda: len(w.items) == 1), "the status item is shown")
        check(os.path.isfile(os.path.join(cache, lock_name())), "the lock is in the cache folder")
        check(tray_folders(runtime) == [], "no icon folder in the shared folder")
        check(len(tray_folders(cache, z.p.pid)) == 1, "the icon folder is in the cache folder")
        app.capture(z, 1)
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "it captures")
    finally:
        holder.kill()
        holder.wait()
        if z is not None:
            z.stop()
            app.check_log(z)


def scenario_no_runtime_folder(binary):
    """No runtime, cache or private temporary folder can be used: the program starts all the
    same, without a status item, says why, and the hot key captures."""
    blocked = private_folder("blocked")
    cache_file = os.path.join(blocked, "cache-is-a-file")
    open(cache_file, "w").close()
    temp = private_folder("temp")
    # Where the private folder would be made, a file is in the way.
    open(os.path.join(temp, "zorvi-%d" % os.getuid()), "w").close()
    env = {"XDG_RUNTIME_DIR": os.path.join(TMP, "no-such-folder"), "XDG_CACHE_HOME": cache_file,
           "TMPDIR": temp}
    z, w = app.start(binary, env)
    try:
        check(z.running(), "starts without any runtime folder")
        line = z.wait_line(re.compile(
            r"^\[zorvi\] 状态栏图标无处存放，不显示状态栏图标；截图热键照常可用，"
            r"结束进程（SIGTERM）即退出（cannot create a folder for the status icon"))
        check(line is not None, "one line says why there is no status item: %r" % z.lines())
        said = z.matching(re.compile("状态栏图标"))
        check(len(said) == 1, "said once: %r" % said)
        time.sleep(0.5)
        check(w.items == [], "no status item: %r" % (w.items,))
        app.capture(z, 1)
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消") is not None, "the hot key captures")
        z.p.send_signal(signal.SIGTERM)
        status = ended(z)
        check(status == 0, "SIGTERM quits with status 0: %r" % status)
    finally:
        z.stop()
        app.check_log(z)


def scenario_quit_signals(binary):
    """SIGTERM and SIGINT take the quit entry's clean path, and a lost X server still removes
    the icon folder."""
    runtime = private_folder("run")
    env = {"XDG_RUNTIME_DIR": runtime}
    for sig in (signal.SIGTERM, signal.SIGINT):
        # One watcher serves both starts.
        z, _ = app.start(binary, env, watcher=sig == signal.SIGTERM)
        try:
            check(wait_until(lambda: len(tray_folders(runtime, z.p.pid)) == 1),
                  "%s: the icon folder is made" % sig.name)
            z.p.send_signal(sig)
            status = ended(z)
            check(status == 0, "%s quits with status 0: %r" % (sig.name, status))
            check(tray_folders(runtime) == [], "%s leaves nothing behind: %r"
                  % (sig.name, tray_folders(runtime)))
        finally:
            z.stop()
            app.check_log(z)

    # An X server of its own, which this scenario then ends under the program.
    num = 900 + os.getpid() % 90
    while os.path.exists("/tmp/.X%d-lock" % num):
        num += 1
    xvfb = subprocess.Popen(["Xvfb", ":%d" % num, "-screen", "0", "800x600x24", "-nolisten",
                             "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        display = ":%d" % num
        check(wait_until(lambda: subprocess.run(["xdpyinfo", "-display", display],
                                                capture_output=True).returncode == 0, 10),
              "a second X server runs")
        z = app.Zorvi(binary, dict(env, DISPLAY=display))
        check(z.wait_line(re.compile(r"^\[zorvi\] 已启动。")) is not None,
              "started on the second server")
        check(len(tray_folders(runtime, z.p.pid)) == 1, "its icon folder is made")
        xvfb.terminate()
        xvfb.wait(10)
        status = ended(z)
        check(status is not None, "the program ends with its X server")
        check(tray_folders(runtime) == [], "a lost X server leaves nothing behind: %r"
              % tray_folders(runtime))
        z.stop()
    finally:
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()


def setxkbmap(*args):
    subprocess.run(["setxkbmap", *args], check=True, timeout=30)
    # The program grabs again once the burst of keyboard notifications is over.
    time.sleep(0.5)


def lock_group(group):
    """Switches the keyboard to its layout number `group` (from 0), as a layout switcher does."""
    import ctypes
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    x11.XkbLockGroup(display, 0x100, group)  # XkbUseCoreKbd
    x11.XCloseDisplay(display)
    time.sleep(0.5)


def no_capture_for(z, count, seconds):
    return z.wait_line(re.compile(r"^\[zorvi\] 叠层可见 \(display \d+\)"), count, seconds) is None


def scenario_hotkey_layouts(binary):
    """The default Cmd+Shift+A names the key labelled A, as desktop shortcut settings name keys:
    on every layout the hot key is the key that types a, also after the layout or the modifier
    map changes under the program. xdotool presses the key that types each letter now."""
    setxkbmap("fr")
    z, _ = app.start(binary)
    try:
        shots = 0
        # On AZERTY the key in the US A place types q. Had it started a capture, the next press
        # would find that capture open and be ignored, and the count of overlays at the end
        # would be off: both are checked there.
        xdotool("key", "super+shift+q")
        check(no_capture_for(z, shots + 1, 1.0), "fr: the key that types q is not the hot key")
        shots += 1
        app.capture(z, shots, "super+shift+a")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消", shots) is not None, "fr: cancelled")

        setxkbmap("us")
        shots += 1
        app.capture(z, shots, "super+shift+a")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消", shots) is not None, "us: cancelled")
        xdotool("key", "super+shift+q")
        check(no_capture_for(z, shots + 1, 1.0), "us: the key that types q is not the hot key")

        # Two layouts, the user switching between them: the grab follows the one in use.
        setxkbmap("us,fr")
        lock_group(1)
        shots += 1
        app.capture(z, shots, "super+shift+a")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消", shots) is not None, "fr,us: cancelled")
        setxkbmap("us")

        # Super moves to another modifier bit: the grab follows it.
        subprocess.run(["xmodmap", "-e", "clear mod4", "-e", "add mod3 = Super_L Super_R"],
                       check=True, timeout=30)
        time.sleep(0.5)
        shots += 1
        app.capture(z, shots, "super+shift+a")
        xdotool("key", "Escape")
        check(z.wait_line("[zorvi] 已取消", shots) is not None, "Super on mod3: cancelled")
        time.sleep(1.0)
        check(z.count(re.compile(r"^\[zorvi\] 叠层可见")) == shots
              and not z.matching(re.compile("已有截图进行中")),
              "each press of the hot key made one capture, the other key none: %r" % z.lines())
    finally:
        z.stop()
        app.check_log(z)


def scenario_pin_zoom(binary):
    """A 180 x 65 pin zoomed six steps out and six back, and down to the 40-pixel floor and back
    with Ctrl+0, ends exactly where and as large as it began."""
    sel = (300, 200, 180, 65)
    z, _ = app.start(binary)
    try:
        app.capture(z, 1)
        drag(sel[0], sel[1], sel[0] + sel[2], sel[1] + sel[3])
        # The toolbar sits under the selection, centred on it.
        left = sel[0] + sel[2] / 2 - app.TOOLBAR_W / 2
        bx = int(left + 4 + 14 + 2 + 2 + app.PIN_BUTTON * 34 + 16)
        by = int(sel[1] + sel[3] + 8 + 20)
        xdotool("mousemove", bx, by)
        time.sleep(0.2)
        xdotool("click", 1)
        if app.finished(z, 1, r"已固定到屏幕 180×65") is None:
            return
        pins = []
        check(wait_until(lambda: pins.extend(windows_named("Zorvi 贴图")) or pins),
              "a pin window is shown")
        if not pins:
            return
        pin = pins[0]
        check(wait_until(lambda: app.geometry(pin) == sel), "pin at the selection: %r"
              % (app.geometry(pin),))
        xdotool("mousemove", sel[0] + 90, sel[1] + 32)

        def step(button):
            """One wheel step; the page takes the wheel once it has its image, so a step that
            changes nothing is repeated."""
            before = app.geometry(pin)
            for _ in range(5):
                xdotool("click", button)
                if wait_until(lambda: app.geometry(pin) != before, 2):
                    return True
            return False

        for _ in range(6):
            check(step(5), "zoomed out")
        for _ in range(6):
            check(step(4), "zoomed in")
        check(wait_until(lambda: app.geometry(pin) == sel, 3),
              "six out and six back: %r" % (app.geometry(pin),))

        while app.geometry(pin)[2] > 40:
            if not check(step(5), "zoomed out towards the floor"):
                break
        check(app.geometry(pin)[2] == 40, "at the floor: %r" % (app.geometry(pin),))
        xdotool("key", "ctrl+0")
        check(wait_until(lambda: app.geometry(pin) == sel, 3),
              "Ctrl+0 gives the image's size at its place: %r" % (app.geometry(pin),))
        xdotool("key", "Escape")
        check(wait_until(lambda: not windows_named("Zorvi 贴图")), "Escape closes the pin")
    finally:
        z.stop()
        app.check_log(z)


def proc_kib(pid, name, key):
    """A size in KiB that /proc/PID/NAME gives on its line that starts with KEY, or 0."""
    with open("/proc/%d/%s" % (pid, name)) as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
    return 0


def resident_kib(pid):
    """The resident memory of one process in KiB (its own, not that of the processes it started:
    the pinned images live in the program itself)."""
    return proc_kib(pid, "status", "VmRSS:")


def anonymous_kib(pid):
    """The anonymous memory of one process in KiB: its own, which other programs that map the
    same libraries do not move."""
    return proc_kib(pid, "smaps_rollup", "Anonymous:")


def show_noise(sel):
    """A desktop window of noise over the selection sel (x, y, w, h), so that a pin's PNG cannot
    be compressed below its pixels; answers the process, or None when it did not show."""
    path = os.path.join(TMP, "noise.ppm")
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (sel[2], sel[3]) + os.urandom(sel[2] * sel[3] * 3))
    env = dict(os.environ)
    env.pop("GDK_SCALE", None)
    noise = subprocess.Popen(["/usr/bin/python3", os.path.join(app.HERE, "pattern_window.py"),
                              "--desktop", path] + [str(v) for v in sel], stdout=subprocess.PIPE,
                             text=True, env=env)
    return noise if check(noise.stdout.readline().strip() == "shown",
                          "the noise window is shown") else noise


def stop_with_noise(z, noise):
    """Ends the program (when it started) with its log checked, and the noise window."""
    if z is not None:
        z.stop()
        app.check_log(z)
    noise.kill()
    noise.wait()


def pin_selection(z, n, sel):
    """Capture n, the selection sel and the pin button; answers whether the pin was made."""
    left = sel[0] + sel[2] / 2 - app.TOOLBAR_W / 2
    button = (int(left + 4 + 14 + 2 + 2 + app.PIN_BUTTON * 34 + 16), sel[1] + sel[3] + 8 + 20)
    app.capture(z, n)
    drag(sel[0], sel[1], sel[0] + sel[2], sel[1] + sel[3])
    xdotool("mousemove", *button)
    time.sleep(0.2)
    xdotool("click", 1)
    return app.finished(z, n, r"已固定到屏幕 %d×%d" % (sel[2], sel[3])) is not None


def scenario_pin_wm_close(binary):
    """Pins that the window manager closes (Alt+F4, its close request) give their images back:
    twelve pins of a 2.4 MB PNG each, closed that way one after the other, leave the program
    about as large as after the first two, where twelve kept images would add 24 MB."""
    if os.environ.get("ZORVI_TEST_WM", "none") == "none":
        sys.exit("this scenario needs a window manager (tests/gui_env.sh --wm)")
    sel = (100, 60, 1000, 600)
    noise = show_noise(sel)
    z = None
    try:
        z, _ = app.start(binary)
        sizes = []
        for n in range(1, 13):
            if not pin_selection(z, n, sel):
                return
            pins = []
            if not check(wait_until(lambda: pins.extend(windows_named("Zorvi 贴图")) or pins),
                         "pin %d is shown" % n):
                return
            # The window manager's close of the window that has the keys.
            xdotool("windowactivate", "--sync", pins[0])
            for _ in range(5):
                xdotool("key", "alt+F4")
                if wait_until(lambda: not windows_named("Zorvi 贴图"), 3):
                    break
            if not check(not windows_named("Zorvi 贴图"), "Alt+F4 closes pin %d" % n):
                return
            time.sleep(0.3)
            sizes.append(resident_kib(z.p.pid))
        print("resident KiB after each close: %r" % sizes, flush=True)
        growth = sizes[-1] - sizes[1]
        check(growth < 10 * 1024,
              "the program grew by %d KiB over ten closed pins: %r" % (growth, sizes))
        check(z.running(), "still running")
    finally:
        stop_with_noise(z, noise)


def web_processes(pid):
    found = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip().startswith("WebKitWebProces"):
                    found.append(child)
        except OSError:
            pass
    return set(found)


# Pins beside the one that stays in the memory scenario: what a closed pin's page leaves in its
# process is mostly the page's own (script heap, document), so it is their number that counts.
MEMORY_PINS = 30


def scenario_pin_memory(binary):
    """The pins' web process hands back what the pins closed in it held: beside one pin that
    stays, thirty pins opened together and then closed by their pages (a double click) leave
    that process within 8 MB of its size before them, where the closed pages' heaps and the
    allocator's free memory kept 10 MB (50 pins: 22-34 MB)."""
    sel = (100, 60, 600, 200)
    noise = show_noise(sel)
    z = None
    try:
        z, _ = app.start(binary)
        overlay = web_processes(z.p.pid)

        def shown():
            return len(windows_named("Zorvi 贴图"))

        if not (pin_selection(z, 1, sel) and check(wait_until(lambda: shown() == 1, 10),
                                                   "pin 1 is shown")):
            return
        pins_process = web_processes(z.p.pid) - overlay
        if not check(len(pins_process) == 1, "the pins have a web process of their own"):
            return
        pins_process = pins_process.pop()
        time.sleep(3.0)
        before = anonymous_kib(pins_process)
        for n in range(2, MEMORY_PINS + 2):
            if not (pin_selection(z, n, sel) and check(wait_until(lambda: shown() == n, 10),
                                                       "pin %d is shown" % n)):
                return
        held = anonymous_kib(pins_process)
        for n in range(MEMORY_PINS + 1, 1, -1):
            # The newest pin is on top; a double click on it closes it.
            xdotool("mousemove", sel[0] + sel[2] // 2, sel[1] + sel[3] // 2)
            xdotool("click", "--repeat", 2, "--delay", 80, 1)
            if not check(wait_until(lambda: shown() == n - 1, 10), "pin %d closes" % n):
                return
        time.sleep(3.0)
        after = anonymous_kib(pins_process)
        print("pins' process anonymous KiB: before %d, with %d more %d, after %d"
              % (before, MEMORY_PINS, held, after), flush=True)
        check(after - before < 8 * 1024, "the pins' process kept %d KiB of the %d closed pins"
              % (after - before, MEMORY_PINS))
        check(shown() == 1, "the first pin is still shown")
    finally:
        stop_with_noise(z, noise)


SCENARIOS = {
    "pin-memory": scenario_pin_memory,
    "pin-wm-close": scenario_pin_wm_close,
    "second-instance": scenario_second_instance,
    "runtime-folder": scenario_runtime_folder,
    "hostile-runtime-folder": scenario_hostile_runtime_folder,
    "no-runtime-folder": scenario_no_runtime_folder,
    "quit-signals": scenario_quit_signals,
    "hotkey-layouts": scenario_hotkey_layouts,
    "pin-zoom": scenario_pin_zoom,
}


if __name__ == "__main__":
    app.main(SCENARIOS)
