"""Pieces shared by the GUI scenarios that run inside tests/gui_env.sh.

A StatusNotifierWatcher of our own (so that a status item registers with it and its menu can be
read and clicked through com.canonical.dbusmenu), a child process whose output lines are
collected as they come, waiting on a condition with a deadline, and the failure list.
"""
import os
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return ok


class Watcher:
    """The smallest StatusNotifierWatcher: remembers who registered which item."""

    def __init__(self):
        self.items = []  # (bus name, object path)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self.on_call, self.on_get, None)
        self.owned = False
        Gio.bus_own_name_on_connection(
            self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
            lambda *a: setattr(self, "owned", True), None)

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            if service.startswith("/"):
                self.items.append((sender, service))
            else:
                self.items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def on_get(self, conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", ["%s%s" % item for item in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def call(self, name, path, iface, method, args, reply):
        result = self.bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply),
                                    Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack()

    def item_properties(self, name, path):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]

    def menu_entries(self, name, menu_path):
        """The top-level entries as (id, label), a separator as (id, "-")."""
        _, layout = self.call(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child in layout[2]:
            cid, props, _ = child
            if props.get("type") == "separator":
                entries.append((cid, "-"))
            else:
                entries.append((cid, props.get("label")))
        return entries

    def click(self, name, menu_path, entry_id):
        self.call(name, menu_path, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("s", ""), 0)), "()")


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
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(alive(h) for h in helpers):
            time.sleep(0.05)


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


def wait_until(cond, seconds=10.0):
    """Polls `cond` until it holds or the time is up, running the default GLib context meanwhile
    so that a watcher on the session bus keeps answering."""
    ctx = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while ctx.pending():
            ctx.iteration(False)
        if cond():
            return True
        time.sleep(0.01)
    return cond()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)
