#pragma once

#include "platform/linux/window_fit.h"

#include <gtk/gtk.h>

#include <optional>

namespace zorvi {

// The work area of the monitor that holds the point (`x`, `y`) of the root window, in the
// server's (device) pixels: the monitor (XRandR's, which GTK does not see on every server) less
// what the window manager keeps for its panels. Nothing without an X11 display or a monitor.
std::optional<ScreenRect> work_area_at(int x, int y);

// The work area of the monitor under the pointer, in device pixels.
std::optional<ScreenRect> work_area_at_pointer();

// The work area of the primary monitor (else the first), in device pixels.
std::optional<ScreenRect> primary_work_area();

// Keeps `window`, a decorated GtkWindow that is about to be shown, inside the work area `work`
// (device pixels) of its monitor: it may grow no larger than the work area, and once the window
// manager has mapped it with its frame, the frame is shrunk and moved into the work area where
// it reaches out of it. Windows whose content has a size of its own (GTK's file chooser takes
// 1096 × 822) would otherwise put their buttons off a small screen.
// A window of one `fixed` inner size (logical pixels) keeps that size where it fits.
void keep_in_work_area(GtkWindow* window, const ScreenRect& work,
                       std::optional<SizeI> fixed = std::nullopt);

} // namespace zorvi
