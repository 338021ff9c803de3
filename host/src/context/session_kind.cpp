#include "context/session_kind.h"

namespace zorvi {

SessionKind session_kind(const SessionSignals& signals) {
    if (signals.toolkit_on_wayland) {
        return SessionKind::Wayland;
    }
    // An X server of its own (Xorg, Xvfb, a nested one) shows every window to every client, even
    // when a Wayland session runs beside it; only XWayland hides the Wayland windows.
    return signals.x_server_is_xwayland ? SessionKind::XWaylandInWayland : SessionKind::X11;
}

} // namespace zorvi
