"""A window of the user's own, as a text editor would be: an ordinary toplevel titled TITLE at
X, Y that says which keys reach it.

    typing_window.py TITLE X Y

Writes "shown" on standard output once it is mapped, then "key NAME" for each key press it
receives, until killed.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    title, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    window = Gtk.Window(title=title)
    window.set_default_size(300, 200)
    window.move(x, y)

    def key(_, event):
        print("key", Gdk.keyval_name(event.keyval), flush=True)
        return True

    def mapped(*_):
        print("shown", flush=True)
        return False

    window.connect("key-press-event", key)
    window.connect_after("map-event", mapped)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
