/*
 * Finds monitor work areas on an X11 server and keeps decorated GTK windows inside them. Monitors
 * come from XRandR with the primary one first, and work areas come from the window manager's
 * root-window properties; monitor_work_area combines the two, all in device pixels.
 * keep_in_work_area converts to GTK's logical pixels and sets a size cap at once. On the window's
 * map event, on_map measures the decorated frame, fits it with fit_into, and moves and resizes the
 * window when the frame reaches outside the work area.
 */
#include "platform/linux/work_area_x11.h"

#include <gdk/gdkx.h>
// After GDK: Xlib's macros (None, Status, …) would break GDK's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// A CARDINAL list property of the root window; empty when it is missing.
std::vector<long> root_cardinals(::Display* display, const char* name) {
    // Passing True for only_if_exists means a property that was never set yields atom 0 and an
    // empty list, and no atom is created.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0) {
        return {};
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // At most 1024 32-bit items are read, so a longer property is cut off. A wrong type or format
    // leaves the list empty, and the buffer is still freed.
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

std::vector<ScreenRect> rects_of(const std::vector<long>& values, size_t first, size_t count) {
    std::vector<ScreenRect> rects;
    // Values are read as x, y, width, height quadruples starting at `first`, up to `count` rects,
    // and a trailing incomplete group is dropped: 10 values read from index 0 give two rects.
    for (size_t i = first; i + 3 < values.size() && rects.size() < count; i += 4) {
        rects.push_back({static_cast<int>(values[i]), static_cast<int>(values[i + 1]),
                         static_cast<int>(values[i + 2]), static_cast<int>(values[i + 3])});
    }
    return rects;
}

// The window manager's work area on the current desktop that meets `monitor`: the one of its
// per-monitor list (mutter's _GTK_WORKAREAS_Dn), else its one work area (_NET_WORKAREA).
std::optional<ScreenRect> wm_work_area(::Display* display, const ScreenRect& monitor) {
    const auto current = root_cardinals(display, "_NET_CURRENT_DESKTOP");
    // Without _NET_CURRENT_DESKTOP, desktop 0 is assumed.
    const size_t desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
    const std::string per_monitor = "_GTK_WORKAREAS_D" + std::to_string(desktop);
    for (const auto& area : rects_of(root_cardinals(display, per_monitor.c_str()), 0, 64)) {
        // An area is skipped when it misses the monitor, or when it strictly contains the monitor,
        // because in both cases cutting it leaves the monitor unchanged. An area equal to the
        // monitor is still taken.
        if (monitor_work_area(monitor, area) != monitor || area == monitor) {
            return area;
        }
    }
    // _NET_WORKAREA holds one quadruple per desktop, so the area for desktop 2 starts at index 8.
    const auto all = rects_of(root_cardinals(display, "_NET_WORKAREA"), desktop * 4, 1);
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

std::vector<ScreenRect> monitors(::Display* display) {
    std::vector<ScreenRect> found;
    int count = 0;
    // Only active monitors are listed, and the primary one is put at the front; monitor_at and
    // primary_work_area fall back to that first entry.
    XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count && infos != nullptr; ++i) {
        const ScreenRect rect{infos[i].x, infos[i].y, infos[i].width, infos[i].height};
        if (infos[i].primary != False) {
            found.insert(found.begin(), rect);
        } else {
            found.push_back(rect);
        }
    }
    if (infos != nullptr) {
        XRRFreeMonitors(infos);
    }
    // With no RandR monitor, the whole default screen is used as the one monitor, so the list is
    // never empty.
    if (found.empty()) {
        found.push_back({0, 0, DisplayWidth(display, DefaultScreen(display)),
                         DisplayHeight(display, DefaultScreen(display))});
    }
    return found;
}

::Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    // On a GDK display that is not X11, this is null, and every public function then returns
    // nothing.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return nullptr;
    }
    return GDK_DISPLAY_XDISPLAY(display);
}

// The device-pixel rectangle in GTK's logical pixels at `scale`, rounded inwards.
ScreenRect logical(const ScreenRect& r, int scale) {
    // Left and top round up while right and bottom round down, so the result stays inside the
    // device rectangle: x 3 with width 100 at scale 2 gives left 2, right 51 and width 49.
    const int left = (r.x + scale - 1) / scale;
    const int top = (r.y + scale - 1) / scale;
    return {left, top, (r.x + r.width) / scale - left, (r.y + r.height) / scale - top};
}

// Per-window state for the map-event handler. The work area is kept in device pixels so it can be
// converted at whatever scale the window has when it is mapped.
struct Keeper {
    ScreenRect work; // device pixels
    // The inner size of a window of one fixed size, which the user cannot change.
    std::optional<SizeI> fixed;
};

// No larger than `work` (logical pixels) with a frame of `decoration` around it. A window of one
// fixed size keeps one: its minimum comes down with its maximum.
void limit_size(GtkWindow* window, const Keeper& keeper, const ScreenRect& work, SizeI decoration) {
    GdkGeometry geometry{};
    // The cap is the work area less the frame, and at least 1 pixel each way.
    geometry.max_width = std::max(1, work.width - decoration.width);
    geometry.max_height = std::max(1, work.height - decoration.height);
    int hints = GDK_HINT_MAX_SIZE;
    // A fixed window's minimum follows its capped maximum, so it keeps its own size when that fits
    // and shrinks to the work area when it does not.
    if (keeper.fixed) {
        geometry.max_width = std::min(geometry.max_width, keeper.fixed->width);
        geometry.max_height = std::min(geometry.max_height, keeper.fixed->height);
        geometry.min_width = geometry.max_width;
        geometry.min_height = geometry.max_height;
        hints |= GDK_HINT_MIN_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    const auto& keeper = *static_cast<Keeper*>(data);
    GtkWindow* window = GTK_WINDOW(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr) {
        return FALSE;
    }
    // The scale is read from the GdkWindow at map time.
    const ScreenRect work = logical(keeper.work, gdk_window_get_scale_factor(gdk_window));
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const ScreenRect now{frame.x, frame.y, frame.width, frame.height};
    const ScreenRect fitted = fit_into(now, work);
    // A frame that already lies inside the work area is left as it is.
    if (fitted == now) {
        return FALSE;
    }
    // Decoration is the frame minus the client size, never below 0. The cap and the resize act on
    // the client, so adding the frame back gives the fitted size.
    const SizeI decoration{std::max(0, frame.width - width), std::max(0, frame.height - height)};
    limit_size(window, keeper, work, decoration);
    gtk_window_resize(window, std::max(1, fitted.width - decoration.width),
                      std::max(1, fitted.height - decoration.height));
    gtk_window_move(window, fitted.x, fitted.y);
    // Returning FALSE lets other map-event handlers still run.
    return FALSE;
}

} // namespace

std::optional<ScreenRect> work_area_at(int x, int y) {
    ::Display* display = x_display();
    if (display == nullptr) {
        return std::nullopt;
    }
    const auto monitor = monitor_at(monitors(display), x, y);
    if (!monitor) {
        return std::nullopt;
    }
    return monitor_work_area(*monitor, wm_work_area(display, *monitor));
}

std::optional<ScreenRect> primary_work_area() {
    ::Display* display = x_display();
    if (display == nullptr) {
        return std::nullopt;
    }
    // monitors() never returns an empty list, so front() is the primary monitor or the first one.
    const ScreenRect primary = monitors(display).front();
    return monitor_work_area(primary, wm_work_area(display, primary));
}

std::optional<ScreenRect> work_area_at_pointer() {
    ::Display* display = x_display();
    if (display == nullptr) {
        return std::nullopt;
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    // The pointer is read relative to the root window, in the same device-pixel space as the
    // XRandR monitors.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    return work_area_at(x, y);
}

void keep_in_work_area(GtkWindow* window, const ScreenRect& work, std::optional<SizeI> fixed) {
    // The Keeper lives as long as the signal connection; the destroy notify deletes it when the
    // handler is disconnected or the window is finalized.
    auto* keeper = new Keeper{work, fixed};
    // The frame is not known before mapping, so this first cap has no decoration; on_map tightens
    // it once the frame has been measured.
    limit_size(window, *keeper, logical(work, gtk_widget_get_scale_factor(GTK_WIDGET(window))),
               SizeI{});
    g_signal_connect_data(
        window, "map-event", G_CALLBACK(on_map), keeper,
        [](gpointer data, GClosure*) { delete static_cast<Keeper*>(data); }, G_CONNECT_AFTER);
}

} // namespace zorvi
