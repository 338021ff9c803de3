"""Shows the capture tests' pattern in a borderless window at a given place on the screen.

    pattern_window.py X Y W H

Writes "shown" on standard output once the window is mapped, then runs until killed.
The pattern is capture_e2e.pattern_pixel's.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

from capture_e2e import pattern_pixel  # noqa: E402


def main():
    x, y, w, h = (int(v) for v in sys.argv[1:5])
    data = bytearray()
    for row in range(h):
        for col in range(w):
            data += bytes(pattern_pixel(col, row))
    pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(data)),
                                             GdkPixbuf.Colorspace.RGB, False, 8, w, h, w * 3)
    # A popup is placed where it is asked to be, with or without a window manager.
    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.set_default_size(w, h)
    window.move(x, y)
    image = Gtk.Image.new_from_pixbuf(pixbuf)
    window.add(image)

    def mapped(*_):
        print("shown", flush=True)
        return False

    window.connect_after("map-event", mapped)
    window.show_all()
    Gdk.flush()
    Gtk.main()


if __name__ == "__main__":
    main()
