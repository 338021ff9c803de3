#pragma once

namespace zorvi {

// The kind of desktop session the program runs in, as far as capturing depends on it.
enum class SessionKind {
    // An X11 session: the program reads the X server's screen.
    X11,
    // A Wayland session with the program as a Wayland client: the screen comes from the
    // compositor (screencopy) or from the desktop's screenshot portal.
    Wayland,
    // A Wayland session with the program forced onto XWayland: an X11 client there reads black
    // wherever a Wayland window is, so a capture would only pretend to work.
    XWaylandInWayland,
};

// What the session is told by: the display the window toolkit opened, and whether that X server
// is XWayland (it is never asked for a Wayland display).
struct SessionSignals {
    bool toolkit_on_wayland = false;
    bool x_server_is_xwayland = false;
};

SessionKind session_kind(const SessionSignals& signals);

} // namespace zorvi
