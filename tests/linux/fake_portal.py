"""A desktop portal of the test's own on the session bus: org.freedesktop.portal.Desktop with a
GlobalShortcuts interface that answers like xdg-desktop-portal does (each call's Request object
answers with a Response signal; sessions close with org.freedesktop.portal.Session.Close).

    fake_portal.py [--bare]

--bare owns the portal's name with no interface at all: a desktop whose portal has no
GlobalShortcuts (and the bus starts no real portal in its place).

Writes "ready" once it owns the name, then one line per call it takes ("CreateSession",
"BindShortcuts capture LOGO+SHIFT+a", "Close /path"). Lines on standard input make it send a
signal for the last session: "activate capture", "deactivate capture", "activate other".
"""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""


def say(text):
    print(text, flush=True)


class Portal:
    def __init__(self, bus):
        self.bus = bus
        self.session = None
        self.sessions = {}
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        bus.register_object(PATH, node.interfaces[0], self.call, self.get_property, None)

    def sender_path(self, sender, token):
        return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)

    def respond(self, path, results):
        # After the reply, as the real portal does.
        def send():
            self.bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (0, results)))
            return False
        GLib.idle_add(send)

    def call(self, conn, sender, path, interface, method, params, invocation):
        if method == "CreateSession":
            options = params.unpack()[0]
            request = self.sender_path(sender, options["handle_token"])
            session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                            options["session_handle_token"])
            node = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)
            self.sessions[session] = self.bus.register_object(
                session, node.interfaces[0], self.close, None, None)
            self.session = session
            say("CreateSession")
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(request, {"session_handle": GLib.Variant("s", session)})
        elif method == "BindShortcuts":
            session, shortcuts, _parent, options = params.unpack()
            request = self.sender_path(sender, options["handle_token"])
            for shortcut_id, info in shortcuts:
                say("BindShortcuts %s %s" % (shortcut_id, info.get("preferred_trigger", "")))
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(request, {})

    def close(self, conn, sender, path, interface, method, params, invocation):
        say("Close %s" % path)
        self.bus.unregister_object(self.sessions.pop(path))
        invocation.return_value(None)

    def get_property(self, conn, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def on_input(self, source, condition):
        # Unbuffered: several lines may come in one read, and the watch fires once for them.
        data = os.read(0, 4096)
        if not data:
            loop.quit()
            return False
        for line in data.decode().splitlines():
            verb, shortcut = line.split()
            signal = "Activated" if verb == "activate" else "Deactivated"
            self.bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                                 GLib.Variant("(osta{sv})", (self.session, shortcut, 0, {})))
        return True


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    portal = Portal(bus) if sys.argv[1:] != ["--bare"] else None
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                   Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"), None)
    if portal:
        GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, portal.on_input)
    loop.run()


loop = GLib.MainLoop()
if __name__ == "__main__":
    main()
