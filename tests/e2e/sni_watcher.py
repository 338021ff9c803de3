"""The smallest StatusNotifierWatcher, shared by the GUI tests.

It owns org.kde.StatusNotifierWatcher on the session bus and remembers which status items
registered, so a test can read an item's properties and its menu (com.canonical.dbusmenu) and
click the menu's entries. Every wait runs the default GLib main context, which serves the
watcher's own bus calls.
"""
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

ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
# How a separator shows in an entry list.
SEPARATOR = "-"


def wait_until(cond, seconds=10.0):
    """Runs the main context until cond() gives a true value or the time is up; answers that
    value, or the last one cond() gives."""
    ctx = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while ctx.pending():
            ctx.iteration(False)
        value = cond()
        if value:
            return value
        time.sleep(0.01)
    return cond()


class Watcher:
    """Remembers who registered which item: (bus name, object path) pairs in their order."""

    def __init__(self):
        self.items = []
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self._on_call, self._on_get,
                                 None)
        self.owned = False
        Gio.bus_own_name_on_connection(
            self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
            lambda *a: setattr(self, "owned", True), None)

    def _on_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            if service.startswith("/"):
                item = (sender, service)
            else:
                item = (service, "/StatusNotifierItem")
            self.items.append(item)
            invocation.return_value(None)
            conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", ("%s%s" % item,)))
            return
        invocation.return_value(None)

    def _on_get(self, conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", ["%s%s" % item for item in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def call(self, name, path, iface, method, args, reply):
        result = self.bus.call_sync(name, path, iface, method, args,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack() if result is not None else None

    def properties(self, item):
        name, path = item
        return self.call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")[0]

    def menu_path(self, item):
        name, path = item
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ITEM_IFACE, "Menu")), "(v)")[0]

    def entries(self, item, menu_path=None):
        """The top-level entries of the item's menu as (id, label); separators as SEPARATOR."""
        menu_path = menu_path or self.menu_path(item)
        _, layout = self.call(item[0], menu_path, MENU_IFACE, "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child in layout[2]:
            cid, props, _ = child
            if props.get("type") == "separator":
                entries.append((cid, SEPARATOR))
            else:
                entries.append((cid, props.get("label", "")))
        return entries

    def labels(self, item):
        return [label for _, label in self.entries(item)]

    def click(self, item, entry_id, menu_path=None):
        menu_path = menu_path or self.menu_path(item)
        self.call(item[0], menu_path, MENU_IFACE, "Event",
                  GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("s", ""), 0)), None)

    def click_label(self, item, label):
        """Clicks the first entry labelled `label`; False when there is none."""
        for cid, text in self.entries(item):
            if text == label:
                self.click(item, cid)
                return True
        return False
