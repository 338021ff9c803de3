#pragma once

namespace zorvi {

// Whether the X server that GTK's default display speaks to is XWayland: it has the XWAYLAND
// extension (XWayland 23 and later), or its RandR outputs are named XWAYLAND0, XWAYLAND1, ...
// (every XWayland). False when GTK's display is no X11 one. Main thread only.
bool x_server_is_xwayland();

} // namespace zorvi
