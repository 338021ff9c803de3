#!/usr/bin/python3
"""The status-item watcher of sni_watcher.py as a process of its own, for shell scripts.

When a status item registers, it reads the item's menu and writes the labels of the top-level
entries, one a line ("---" for a separator), to OUT (written whole, then renamed, so readers
never see half a list). With --click LABEL [COUNT] it then sends COUNT (default 1) "clicked"
events, two seconds apart, to the entry with that label, and appends "clicked" to OUT.clicks
after each. It writes OUT.ready once it owns the watcher's name.

usage: settings_sni_watcher.py OUT [--click LABEL [COUNT]]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gi.repository import GLib  # noqa: E402
from sni_watcher import SEPARATOR, Watcher, wait_until  # noqa: E402


def write_whole(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    click = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--click" else None
    click_count = int(sys.argv[4]) if click is not None and len(sys.argv) > 4 else 1
    watcher = Watcher()
    if not wait_until(lambda: watcher.owned, 10):
        sys.exit("the watcher's name was not granted")
    write_whole(out + ".ready", "ready\n")
    wait_until(lambda: watcher.items, 600)
    item = watcher.items[0]
    entries = []

    def read():
        # The item may publish its menu just after registering.
        try:
            entries[:] = watcher.entries(item)
        except GLib.Error:
            entries[:] = []
        return bool(entries)

    if not wait_until(read, 30):
        sys.exit("the status item has no menu")
    write_whole(out, "".join(("---" if label == SEPARATOR else label) + "\n"
                             for _, label in entries))
    targets = [cid for cid, label in entries if label == click]
    for n in range(click_count if targets else 0):
        if n > 0:
            wait_until(lambda: False, 2)
        watcher.click(item, targets[0])
        with open(out + ".clicks", "a", encoding="utf-8") as f:
            f.write("clicked\n")
    GLib.MainLoop().run()


main()
