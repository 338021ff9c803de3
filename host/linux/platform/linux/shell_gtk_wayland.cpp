#include "platform/linux/shell_gtk_wayland.h"

#include "platform/linux/shell_gtk_impl.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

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
    if (gtk_layer_is_supported()) {
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "zorvi-overlay");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                          GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
            gtk_layer_set_anchor(window, edge, TRUE);
        }
        // Over the whole output, panels included, and pushing nothing aside.
        gtk_layer_set_exclusive_zone(window, -1);
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        return widget;
    }
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, desc.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, desc.skip_taskbar);
    gtk_window_set_keep_above(window, desc.always_on_top);
    return widget;
}

void show_wayland_overlay(ShellWindow& w) {
    GtkWindow* window = GTK_WINDOW(w.window);
    if (gtk_layer_is_layer_window(window)) {
        GdkDisplay* display = gtk_widget_get_display(w.window);
        gtk_layer_set_monitor(window,
                              gdk_display_get_monitor(display, monitor_index(w.window, w.desc)));
        gtk_widget_show(w.window);
        w.impl->wayland_keys_to(w);
        return;
    }
    // Asked again before each show: a hidden toplevel is unmapped, and the output under the
    // overlay's place may be another one by now.
    gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(w.window),
                                     monitor_index(w.window, w.desc));
    gtk_widget_show(w.window);
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void focus_wayland_overlay(ShellWindow& w) {
    if (gtk_layer_is_layer_window(GTK_WINDOW(w.window))) {
        w.impl->wayland_keys_to(w);
        return;
    }
    gtk_window_present(GTK_WINDOW(w.window));
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

// One layer surface at a time asks for the keys: of several that ask, the compositor gives them
// to the one mapped last, whatever the user points at.
void GtkShell::Impl::wayland_keys_to(ShellWindow& w) {
    // Asked at every pointer motion: only a change goes to the compositor.
    if (!gtk_layer_is_layer_window(GTK_WINDOW(w.window)) ||
        gtk_layer_get_keyboard_mode(GTK_WINDOW(w.window)) ==
            GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE) {
        return;
    }
    for (auto& other : windows) {
        if (other->desc.kind == WindowKind::Overlay && other.get() != &w &&
            gtk_layer_is_layer_window(GTK_WINDOW(other->window))) {
            gtk_layer_set_keyboard_mode(GTK_WINDOW(other->window),
                                        GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        }
    }
    gtk_layer_set_keyboard_mode(GTK_WINDOW(w.window), GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

} // namespace zorvi
