// The shell's windows: built, shown, hidden, focused, moved by the user and closed.
#include "base/stage_trace.h"
#include "bridge/bridge_protocol.h"
#include "platform/linux/frame_pacing_gtk.h"
#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/overlay_input_gtk.h"
#include "platform/linux/shell_gtk_impl.h"
#include "platform/linux/shell_gtk_wayland.h"
#include "platform/linux/trace_gtk.h"
#include "platform/linux/web_engine_gtk.h"
#include "platform/linux/window_geometry_gtk.h"
#include "platform/linux/work_area_x11.h"
#include "platform/platform_failure.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace zorvi {
namespace {

// A real X server time stamp: window managers refuse focus for the placeholder time.
uint32_t present_time(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        return gdk_x11_get_server_time(gdk_window);
    }
    return GDK_CURRENT_TIME;
}

// Whether the primary button is still held now, as the server sees it: a page's request to move
// the window arrives after its press, and a quick click may have been released meanwhile.
bool primary_held(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr) {
        return false;
    }
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    trace_stage("mapped", w->desc.label);
    if (w->wants_grab) {
        w->grab_attempts = 0;
        w->impl->try_grab(*w);
    }
    if (w->focus_on_map) {
        w->focus_on_map = false;
        w->impl->activate_mapped(*w);
    }
    return FALSE;
}

// A window manager's close: the keys are handed on before the default handler destroys it.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    static_cast<ShellWindow*>(data)->impl->keys.before_unmap(widget);
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->impl->window_destroyed(w);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    return w->impl->serve_message(view, message) ? TRUE : FALSE;
}

} // namespace

ShellWindow* GtkShell::Impl::find(std::string_view label) {
    for (auto& w : windows) {
        if (w->desc.label == label) {
            return w.get();
        }
    }
    return nullptr;
}

ShellWindow* GtkShell::Impl::find_view(WebKitWebView* view) {
    for (auto& w : windows) {
        if (w->view == view) {
            return w.get();
        }
    }
    return nullptr;
}

Error GtkShell::Impl::no_window(std::string_view label) const {
    return platform_error(PlatformFailure::NoWindowLabelled, {label});
}

bool GtkShell::Impl::is_shown(const ShellWindow& w) {
    return gtk_widget_get_visible(w.window) && !w.veiled;
}

void GtkShell::Impl::show_window(ShellWindow& w) {
    if (w.desc.kind == WindowKind::Overlay && wayland) {
        show_wayland_overlay(w);
        return;
    }
    keys.note_outside_focus();
    if (w.desc.kind == WindowKind::Overlay) {
        w.wants_grab = true;
        w.pressed = false;
        w.grab_attempts = 0;
        set_motion_at_once(true);
        if (w.veiled) {
            veil(w, false);
            if (GdkWindow* gdk_window = gtk_widget_get_window(w.window)) {
                gdk_window_raise(gdk_window);
            }
        } else {
            gtk_widget_show(w.window);
        }
        trace_stage("shown", w.desc.label);
        try_grab(w);
        return;
    }
    gtk_widget_realize(w.window);
    w.focus_on_map = !gtk_widget_get_mapped(w.window);
    gtk_window_present_with_time(GTK_WINDOW(w.window), present_time(w.window));
}

// Presenting a window that is not mapped yet only maps it: a window manager gives a new window
// the focus by its own rules (openbox not to a skip-taskbar one), and the focus it held stays
// where it was, so keys meant for the new window reach another. Once mapped, the window asks for
// activation (_NET_ACTIVE_WINDOW with a real time stamp), as a window the user clicked would get.
void GtkShell::Impl::activate_mapped(ShellWindow& w) {
    if (GdkWindow* gdk_window = gtk_widget_get_window(w.window)) {
        gdk_window_focus(gdk_window, present_time(w.window));
    }
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void GtkShell::Impl::hide_window(ShellWindow& w) {
    release_grab(w);
    // The keys leave a veiled overlay as they leave an unmapped one: X keeps the focus in a
    // window that is still mapped.
    keys.before_unmap(w.window);
    if (w.desc.kind == WindowKind::Overlay && may_veil(w) && gtk_widget_get_mapped(w.window)) {
        veil(w, true);
        trace_stage("hidden", w.desc.label);
        return;
    }
    gtk_widget_hide(w.window);
}

void GtkShell::Impl::focus_window(ShellWindow& w) {
    if (w.desc.kind == WindowKind::Overlay && wayland) {
        focus_wayland_overlay(w);
        return;
    }
    if (w.desc.kind == WindowKind::Overlay) {
        if (GdkWindow* gdk_window = gtk_widget_get_window(w.window)) {
            gdk_window_raise(gdk_window);
            gdk_window_focus(gdk_window, present_time(w.window));
        }
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
        return;
    }
    if (gtk_widget_get_visible(w.window)) {
        gtk_window_present_with_time(GTK_WINDOW(w.window), present_time(w.window));
    }
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void GtkShell::Impl::begin_move(ShellWindow& w) {
    // Moving after the release would leave the window stuck to the pointer, the window manager
    // (or GTK's own move) holding pointer and keys until the next click.
    if (!w.press.valid || !primary_held(w.window)) {
        w.press.valid = false;
        return;
    }
    gtk_window_begin_move_drag(GTK_WINDOW(w.window), w.press.button, w.press.root_x, w.press.root_y,
                               w.press.time);
    w.press.valid = false;
}

void GtkShell::Impl::close_now(uint64_t serial) {
    for (auto& w : windows) {
        if (w->serial == serial) {
            release_grab(*w);
            keys.before_unmap(w->window);
            w->closing_by_program = true;
            // Destroying runs window_destroyed at once, which frees the label.
            gtk_widget_destroy(w->window);
            return;
        }
    }
}

void GtkShell::Impl::window_destroyed(ShellWindow* w) {
    auto it = std::find_if(windows.begin(), windows.end(),
                           [w](const auto& owned) { return owned.get() == w; });
    if (it == windows.end()) {
        return;
    }
    const bool report = !w->closing_by_program && !shutting_down && closed_handler;
    const std::string label = w->desc.label;
    windows.erase(it);
    if (report) {
        closed_handler(label);
    }
    if (windows.empty() && !shutting_down && !flushing) {
        self->request_exit(0);
    }
}

Result<void> GtkShell::build_window(const WindowDesc& desc) {
    return run_on_main(*this, [this, &desc]() -> Result<void> {
        if (m->find(desc.label) != nullptr) {
            return platform_error(PlatformFailure::WindowLabelledAlready, {desc.label});
        }
        auto owned = std::make_unique<ShellWindow>();
        ShellWindow& w = *owned;
        w.impl = m.get();
        w.serial = m->next_serial++;
        w.desc = desc;
        const bool overlay = desc.kind == WindowKind::Overlay;
        w.window = overlay && m->wayland
                       ? new_wayland_overlay(desc)
                       : gtk_window_new(overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(w.window);
        gtk_window_set_title(window, desc.title.c_str());
        if (!overlay) {
            gtk_window_set_decorated(window, desc.decorations);
            // GTK sizes a window the user may not resize by its content's natural size, and a
            // web view's natural size never shrinks below the largest size it has had, so
            // set_size could grow such a window but never make it smaller again. The window
            // stays resizable for GTK; equal minimum and maximum hints keep the user from it.
            gtk_window_set_resizable(window, TRUE);
            gtk_window_set_keep_above(window, desc.always_on_top);
            gtk_window_set_skip_taskbar_hint(window, desc.skip_taskbar);
            gtk_window_set_skip_pager_hint(window, desc.skip_taskbar);
            if (desc.all_workspaces) {
                gtk_window_stick(window);
            }
        }
        if (desc.transparent) {
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w.window))) {
                gtk_widget_set_visual(w.window, visual);
            }
            gtk_widget_set_app_paintable(w.window, TRUE);
        }

        WebKitUserContentManager* scripts = webkit_user_content_manager_new();
        WebKitUserScript* bridge = start_script(m->bridge_script);
        webkit_user_content_manager_add_script(scripts, bridge);
        webkit_user_script_unref(bridge);
        if (!desc.init_script.empty()) {
            WebKitUserScript* init = start_script(desc.init_script);
            webkit_user_content_manager_add_script(scripts, init);
            webkit_user_script_unref(init);
        }
        w.view = new_view(m->windows, m->context, desc, scripts);
        g_object_unref(scripts);
        if (desc.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(w.view, &clear);
        }
        connect_page_guards(w.view);
        g_signal_connect(w.view, "user-message-received", G_CALLBACK(on_user_message), &w);
        connect_pointer_input(w, overlay);
        g_signal_connect(w.window, "map-event", G_CALLBACK(on_map), &w);
        if (!overlay) {
            g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
        }
        g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), &w);
        g_object_set_data_full(G_OBJECT(w.window), k_shell_label_key, g_strdup(desc.label.c_str()),
                               g_free);
        gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
        gtk_widget_show(GTK_WIDGET(w.view));
        trace_gtk_window(w.window, GTK_WIDGET(w.view), desc.label);
        pace_window(w.window, desc.label, overlay);

        const int width = std::max(1, to_int(desc.inner_size.width));
        const int height = std::max(1, to_int(desc.inner_size.height));
        gtk_window_set_default_size(window, width, height);
        if (overlay || !desc.resizable) {
            gtk_widget_set_size_request(GTK_WIDGET(w.view), width, height);
        }
        if (!overlay && !desc.resizable) {
            fix_size(window, width, height);
        }
        gtk_window_resize(window, width, height);
        if (desc.position) {
            gtk_window_move(window, to_int(desc.position->x), to_int(desc.position->y));
        } else {
            GdkDisplay* display = gtk_widget_get_display(w.window);
            GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
            if (monitor == nullptr) {
                monitor = gdk_display_get_monitor(display, 0);
            }
            if (monitor != nullptr) {
                GdkRectangle area;
                gdk_monitor_get_geometry(monitor, &area);
                gtk_window_move(window, area.x + (area.width - width) / 2,
                                area.y + (area.height - height) / 2);
            }
            // A window the program places itself (a pin at its selection) stays there; one it
            // centres fits the screen, however small.
            if (auto work = primary_work_area(); work && !overlay) {
                keep_in_work_area(window, *work,
                                  desc.resizable ? std::nullopt
                                                 : std::optional<SizeI>(SizeI{width, height}));
            }
        }
        const std::string uri = std::string(k_origin) + desc.page;
        webkit_web_view_load_uri(w.view, uri.c_str());
        m->windows.push_back(std::move(owned));
        if (desc.visible) {
            m->show_window(w);
        } else if (overlay && m->may_veil(w)) {
            // Built hidden: mapped under its veil.
            gtk_widget_realize(w.window);
            m->veil(w, true);
            gtk_widget_show(w.window);
        }
        return ok_result();
    });
}

bool GtkShell::has_window(std::string_view label) {
    return run_on_main(*this, [&] { return m->find(label) != nullptr; });
}

std::vector<std::string> GtkShell::window_labels() {
    return run_on_main(*this, [this] {
        std::vector<std::string> labels;
        for (const auto& w : m->windows) {
            labels.push_back(w->desc.label);
        }
        return labels;
    });
}

void GtkShell::show(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* w = m->find(label)) {
            m->show_window(*w);
        }
    });
}

void GtkShell::hide(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* w = m->find(label)) {
            m->hide_window(*w);
        }
    });
}

void GtkShell::close(std::string_view label) {
    post([this, label = std::string(label)] {
        auto* w = m->find(label);
        if (w == nullptr || w->close_pending) {
            return;
        }
        w->close_pending = true;
        // The label stays taken until this idle (or flush_closes) has destroyed the window.
        g_idle_add_full(G_PRIORITY_DEFAULT, run_task,
                        new Task([this, serial = w->serial] { m->close_now(serial); }),
                        delete_task);
    });
}

void GtkShell::flush_closes() {
    std::vector<uint64_t> pending;
    for (auto& w : m->windows) {
        if (w->close_pending) {
            pending.push_back(w->serial);
        }
    }
    m->flushing = true;
    for (uint64_t serial : pending) {
        m->close_now(serial);
    }
    m->flushing = false;
    if (!pending.empty() && m->windows.empty()) {
        // The caller builds the successors in this same step; only if none came is this the
        // end of the last window.
        g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task([this] {
                            if (m->windows.empty() && !m->shutting_down) {
                                request_exit(0);
                            }
                        }),
                        delete_task);
    }
}

void GtkShell::unminimize(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* w = m->find(label)) {
            gtk_window_deiconify(GTK_WINDOW(w->window));
        }
    });
}

void GtkShell::focus(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* w = m->find(label)) {
            m->focus_window(*w);
        }
    });
}

void GtkShell::set_title(std::string_view label, std::string_view title) {
    post([this, label = std::string(label), title = std::string(title)] {
        if (auto* w = m->find(label)) {
            gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
        }
    });
}

Result<bool> GtkShell::is_visible(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<bool> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        return Impl::is_shown(*w);
    });
}

void GtkShell::activate_app() {
    post([this] {
        for (auto& w : m->windows) {
            if (Impl::is_shown(*w)) {
                m->focus_window(*w);
            }
        }
    });
}

} // namespace zorvi
