// The overlays' grabs, keys and gestures, and the veil a hidden overlay stays mapped under.
#include "platform/linux/overlay_input_gtk.h"

#include "platform/linux/frame_pacing_gtk.h"
#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/shell_gtk_impl.h"
#include "platform/linux/window_geometry_gtk.h"

#include <algorithm>

namespace zorvi {
namespace {

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        w->press = {true, static_cast<int>(event->button), to_int(event->x_root),
                    to_int(event->y_root), event->time};
    }
    if (event->type == GDK_BUTTON_PRESS) {
        w->impl->hold_gesture(*w);
    }
    return FALSE;
}

gboolean on_pointer_seen(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->impl->follow_pointer(*w);
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (event->button == GDK_BUTTON_PRIMARY) {
        // A drag asked for after this comes too late: there is no press left to move with.
        w->press.valid = false;
    }
    w->impl->end_gesture(*w);
    return FALSE;
}

} // namespace

void connect_pointer_input(ShellWindow& w, bool overlay) {
    g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button_press), &w);
    g_signal_connect(w.view, "button-release-event", G_CALLBACK(on_button_release), &w);
    if (overlay) {
        g_signal_connect(w.view, "enter-notify-event", G_CALLBACK(on_pointer_seen), &w);
        g_signal_connect(w.view, "motion-notify-event", G_CALLBACK(on_pointer_seen), &w);
    }
}

void GtkShell::Impl::try_grab(ShellWindow& w) {
    // During a gesture the web view's own window: without owner events every pointer event is
    // reported to the grab window, and only those of the view's window reach the page. The keys
    // reach it through the toplevel.
    GdkWindow* gdk_window = gtk_widget_get_window(w.gesture ? GTK_WIDGET(w.view) : w.window);
    if (!w.wants_grab || w.grabbed || gdk_window == nullptr || !gtk_widget_get_mapped(w.window)) {
        return;
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    // Owner events let the other overlays see the pointer that crosses to them; during a gesture
    // only the pressed overlay does.
    auto status = gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_ALL, w.gesture ? FALSE : TRUE,
                                nullptr, nullptr, nullptr, nullptr);
    if (status == GDK_GRAB_SUCCESS) {
        // One seat grab per client: it has moved here from wherever it was.
        for (auto& other : windows) {
            other->grabbed = false;
        }
        w.grabbed = true;
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
        return;
    }
    // Another client (a menu that is still closing) may hold the pointer for a moment.
    if (++w.grab_attempts < 25) {
        std::string label = w.desc.label;
        g_timeout_add_full(G_PRIORITY_DEFAULT, 20, run_task, new Task([this, label] {
                               if (auto* again = find(label)) {
                                   try_grab(*again);
                               }
                           }),
                           delete_task);
    }
}

void GtkShell::Impl::release_grab(ShellWindow& w) {
    w.wants_grab = false;
    w.gesture = false;
    set_motion_at_once(std::any_of(windows.begin(), windows.end(),
                                   [](const auto& other) { return other->wants_grab; }));
    if (!w.grabbed) {
        return;
    }
    w.grabbed = false;
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(w.window)));
}

// The shown overlay the user presses in takes the keyboard, the way a clicked window becomes the
// key window: with several displays, keys then reach the page of the display being worked on
// rather than the one that happened to be shown last.
void GtkShell::Impl::take_keys(ShellWindow& w) {
    if (w.desc.kind != WindowKind::Overlay || !w.wants_grab) {
        return;
    }
    bool others_hold = false;
    for (auto& other : windows) {
        if (other.get() != &w && other->grabbed) {
            // One seat grab per client: grabbing again on this window moves it here.
            other->grabbed = false;
            others_hold = true;
        }
    }
    if (others_hold || !w.grabbed) {
        w.grabbed = false;
        w.grab_attempts = 0;
        try_grab(w);
    }
    focus_window(w);
}

// The overlay pressed in owns the gesture until the release, as one window owns a drag: its
// page sees the moves and the release even over another display, and keeps the keys meanwhile.
void GtkShell::Impl::hold_gesture(ShellWindow& w) {
    if (w.desc.kind != WindowKind::Overlay || !w.wants_grab) {
        return;
    }
    for (auto& other : windows) {
        other->gesture = false;
        other->pressed = true;
    }
    w.gesture = true;
    // Grabbing again replaces the client's grab with one without owner events; not inside the
    // press's own handler, while GDK is still dispatching it under the old grab.
    std::string label = w.desc.label;
    g_idle_add_full(G_PRIORITY_HIGH, run_task, new Task([this, label] {
                        if (auto* held = find(label); held != nullptr && held->gesture) {
                            held->grabbed = false;
                            take_keys(*held);
                        }
                    }),
                    delete_task);
}

void GtkShell::Impl::end_gesture(ShellWindow& w) {
    if (!w.gesture) {
        return;
    }
    w.gesture = false;
    w.grabbed = false;
    w.grab_attempts = 0;
    try_grab(w);
}

// Before a press, the keys go to the display under the pointer, the one the user looks at.
void GtkShell::Impl::follow_pointer(ShellWindow& w) {
    if (w.desc.kind == WindowKind::Overlay && wayland) {
        wayland_keys_to(w);
        return;
    }
    if (w.desc.kind != WindowKind::Overlay || !w.wants_grab || w.grabbed) {
        return;
    }
    for (auto& other : windows) {
        if (other->gesture || other->pressed) {
            return;
        }
    }
    take_keys(w);
}

// A hidden overlay stays mapped, with an empty shape for its pixels and its input: nothing of
// it is on the screen and the pointer passes through it, but to the engine its page is in a
// window on the screen, so the page's first draw of a capture is rendered while the page works.
// Unmapped, the page renders nothing until the window is shown, and the show then waits for
// the engine's first full frame (38-60 ms at 1920 x 1080, most of the time from the hot key to
// the overlay on the screen when pages are drawn without compositing). Showing is taking the
// shape away and raising the window, whose pixels are then painted from what the engine has
// already sent.
void GtkShell::Impl::veil(ShellWindow& w, bool veiled) {
    GdkWindow* gdk_window = gtk_widget_get_window(w.window);
    if (gdk_window == nullptr) {
        return;
    }
    cairo_region_t* empty = veiled ? cairo_region_create() : nullptr;
    gdk_window_shape_combine_region(gdk_window, empty, 0, 0);
    gdk_window_input_shape_combine_region(gdk_window, empty, 0, 0);
    if (empty != nullptr) {
        cairo_region_destroy(empty);
    }
    w.veiled = veiled;
    KeysKeeper::set_veiled(w.window, veiled);
    // Out at once: the main thread has the capture's ending or its page's start to do next.
    gdk_display_flush(gdk_window_get_display(gdk_window));
}

// Only where no compositing manager runs: under mutter an overlay shown by taking its veil away
// has stayed off the screen, the desktop still in its place (and one veiled before a compositing
// manager came is made anew when shown: show_window).
bool GtkShell::Impl::may_veil(const ShellWindow& w) const {
    return !wayland && !gdk_screen_is_composited(gtk_widget_get_screen(w.window));
}

} // namespace zorvi
