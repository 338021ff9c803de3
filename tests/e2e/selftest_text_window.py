"""Shows seven lines of text where the self-test reads, until it is ended.
selftest_text_window.py READY_FILE X Y WIDTH HEIGHT: READY_FILE is created once the text is drawn."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

ready, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
window = Gtk.Window(type=Gtk.WindowType.POPUP)  # placed exactly, with or without a window manager
window.move(x, y)
window.set_default_size(width, height)
label = Gtk.Label()
label.set_markup(
    '<span font="DejaVu Sans 15" foreground="black">'
    + "\n".join(
        [
            "Alpha river stone",
            "Bravo yellow garden",
            "Charlie quiet window",
            "Delta silver morning",
            "Echo purple lantern",
            "Foxtrot gentle harbor",
            "Golf winter orchard",
        ]
    )
    + "</span>"
)
label.set_xalign(0)
label.set_margin_start(24)
box = Gtk.EventBox()
box.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(1, 1, 1, 1))
box.add(label)
window.add(box)


def drawn(*_):
    # One more turn of the loop so that the frame is on the screen, not only queued.
    GLib.timeout_add(200, lambda: open(ready, "w").close() or False)
    return False


window.connect("map-event", drawn)
window.show_all()
Gtk.main()
