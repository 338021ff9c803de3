#pragma once

#include "platform/screen.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <vector>

struct wl_output;

namespace zorvi {

// One output of a Wayland session as GTK sees it.
struct GdkOutput {
    // The wl_output's object id in our connection: stable while the output stays.
    uint32_t id = 0;
    // Logical pixels (points) of the compositor's layout.
    ScreenBounds bounds;
    GdkMonitor* monitor = nullptr;
    wl_output* output = nullptr;
};

// The outputs of the default GDK display, in GDK's order. Main thread only.
std::vector<GdkOutput> gdk_outputs();
std::optional<GdkOutput> gdk_output(uint32_t id);

// The part of a Wayland screen that lists its displays: GDK's outputs, the first one as the
// main display (Wayland has no primary output), every output active and online. A Wayland
// client needs no permission of its own to ask for pixels; the compositor or the portal decides
// each time. The grab is the subclass's.
class GdkOutputScreen : public Screen {
public:
    uint32_t main_display() override;
    DisplayIdList active_displays(uint32_t max) override;
    DisplayIdList online_displays(uint32_t max) override;
    ScreenBounds display_bounds(uint32_t id) override;
    bool has_capture_access() override { return true; }
    void request_capture_access() override {}
};

} // namespace zorvi
