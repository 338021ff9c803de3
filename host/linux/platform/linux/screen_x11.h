#pragma once

#include "platform/screen.h"

#include <memory>

namespace zorvi {

// The displays of an X server: its XRandR 1.5 monitors, grabbed from the root window.
//
// - A display's identifier is its monitor's first output XID, or the monitor's name atom when it
//   has no output (a monitor declared with `xrandr --setmonitor NAME GEOMETRY none`).
// - The main display is the primary monitor; without one there is no main display (0).
// - Active displays are the monitors the server calls active, online ones all its monitors;
//   both lists hold the primary monitor first, then the server's order.
// - Bounds are the monitor's rectangle in root-window pixels, which X11 also uses as points.
// - A grab reads the monitor's rectangle of the root window, clipped to the root window, with
//   MIT-SHM when the server offers it and plain XGetImage otherwise; 32-bit little-endian
//   pixels with red, green and blue masks 0xff0000, 0xff00, 0xff are the only layout read.
//   The shared segment is kept for the next grab (as large as the largest monitor grabbed), and
//   the image handed out is that segment itself.
// - X11 has no screen-recording permission: access is always there, and asking for it or for
//   its settings does nothing.
//
// Failure codes of the display lists: 1 no connection to the X server, 2 the server lacks
// XRandR 1.5, 3 the server did not answer the monitor query.
//
// It keeps its own connection to $DISPLAY, used by one caller at a time.
class ScreenX11 final : public Screen {
public:
    enum class SharedMemory { Auto, Off };
    explicit ScreenX11(SharedMemory shm = SharedMemory::Auto);
    ~ScreenX11() override;
    ScreenX11(const ScreenX11&) = delete;
    ScreenX11& operator=(const ScreenX11&) = delete;

    bool is_connected() const;
    bool uses_shared_memory() const;

    uint32_t main_display() override;
    DisplayIdList active_displays(uint32_t max) override;
    DisplayIdList online_displays(uint32_t max) override;
    ScreenBounds display_bounds(uint32_t id) override;
    std::optional<GrabFailure> grab(uint32_t id, const ImageUser& use) override;
    bool has_capture_access() override;
    void request_capture_access() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zorvi
