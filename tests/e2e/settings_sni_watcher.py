#!/usr/bin/python3
"""A minimal StatusNotifierWatcher for the GUI tests.

Owns org.kde.StatusNotifierWatcher on the session bus. When a status item registers, it reads
the item's menu through com.canonical.dbusmenu and writes the labels of the top-level entries,
one a line, to OUT (written whole, then renamed, so readers never see half a list). With
--click LABEL [COUNT] it then sends COUNT (default 1) "clicked" events, two seconds apart, to
the entry with that label, and appends "clicked" to OUT.clicks after each.

usage: settings_sni_watcher.py OUT [--click LABEL [COUNT]]
"""
import os
import sys

from sni_watcher import WATCHER_XML as XML
from gi.repository import Gio, GLib

out = sys.argv[1]
click = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--click" else None
click_count = int(sys.argv[4]) if click is not None and len(sys.argv) > 4 else 1
items = []


def write_whole(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def read_menu(conn, sender, path):
    props = conn.call_sync(sender, path, "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                           GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    menu_path = props.unpack()[0]
    layout = conn.call_sync(sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])), None,
                            Gio.DBusCallFlags.NONE, 5000, None)
    _revision, (_id, _props, children) = layout.unpack()
    entries = []
    for child in children:
        cid, cprops, _sub = child
        if cprops.get("type") == "separator":
            entries.append((cid, "---"))
        else:
            entries.append((cid, cprops.get("label", "")))
    write_whole(out, "".join(label + "\n" for _cid, label in entries))
    targets = [cid for cid, label in entries if label == click]
    if targets:
        remaining = [click_count]

        def send():
            conn.call_sync(sender, menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)",
                                        (targets[0], "clicked", GLib.Variant("i", 0), 0)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)
            with open(out + ".clicks", "a", encoding="utf-8") as f:
                f.write("clicked\n")
            remaining[0] -= 1
            return remaining[0] > 0

        if send():
            GLib.timeout_add(2000, send)


def on_call(conn, sender, _path, _iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        arg = params.unpack()[0]
        item_path = arg if arg.startswith("/") else "/StatusNotifierItem"
        item_sender = sender if arg.startswith("/") else arg
        items.append(item_sender + item_path)
        invocation.return_value(None)
        conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                         "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
        # The item may publish its menu just after registering.
        GLib.timeout_add(300, lambda: read_menu(conn, item_sender, item_path) and False)
    else:
        invocation.return_value(None)


def on_get(_conn, _sender, _path, _iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_bus(conn, _name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    conn.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)


def on_name(_conn, _name):
    write_whole(out + ".ready", "ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
