/*
 * Chooses where a Wayland session's frames come from, screencopy or the Screenshot portal, and
 * builds the start-up log line that names that choice.
 */
#include "capture/wayland_capture.h"

#include <string_view>

namespace zorvi {

WaylandCapture choose_wayland_capture(bool screencopy_offered, const char* forced) {
    const std::string_view wanted = forced != nullptr ? forced : "";
    // Only a forced "portal" overrides; "screencopy" or any other text keeps the default, and the
    // portal is used whenever screencopy is missing.
    if (wanted == "portal" || !screencopy_offered) {
        return WaylandCapture::Portal;
    }
    return WaylandCapture::Screencopy;
}

std::string wayland_capture_line(WaylandCapture capture, bool portal_offered) {
    if (capture == WaylandCapture::Screencopy) {
        return "Wayland 会话：用 wlroots screencopy 截屏";
    }
    if (!portal_offered) {
        return "Wayland 会话：混成器不提供 screencopy，会话总线上也没有截图门户"
               "（org.freedesktop.portal.Screenshot），截屏会不成功";
    }
    return "Wayland 会话：用截图门户（org.freedesktop.portal.Screenshot）截屏";
}

} // namespace zorvi
