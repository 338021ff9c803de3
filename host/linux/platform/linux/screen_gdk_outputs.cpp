/*
 * Lists the default GDK display's monitors as Wayland outputs and answers the display queries of
 * GdkOutputScreen from that list. Each query calls gdk_outputs afresh, so ids and bounds are those
 * of the moment. A display that is not a Wayland one yields an empty list, which makes
 * main_display 0 and display_bounds an empty rectangle.
 */
#include "platform/linux/screen_gdk_outputs.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

namespace zorvi {

std::vector<GdkOutput> gdk_outputs() {
    std::vector<GdkOutput> outputs;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) {
        return outputs;
    }
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        wl_output* output =
            monitor != nullptr ? gdk_wayland_monitor_get_wl_output(monitor) : nullptr;
        // A monitor without a wl_output is skipped, so a position in the list need not equal GDK's
        // monitor index i.
        if (output == nullptr) {
            continue;
        }
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        outputs.push_back(GdkOutput{
            wl_proxy_get_id(reinterpret_cast<wl_proxy*>(output)),
            ScreenBounds{static_cast<double>(area.x), static_cast<double>(area.y),
                         static_cast<double>(area.width), static_cast<double>(area.height)},
            monitor, output});
    }
    return outputs;
}

std::optional<GdkOutput> gdk_output(uint32_t id) {
    for (const auto& o : gdk_outputs()) {
        if (o.id == id) {
            return o;
        }
    }
    return std::nullopt;
}

uint32_t GdkOutputScreen::main_display() {
    const auto outputs = gdk_outputs();
    return outputs.empty() ? 0 : outputs.front().id;
}

DisplayIdList GdkOutputScreen::active_displays(uint32_t max) {
    DisplayIdList list;
    for (const auto& o : gdk_outputs()) {
        // Keeps GDK's order and stops adding once max ids are listed: with three outputs and max
        // 2, only the first two are returned.
        if (list.ids.size() < max) {
            list.ids.push_back(o.id);
        }
    }
    return list;
}

DisplayIdList GdkOutputScreen::online_displays(uint32_t max) {
    return active_displays(max);
}

ScreenBounds GdkOutputScreen::display_bounds(uint32_t id) {
    const auto output = gdk_output(id);
    return output ? output->bounds : ScreenBounds{};
}

} // namespace zorvi
