"""GUI scenarios of the status item and the global hot keys, run inside tests/gui_env.sh.

    tray_hotkey_test.py SCENARIO PROBE KEY_HOLDER

The test owns org.kde.StatusNotifierWatcher on the session bus, so the probe's status item
registers with it; the item's menu is then read and clicked through com.canonical.dbusmenu.
"""
import os
import signal
import time

import gi
from e2e_support import Proc, Watcher, check, run_scenario, wait_until, xdotool
from gi.repository import GLib


# Said once when neither a status-item host nor a legacy tray can show the item.
HIDDEN_ITEM = "[zorvi] 状态栏图标暂时无处显示"


def hidden_item_lines(probe):
    return [l for l in probe.lines()[1] if l.startswith(HIDDEN_ITEM)]


def events(probe):
    return [l for l in probe.lines()[0] if l.startswith("[probe] hot key")]


def svg_size(path):
    """(width, height) of an SVG icon as GdkPixbuf reads it, or None."""
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    except GLib.Error:
        return None
    with open(path, encoding="utf-8") as f:
        if not f.read().lstrip().startswith("<svg"):
            return None
    return pixbuf.get_width(), pixbuf.get_height()


def scenario_tray_menu(probe_bin, _holder):
    watcher = Watcher()
    check(wait_until(lambda: watcher.owned), "watcher name owned")
    probe = Proc([probe_bin, "--retitle", "截图  Ctrl+Alt+K"])
    try:
        check(wait_until(lambda: watcher.items), "status item registered with the watcher")
        check(hidden_item_lines(probe) == [], "a host is there: nothing says the item is hidden")
        if not watcher.items:
            return
        item = watcher.items[0]
        props = watcher.properties(item)
        icon = os.path.join(props.get("IconThemePath", ""), props.get("IconName", "") + ".svg")
        check(props.get("IconName", "").endswith("-symbolic"), "icon named as symbolic: %r" % props.get("IconName"))
        check(os.path.isfile(icon) and svg_size(icon) == (44, 44),
              "icon file is a 44 x 44 SVG drawing, which GTK recolours: %s" % icon)
        # No text beside the icon. (Title is the program's name, which panels show only in lists.)
        check(props.get("XAyatanaLabel", "") == "", "no label: %r" % props.get("XAyatanaLabel"))
        check(props.get("ToolTip") is None or not props["ToolTip"][2], "no tooltip: %r" % (props.get("ToolTip"),))
        check(props.get("Status") == "Active", "status Active: %r" % props.get("Status"))

        entries = watcher.entries(item, props["Menu"])
        labels = [label for _, label in entries]
        check(labels == ["Capture  Super+Shift+A", "-", "Settings…", "-", "Quit Zorvi"],
              "menu entries: %r" % labels)

        # A text set through the stored handle, from another thread, reaches the shown menu.
        probe.p.send_signal(signal.SIGUSR1)
        check(wait_until(lambda: watcher.entries(item, props["Menu"])[0][1] == "截图  Ctrl+Alt+K"),
              "capture entry retitled: %r" % watcher.entries(item, props["Menu"])[0][1])

        # The capture entry hands its start to the main loop from a thread of its own.
        capture_id = entries[0][0]
        clicked = time.monotonic()
        watcher.click(item, capture_id, props["Menu"])
        check(wait_until(lambda: "[probe] posted task ran" in probe.lines()[0]),
              "capture start posted to the main loop")
        check(time.monotonic() - clicked >= 0.18, "capture start waits 180 ms")

        quit_id = [cid for cid, label in entries if label == "Quit Zorvi"][0]
        try:
            watcher.click(item, quit_id, props["Menu"])
        except GLib.Error as e:
            # The program may end before its reply to the click leaves.
            check("NoReply" in e.message, "click delivered: %s" % e.message)
        check(wait_until(lambda: probe.p.poll() is not None), "quit ends the program")
        check(probe.p.returncode == 0, "exit status 0 after quit: %r" % probe.p.returncode)
    finally:
        probe.stop()
        print("\n".join(sum(probe.lines(), [])))


def started(probe):
    return wait_until(lambda: "[probe] ready" in probe.lines()[0])


def scenario_hotkey_press(probe_bin, _holder):
    probe = Proc([probe_bin])
    try:
        check(started(probe), "probe ready")
        check("[zorvi] 热键 Cmd+Shift+A 已注册" in probe.lines()[1], "registered line")
        # No watcher on this bus and no tray on this display: the item cannot be seen.
        check(len(hidden_item_lines(probe)) == 1, "one line says the status item cannot be shown")
        # Another chord first: only the registered one may fire.
        xdotool("key", "ctrl+shift+a")
        xdotool("key", "super+shift+a")
        check(wait_until(lambda: len(events(probe)) >= 2), "press and release delivered")
        check(events(probe) == ["[probe] hot key pressed", "[probe] hot key released"],
              "exactly one press and one release: %r" % events(probe))
        # The grab covers the lock keys' variants.
        xdotool("key", "Num_Lock")
        xdotool("key", "super+shift+a")
        check(wait_until(lambda: len(events(probe)) >= 4), "pressed with NumLock on")
        xdotool("key", "Caps_Lock")
        xdotool("key", "super+shift+a")
        check(wait_until(lambda: len(events(probe)) >= 6), "pressed with NumLock and CapsLock on")
        xdotool("key", "Num_Lock")
        xdotool("key", "super+shift+a")
        check(wait_until(lambda: len(events(probe)) >= 8), "pressed with CapsLock on")
        check(events(probe)[4:8] == ["[probe] hot key pressed", "[probe] hot key released"] * 2,
              "lock variants: %r" % events(probe))
    finally:
        probe.stop()
        print("\n".join(sum(probe.lines(), [])))


def scenario_hotkey_taken(probe_bin, holder_bin):
    holder = Proc([holder_bin])
    probe = None
    try:
        check(wait_until(lambda: "holding" in holder.lines()[0]), "other client holds the key")
        probe = Proc([probe_bin])
        check(started(probe), "start-up goes on after the failure")
        want = ("[zorvi] 热键 Cmd+Shift+A 注册失败：Super+Shift+A is already taken by another "
                "application。可能被其他应用占用，请在设置里改")
        check(want in probe.lines()[1], "failure line: %r" % probe.lines()[1])
        xdotool("key", "super+shift+a")
        time.sleep(0.5)
        check(events(probe) == [], "no event for a key held elsewhere: %r" % events(probe))
    finally:
        if probe:
            probe.stop()
            print("\n".join(sum(probe.lines(), [])))
        holder.p.stdin.close()
        holder.stop()


def scenario_hotkey_swap(probe_bin, _holder):
    probe = Proc([probe_bin, "--swap", "Ctrl+Alt+K"])
    try:
        check(started(probe), "probe ready")
        out = probe.lines()[0]
        check("[probe] unregister Cmd+Shift+A: ok" in out, "old hot key unregistered")
        check("[probe] register Ctrl+Alt+K: ok" in out, "new hot key registered")
        xdotool("key", "super+shift+a")
        xdotool("key", "ctrl+alt+k")
        check(wait_until(lambda: len(events(probe)) >= 2), "new hot key fires")
        check(events(probe) == ["[probe] hot key pressed", "[probe] hot key released"],
              "only the new hot key fires: %r" % events(probe))
    finally:
        probe.stop()
        print("\n".join(sum(probe.lines(), [])))


SCENARIOS = {
    "tray-menu": scenario_tray_menu,
    "hotkey-press": scenario_hotkey_press,
    "hotkey-taken": scenario_hotkey_taken,
    "hotkey-swap": scenario_hotkey_swap,
}

if __name__ == "__main__":
    run_scenario(SCENARIOS)
