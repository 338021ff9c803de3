#include "platform/linux/trace_gtk.h"

#include "base/stage_trace.h"

#include <gdk/gdkx.h>
// After GDK: Xlib's macros (None, KeyPress, …) would break GDK's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>

namespace zorvi {
namespace {

constexpr const char* k_trace_key = "zorvi-trace";

const char* input_name(int type) {
    switch (type) {
    case GDK_MOTION_NOTIFY:
        return "motion";
    case GDK_BUTTON_PRESS:
        return "press";
    case GDK_BUTTON_RELEASE:
        return "release";
    case GDK_KEY_PRESS:
        return "key";
    default:
        return nullptr;
    }
}

// The core and XInput 2 events of the pointer and keys, as GDK reads them off the connection.
const char* x_input_name(const XEvent* e) {
    switch (e->type) {
    case MotionNotify:
        return "motion";
    case ButtonPress:
        return "press";
    case ButtonRelease:
        return "release";
    case KeyPress:
        return "key";
    case GenericEvent:
        switch (e->xcookie.evtype) {
        case XI_Motion:
            return "motion";
        case XI_ButtonPress:
            return "press";
        case XI_ButtonRelease:
            return "release";
        case XI_KeyPress:
            return "key";
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
    if (const char* name = x_input_name(static_cast<XEvent*>(xevent))) {
        trace_stage("x_read", name);
    }
    return GDK_FILTER_CONTINUE;
}

// GTK's own dispatch, with the moments it takes the event and hands it on: for a view, the
// engine has sent the event to its web process when GTK returns.
void on_event(GdkEvent* event, gpointer) {
    const char* name = input_name(event->type);
    if (name != nullptr) {
        trace_stage("x_dispatch", name);
    }
    gtk_main_do_event(event);
    if (name != nullptr) {
        trace_stage("handed", name);
    }
}

struct WindowTrace {
    std::string label;
    // The view drew since the pixels last went to the server.
    bool painted = false;
};

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* t = static_cast<WindowTrace*>(data);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    long long area = 0;
    if (list->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            area += static_cast<long long>(list->rectangles[i].width) *
                    static_cast<long long>(list->rectangles[i].height);
        }
    }
    cairo_rectangle_list_destroy(list);
    GdkRectangle box{0, 0, 0, 0};
    gdk_cairo_get_clip_rectangle(cr, &box);
    char text[96];
    std::snprintf(text, sizeof text, " %d,%d %dx%d area %lld", box.x, box.y, box.width, box.height,
                  area);
    trace_stage("draw_start", t->label + text);
    return FALSE;
}

gboolean on_drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* t = static_cast<WindowTrace*>(data);
    t->painted = true;
    trace_stage("drawn", t->label);
    return FALSE;
}

// After a paint of the view, a round trip: once it returns, the X server has carried out every
// request of the paint, so its pixels are in the screen's memory.
void sync_painted(WindowTrace* t) {
    if (t == nullptr || !t->painted) {
        return;
    }
    t->painted = false;
    gdk_display_sync(gdk_display_get_default());
    trace_stage("on_server", t->label);
}

void on_after_paint(GdkFrameClock*, gpointer data) {
    sync_painted(static_cast<WindowTrace*>(data));
}

void on_realize(GtkWidget* window, gpointer data) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    GdkFrameClock* clock = gdk_window != nullptr ? gdk_window_get_frame_clock(gdk_window) : nullptr;
    if (clock != nullptr) {
        g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), data);
    }
}

} // namespace

void trace_gtk_input() {
    if (!trace_enabled()) {
        return;
    }
    gdk_window_add_filter(nullptr, on_x_event, nullptr);
    gdk_event_handler_set(on_event, nullptr, nullptr);
}

void trace_gtk_window(GtkWidget* window, GtkWidget* view, const std::string& label) {
    if (!trace_enabled()) {
        return;
    }
    auto* t = new WindowTrace{label};
    g_object_set_data_full(G_OBJECT(window), k_trace_key, t,
                           [](gpointer p) { delete static_cast<WindowTrace*>(p); });
    g_signal_connect(view, "draw", G_CALLBACK(on_draw), t);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_drawn), t);
    g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), t);
}

void trace_gtk_painted(GtkWidget* window) {
    if (trace_enabled()) {
        sync_painted(static_cast<WindowTrace*>(g_object_get_data(G_OBJECT(window), k_trace_key)));
    }
}

} // namespace zorvi
