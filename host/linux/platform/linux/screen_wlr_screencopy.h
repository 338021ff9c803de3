#pragma once

#include "platform/linux/screen_gdk_outputs.h"

#include <memory>

namespace zorvi {

// A Wayland screen read through the wlroots screencopy protocol (zwlr_screencopy_manager_v1):
// each display is one output copied into a shared-memory buffer of ours, without the cursor.
// It speaks over GTK's own connection on an event queue of its own, so GTK's events are left
// alone while a copy is waited for. Buffers in 32-bit XRGB or XBGR (with or without alpha) are
// handed out as blue, green, red, unused; a copy the compositor sends upside down is turned.
// Main thread only.
class ScreenWlrScreencopy final : public GdkOutputScreen {
public:
    // Null when the display is not a Wayland one or the compositor offers no screencopy.
    static std::unique_ptr<ScreenWlrScreencopy> open();
    ~ScreenWlrScreencopy() override;
    ScreenWlrScreencopy(const ScreenWlrScreencopy&) = delete;
    ScreenWlrScreencopy& operator=(const ScreenWlrScreencopy&) = delete;

    std::optional<GrabFailure> grab(uint32_t id, const ImageUser& use) override;

    struct Impl;

private:
    explicit ScreenWlrScreencopy(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

} // namespace zorvi
