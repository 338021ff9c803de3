"""The login item as a program writes it, end to end, inside tests/gui_env.sh:

    login_item_e2e.py launch-at-login ZORVI

The settings page's "Launch at login" switch, clicked on and off: the autostart entry appears in
$XDG_CONFIG_HOME/autostart, is a valid desktop entry and starts the very program that wrote it
(the package test runs this with the program of the unpacked package), and goes again. The
helpers and the rule for error lines are app_e2e.py's.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import app_e2e as app  # noqa: E402
from app_e2e import check  # noqa: E402
from e2e_support import near, screen, wait_until  # noqa: E402

from gi.repository import GLib  # noqa: E402

ENTRY = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "autostart", "app.zorvi.desktop")
# The switch's colour while off (ui/settings/style.css). It sits at the right end of its row,
# 24 + 14 px in from the window's right edge; 8 px further in, its knob, at the left while off,
# does not cover it.
SWITCH_OFF = (0xC9, 0xCC, 0xD1)


def find_switch(window):
    """A point of the general page's first switch, the launch-at-login one, while it is off, in
    the window, or None: the first run of its colour down its column."""
    x, y, w, h = app.geometry(window)
    column = w - 24 - 14 - 8
    shot = screen()
    run = []
    for dy in range(h):
        if near(shot.at(x + column, y + dy), SWITCH_OFF, 4):
            run.append(dy)
        elif len(run) >= 12:
            break
        else:
            run = []
    return (column, (run[0] + run[-1]) // 2) if len(run) >= 12 else None


def launch_at_login():
    return (app.stored_config() or {}).get("general", {}).get("launch_at_login")


def scenario_launch_at_login(binary):
    z, w = app.start(binary)
    try:
        if not check(wait_until(lambda: w.items, 30), "the status item registered"):
            return
        window = app.open_settings(z, w, "Zorvi Settings")
        if window is None or not app.show_tab(window, "general"):
            return
        switch = wait_until(lambda: find_switch(window), 10)
        if not check(switch is not None, "the launch-at-login switch shows"):
            return

        app.keys_until(lambda: app.click_in(window, switch), lambda: os.path.isfile(ENTRY),
                       "the switch writes the autostart entry")
        check(wait_until(lambda: launch_at_login() is True), "config.json: %r" % (
            app.stored_config(),))
        if os.path.isfile(ENTRY):
            validated = subprocess.run(["desktop-file-validate", ENTRY], capture_output=True,
                                       text=True)
            check(validated.returncode == 0 and validated.stdout == "",
                  "desktop-file-validate: %s" % validated.stdout)
            keys = GLib.KeyFile()
            keys.load_from_file(ENTRY, GLib.KeyFileFlags.NONE)
            _, argv = GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))
            check(argv == [os.path.realpath(binary)],
                  "the entry starts %s, not the program that wrote it" % argv)

        app.keys_until(lambda: app.click_in(window, switch), lambda: not os.path.exists(ENTRY),
                       "the switch removes the autostart entry")
        check(wait_until(lambda: launch_at_login() is False), "config.json: %r" % (
            app.stored_config(),))
    finally:
        z.stop()
        app.check_log(z)


if __name__ == "__main__":
    app.main({"launch-at-login": scenario_launch_at_login})
