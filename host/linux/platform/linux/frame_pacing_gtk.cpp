#include "platform/linux/frame_pacing_gtk.h"

#include "base/stage_trace.h"
#include "platform/linux/trace_gtk.h"

#include <gdk/gdkx.h>
// After GDK: Xlib's macros (None, KeyPress, …) would break GDK's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>

namespace zorvi {
namespace {

constexpr const char* k_pacing_key = "zorvi-pacing";

bool g_at_once = false;
// A motion has been read since the last no-op event went into GDK's queue.
bool g_motion_read = false;

bool is_motion(const XEvent* e) {
    return e->type == MotionNotify || (e->type == GenericEvent && e->xcookie.evtype == XI_Motion);
}

GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
    if (g_at_once && is_motion(static_cast<XEvent*>(xevent))) {
        g_motion_read = true;
    }
    return GDK_FILTER_CONTINUE;
}

// GDK hands on a held motion as soon as another event stands behind it in its queue. The
// filter above runs while GDK reads the motion, before the motion is queued; this source runs
// in the next main-loop turn, with the motion queued, and puts an event of no kind (no window,
// which GTK drops) behind it. Several motions read in one go are still merged first.
gboolean release_prepare(GSource*, gint* timeout) {
    *timeout = -1;
    if (!g_motion_read) {
        return FALSE;
    }
    g_motion_read = false;
    GdkEvent* nothing = gdk_event_new(GDK_NOTHING);
    gdk_event_put(nothing);
    gdk_event_free(nothing);
    // Ready, so that the loop turns again at once instead of sleeping in its poll.
    return TRUE;
}

gboolean release_check(GSource*) {
    return FALSE;
}

gboolean release_dispatch(GSource*, GSourceFunc, gpointer) {
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_release_funcs = {release_prepare, release_check, release_dispatch,
                                nullptr,         nullptr,       nullptr};

struct Pacing {
    GtkWidget* window;
    std::string label;
    bool paint_at_once;
    guint paint_source = 0;
};

gboolean paint_now(gpointer data) {
    auto* p = static_cast<Pacing*>(data);
    p->paint_source = 0;
    if (GdkWindow* gdk_window = gtk_widget_get_window(p->window)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // Deprecated since GTK 3.22 in favour of the frame clock, whose pacing is what this
        // file avoids; it paints the invalid region now, as the clock's paint phase would.
        gdk_window_process_updates(gdk_window, TRUE);
#pragma GCC diagnostic pop
    }
    trace_gtk_painted(p->window);
    return G_SOURCE_REMOVE;
}

// Called by GDK inside every invalidation of the window or a window in it, the engine's new
// frame among them; the paint waits until the engine's handler of that frame has returned.
void on_invalidate(GdkWindow* gdk_window, cairo_region_t* region) {
    auto* p = static_cast<Pacing*>(g_object_get_data(G_OBJECT(gdk_window), k_pacing_key));
    if (p == nullptr) {
        return;
    }
    if (trace_enabled()) {
        cairo_rectangle_int_t box;
        cairo_region_get_extents(region, &box);
        long long area = 0;
        for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            area += static_cast<long long>(r.width) * r.height;
        }
        char text[96];
        std::snprintf(text, sizeof text, " %d,%d %dx%d area %lld", box.x, box.y, box.width,
                      box.height, area);
        trace_stage("invalidated", p->label + text);
    }
    if (p->paint_at_once && p->paint_source == 0) {
        p->paint_source = g_idle_add_full(G_PRIORITY_HIGH, paint_now, p, nullptr);
    }
}

void on_realize(GtkWidget* window, gpointer data) {
    if (GdkWindow* gdk_window = gtk_widget_get_window(window)) {
        g_object_set_data(G_OBJECT(gdk_window), k_pacing_key, data);
        gdk_window_set_invalidate_handler(gdk_window, on_invalidate);
    }
}

void on_unrealize(GtkWidget* window, gpointer data) {
    auto* p = static_cast<Pacing*>(data);
    if (p->paint_source != 0) {
        g_source_remove(p->paint_source);
        p->paint_source = 0;
    }
    if (GdkWindow* gdk_window = gtk_widget_get_window(window)) {
        g_object_set_data(G_OBJECT(gdk_window), k_pacing_key, nullptr);
    }
}

} // namespace

void deliver_motion_at_once() {
    gdk_window_add_filter(nullptr, on_x_event, nullptr);
    GSource* source = g_source_new(&g_release_funcs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void set_motion_at_once(bool at_once) {
    g_at_once = at_once;
    g_motion_read = g_motion_read && at_once;
}

void pace_window(GtkWidget* window, const std::string& label, bool paint_at_once) {
    auto* p = new Pacing{window, label, paint_at_once};
    g_object_set_data_full(G_OBJECT(window), k_pacing_key, p,
                           [](gpointer data) { delete static_cast<Pacing*>(data); });
    g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), p);
    g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), p);
}

} // namespace zorvi
