/*
 * Rectangle arithmetic for placing windows: monitor_work_area cuts a work area to a monitor,
 * monitor_at picks the monitor under a point or falls back to the first, and fit_into shrinks and
 * slides a frame into a rectangle. The functions share no state and may be called in any order.
 */
#include "platform/linux/window_fit.h"

#include <algorithm>

namespace zorvi {

ScreenRect monitor_work_area(const ScreenRect& monitor, const std::optional<ScreenRect>& work) {
    if (!work) {
        return monitor;
    }
    const int left = std::max(monitor.x, work->x);
    const int top = std::max(monitor.y, work->y);
    const int right = std::min(monitor.x + monitor.width, work->x + work->width);
    const int bottom = std::min(monitor.y + monitor.height, work->y + work->height);
    // When the two do not overlap, for example a work area lying wholly on another monitor, the
    // full monitor is returned.
    if (right <= left || bottom <= top) {
        return monitor;
    }
    return {left, top, right - left, bottom - top};
}

std::optional<ScreenRect> monitor_at(const std::vector<ScreenRect>& monitors, int x, int y) {
    for (const auto& m : monitors) {
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
            return m;
        }
    }
    if (monitors.empty()) {
        return std::nullopt;
    }
    return monitors.front();
}

ScreenRect fit_into(const ScreenRect& frame, const ScreenRect& work) {
    ScreenRect out = frame;
    out.width = std::min(frame.width, work.width);
    out.height = std::min(frame.height, work.height);
    // The size is capped first, so the upper bound never falls below work.x: an 800-wide frame at
    // x 1500 in a 1920-wide area at 0 clamps to 1120.
    out.x = std::clamp(frame.x, work.x, work.x + work.width - out.width);
    out.y = std::clamp(frame.y, work.y, work.y + work.height - out.height);
    return out;
}

} // namespace zorvi
