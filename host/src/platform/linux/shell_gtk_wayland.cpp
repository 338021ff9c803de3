#include "platform/linux/shell_gtk_internal.h"

#include <gdk/gdkwayland.h>

#include <cmath>

namespace zorvi {
namespace {

// The index of the monitor under the middle of the overlay's rectangle.
int monitor_index(GtkWidget* window, const WindowDesc& desc) {
    GdkDisplay* display = gtk_widget_get_display(window);
    const PointD at = desc.position.value_or(PointD{});
    GdkMonitor* wanted = gdk_display_get_monitor_at_point(
        display, static_cast<int>(std::lround(at.x + desc.inner_size.width / 2)),
        static_cast<int>(std::lround(at.y + desc.inner_size.height / 2)));
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (gdk_display_get_monitor(display, i) == wanted) {
            return i;
        }
    }
    return 0;
}

} // namespace

bool is_wayland_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
}

GtkWidget* new_wayland_overlay(const WindowDesc& desc) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, desc.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, desc.skip_taskbar);
    gtk_window_set_keep_above(window, desc.always_on_top);
    return widget;
}

void show_wayland_overlay(ShellWindow& w) {
    GtkWindow* window = GTK_WINDOW(w.window);
    // Asked again before each show: a hidden toplevel is unmapped, and the output under the
    // overlay's place may be another one by now.
    gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(w.window),
                                     monitor_index(w.window, w.desc));
    gtk_widget_show(w.window);
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void focus_wayland_overlay(ShellWindow& w) {
    gtk_window_present(GTK_WINDOW(w.window));
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

} // namespace zorvi
