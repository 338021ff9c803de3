#pragma once

#include "platform/linux/screen_gdk_outputs.h"

namespace zorvi {

// A Wayland screen read through the desktop's Screenshot portal
// (org.freedesktop.portal.Screenshot, not interactive): one picture of the whole desktop,
// which the core cuts into the displays. The picture file the portal wrote for us is read and
// removed, so that no copy of the screen stays on disk. Main thread only: the call waits for the
// portal without running the program's other events.
class ScreenPortal final : public GdkOutputScreen {
public:
    std::optional<GrabFailure> grab(uint32_t id, const ImageUser& use) override;
    bool grabs_whole_desktop() override { return true; }
    std::optional<GrabFailure> grab_desktop(const ImageUser& use) override;
};

// Whether the session bus has a portal with the Screenshot interface.
bool screenshot_portal_exists();

} // namespace zorvi
