// The windows' sizes and places, in logical units in and device pixels out.
#include "platform/linux/window_geometry_gtk.h"

#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/shell_gtk_impl.h"

#include <algorithm>

namespace zorvi {

// Equal minimum and maximum hints pin the window to one size; both flags are passed because GDK
// reads only the fields whose flags are set.
void fix_size(GtkWindow* window, int width, int height) {
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    geometry.max_width = width;
    geometry.max_height = height;
    gtk_window_set_geometry_hints(
        window, nullptr, &geometry,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Result<void> GtkShell::set_size(std::string_view label, SizeD logical) {
    return run_on_main(*this, [&]() -> Result<void> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        // Each side is rounded to a whole unit and kept at least 1, so 0.4 becomes 1 and 799.6
        // becomes 800.
        const int width = std::max(1, to_int(logical.width));
        const int height = std::max(1, to_int(logical.height));
        // Overlays and non-resizable windows get a size request on the view so the content asks
        // for this size. Only non-resizable windows that are not overlays also get the fixed
        // min/max hints.
        if (w->desc.kind == WindowKind::Overlay || !w->desc.resizable) {
            gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
        }
        if (w->desc.kind != WindowKind::Overlay && !w->desc.resizable) {
            fix_size(GTK_WINDOW(w->window), width, height);
        }
        // The resize is applied for every kind of window, so a resizable window takes the new size
        // without any hints.
        gtk_window_resize(GTK_WINDOW(w->window), width, height);
        return ok_result();
    });
}

Result<void> GtkShell::set_position(std::string_view label, PointD logical) {
    return run_on_main(*this, [&]() -> Result<void> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        gtk_window_move(GTK_WINDOW(w->window), to_int(logical.x), to_int(logical.y));
        return ok_result();
    });
}

Result<double> GtkShell::scale_factor(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<double> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        // GTK's scale factor is a whole number; it is widened to double for the result.
        return static_cast<double>(gtk_widget_get_scale_factor(w->window));
    });
}

Result<PointI> GtkShell::outer_position(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<PointI> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        // GTK reports logical units; multiplying by the integer scale gives device pixels, so 100
        // at scale 2 becomes 200.
        const int scale = gtk_widget_get_scale_factor(w->window);
        GdkWindow* gdk_window = gtk_widget_get_window(w->window);
        // Frame extents include the window manager's decoration and are read only once the window
        // has a GdkWindow and is visible; otherwise GTK's own position is used.
        if (gdk_window != nullptr && gtk_widget_get_visible(w->window)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk_window, &frame);
            return PointI{frame.x * scale, frame.y * scale};
        }
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
        return PointI{x * scale, y * scale};
    });
}

Result<SizeU> GtkShell::inner_size(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<SizeU> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        const int scale = gtk_widget_get_scale_factor(w->window);
        int width = 0;
        int height = 0;
        // gtk_window_get_size gives the client size, without the frame, scaled the same way as the
        // position.
        gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
        return SizeU{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    });
}

Result<SizeU> GtkShell::outer_size(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<SizeU> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        const int scale = gtk_widget_get_scale_factor(w->window);
        GdkWindow* gdk_window = gtk_widget_get_window(w->window);
        int width = 0;
        int height = 0;
        // The fallback matches outer_position: without a visible GdkWindow the client size is
        // used, so outer and inner size agree.
        if (gdk_window != nullptr && gtk_widget_get_visible(w->window)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk_window, &frame);
            width = frame.width;
            height = frame.height;
        } else {
            gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
        }
        return SizeU{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    });
}

} // namespace zorvi
