"""Shows a test pattern in a borderless window at a given place on the screen.

    pattern_window.py X Y W H             the capture tests' pattern (capture_e2e.pattern_pixel)
                                          in a popup, above everything mapped before it
    pattern_window.py --desktop PPM X Y W H
                                          the image of a binary PPM file in a desktop window,
                                          which a window manager keeps below every other window
    pattern_window.py --tiled W H         the capture tests' pattern in an ordinary window
                                          without decorations, for a Wayland compositor to
                                          place: alone on an output, sway tiles it over the
                                          whole output

A compositing manager paints its own background over the root window, so a pattern that must
show under one lives in a window. Writes "shown" on standard output once the window is mapped,
then runs until killed.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402


def capture_pattern(w, h):
    from capture_e2e import pattern_pixel
    data = bytearray()
    for row in range(h):
        for col in range(w):
            data += bytes(pattern_pixel(col, row))
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(data)),
                                           GdkPixbuf.Colorspace.RGB, False, 8, w, h, w * 3)


def main():
    args = sys.argv[1:]
    desktop = args[0] == "--desktop"
    tiled = args[0] == "--tiled"
    if desktop:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(args[1])
        args = args[2:]
    if tiled:
        x, y, w, h = 0, 0, int(args[1]), int(args[2])
    else:
        x, y, w, h = (int(v) for v in args[:4])
    if tiled:
        pixbuf = capture_pattern(w, h)
        window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL, title="pattern")
        window.set_decorated(False)
    elif desktop:
        window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL)
        window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
        window.set_decorated(False)
        window.set_accept_focus(False)
        window.set_skip_taskbar_hint(True)
        window.set_skip_pager_hint(True)
    else:
        pixbuf = capture_pattern(w, h)
        # A popup is placed where it is asked to be, with or without a window manager.
        window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.set_default_size(w, h)
    if not tiled:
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
