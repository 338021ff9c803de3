#pragma once

#include <string>

namespace zorvi {

// Where a Wayland session's frames come from.
enum class WaylandCapture {
    // The wlroots screencopy protocol: each output copied by the compositor (sway and the other
    // wlroots compositors); fast and without a question to the user.
    Screencopy,
    // The desktop's Screenshot portal: one picture of the whole desktop (GNOME, KDE).
    Portal,
};

// Screencopy where the compositor offers it, else the portal. `forced` is the value of
// ZORVI_WAYLAND_CAPTURE: "portal" takes the portal even where screencopy exists, "screencopy"
// takes screencopy where it exists; any other value (or none) leaves the choice as it was.
WaylandCapture choose_wayland_capture(bool screencopy_offered, const char* forced);

// The start-up line that names the choice; `portal_offered` says whether the session bus has
// a Screenshot portal, without which the portal path cannot capture.
std::string wayland_capture_line(WaylandCapture capture, bool portal_offered);

} // namespace zorvi
