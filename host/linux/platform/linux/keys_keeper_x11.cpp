#include "platform/linux/keys_keeper_x11.h"

#include "platform/linux/keys_handback.h"

#include <gdk/gdkx.h>
// After GDK: Xlib's macros (None, FocusIn, …) would break GDK's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace zorvi {
namespace {

// The GObject data key of a GtkWindow's place in the order in which our windows got the keys.
constexpr const char* k_focus_order_key = "zorvi-focus-order";
// The GObject data key of a GtkWindow that is mapped but veiled (see set_veiled).
constexpr const char* k_veiled_key = "zorvi-veiled";

} // namespace

struct KeysKeeper::Impl {
    GdkDisplay* gdk_display = nullptr;
    ::Display* display = nullptr;
    Window root = 0;
    Atom net_active_window = 0;
    // The window outside the program that had the keys before ours took them.
    std::optional<Window> outside;
    uint64_t next_order = 1;
    guint focus_signal = 0;
    gulong focus_hook = 0;
    GdkWindow* root_window = nullptr;

    bool is_ours(Window id) const {
        return gdk_x11_window_lookup_for_display(gdk_display, id) != nullptr;
    }

    bool wm_tracks_active_window() const {
        return gdk_x11_screen_supports_net_wm_hint(
            gdk_display_get_default_screen(gdk_display),
            gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
    }

    // The window manager's active window: nullopt when it cannot be read, 0 for none.
    std::optional<Window> active_window() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        gdk_x11_display_error_trap_push(gdk_display);
        const int status = XGetWindowProperty(display, root, net_active_window, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        std::optional<Window> found;
        if (status == Success && type == XA_WINDOW && format == 32 && count == 1 &&
            data != nullptr) {
            found = *reinterpret_cast<Window*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    // The parent of `id`, or 0 when it is gone.
    Window parent_of(Window id) const {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        gdk_x11_display_error_trap_push(gdk_display);
        const Status ok = XQueryTree(display, id, &root_return, &parent, &children, &count);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        if (children != nullptr) {
            XFree(children);
        }
        return ok != 0 ? parent : 0;
    }

    // Whether the X focus is in a window of ours, or in a child of one.
    bool focus_is_ours() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        for (int depth = 0; depth < 8 && focus != None && focus != PointerRoot && focus != root;
             ++depth) {
            if (is_ours(focus)) {
                return true;
            }
            focus = parent_of(focus);
        }
        return false;
    }

    // The keys are on `id` now (0: on no window in particular).
    void keys_went_to(Window id) {
        if (id == 0) {
            // A window manager names no active window while an unmanaged window has the keys,
            // as our overlays do (xfwm4 clears _NET_ACTIVE_WINDOW then): the user's window is
            // still the one to give them back to.
            if (!focus_is_ours()) {
                outside.reset();
            }
        } else if (!is_ours(id)) {
            outside = id;
        }
    }

    // Whether `id` is `top` or lies inside it: GDK gives each toplevel a child window that
    // takes the X focus for it.
    bool is_inside(Window id, Window top) const {
        for (int depth = 0; depth < 8 && id != 0 && id != root; ++depth) {
            if (id == top) {
                return true;
            }
            id = parent_of(id);
        }
        return false;
    }

    bool is_viewable(Window id) const {
        XWindowAttributes attributes{};
        gdk_x11_display_error_trap_push(gdk_display);
        const Status ok = XGetWindowAttributes(display, id, &attributes);
        const int error = gdk_x11_display_error_trap_pop(gdk_display);
        return ok != 0 && error == 0 && attributes.map_state == IsViewable;
    }

    std::vector<OwnKeysWindow> own_windows() const {
        std::vector<OwnKeysWindow> own;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* it = toplevels; it != nullptr; it = it->next) {
            GtkWidget* widget = GTK_WIDGET(it->data);
            GdkWindow* gdk_window = gtk_widget_get_window(widget);
            if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) {
                continue;
            }
            own.push_back(
                OwnKeysWindow{gdk_x11_window_get_xid(gdk_window),
                              static_cast<uint64_t>(GPOINTER_TO_SIZE(
                                  g_object_get_data(G_OBJECT(widget), k_focus_order_key))),
                              gtk_widget_get_mapped(widget) && gdk_window_is_viewable(gdk_window) &&
                                  g_object_get_data(G_OBJECT(widget), k_veiled_key) == nullptr});
        }
        g_list_free(toplevels);
        return own;
    }

    // Asks the window manager to activate `id`, as the application whose window `requestor`
    // is active now.
    void request_activation(Window id, Window requestor, Time time) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = net_active_window;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // from an application
        event.xclient.data.l[1] = static_cast<long>(time);
        event.xclient.data.l[2] = static_cast<long>(requestor);
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    void set_focus(Window id, Time time) const {
        gdk_x11_display_error_trap_push(gdk_display);
        XSetInputFocus(display, id, RevertToPointerRoot, time);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    static gboolean on_focus_in(GSignalInvocationHint*, guint n_values, const GValue* values,
                                gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (n_values > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
            GObject* instance = G_OBJECT(g_value_get_object(&values[0]));
            if (GTK_IS_WINDOW(instance)) {
                g_object_set_data(instance, k_focus_order_key,
                                  GSIZE_TO_POINTER(static_cast<gsize>(self->next_order++)));
            }
        }
        return TRUE;
    }

    static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const auto* event = static_cast<XEvent*>(native);
        if (event->type == PropertyNotify && event->xproperty.atom == self->net_active_window) {
            if (auto active = self->active_window()) {
                self->keys_went_to(*active);
            }
        }
        return GDK_FILTER_CONTINUE;
    }
};

KeysKeeper::KeysKeeper() : m(std::make_unique<Impl>()) {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        return;
    }
    m->gdk_display = gdk_display;
    m->display = GDK_DISPLAY_XDISPLAY(gdk_display);
    m->root = DefaultRootWindow(m->display);
    m->net_active_window = XInternAtom(m->display, "_NET_ACTIVE_WINDOW", False);
    // Every GtkWindow of the process, the file panels too.
    m->focus_signal = g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    m->focus_hook =
        g_signal_add_emission_hook(m->focus_signal, 0, &Impl::on_focus_in, m.get(), nullptr);
    m->root_window = gdk_get_default_root_window();
    gdk_window_set_events(m->root_window,
                          static_cast<GdkEventMask>(gdk_window_get_events(m->root_window) |
                                                    GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(m->root_window, &Impl::on_root_event, m.get());
}

KeysKeeper::~KeysKeeper() {
    if (m->focus_hook != 0) {
        g_signal_remove_emission_hook(m->focus_signal, m->focus_hook);
    }
    if (m->root_window != nullptr) {
        gdk_window_remove_filter(m->root_window, &Impl::on_root_event, m.get());
    }
}

void KeysKeeper::note_outside_focus() {
    if (m->display == nullptr) {
        return;
    }
    if (m->wm_tracks_active_window()) {
        if (auto active = m->active_window()) {
            m->keys_went_to(*active);
        }
        return;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m->display, &focus, &revert);
    // None and PointerRoot are no window in particular.
    m->keys_went_to(focus == PointerRoot ? 0 : focus);
}

void KeysKeeper::set_veiled(GtkWidget* window, bool veiled) {
    g_object_set_data(G_OBJECT(window), k_veiled_key, veiled ? GINT_TO_POINTER(1) : nullptr);
}

void KeysKeeper::before_unmap(GtkWidget* window) {
    GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(window) : nullptr;
    if (m->display == nullptr || gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window) ||
        !gtk_widget_get_mapped(window)) {
        return;
    }
    const Window closing = gdk_x11_window_get_xid(gdk_window);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m->display, &focus, &revert);
    if (focus == None || focus == PointerRoot || !m->is_inside(focus, closing)) {
        return;
    }
    const bool outside_viewable = m->outside && m->is_viewable(*m->outside);
    const KeysHandback next =
        keys_after_close(closing, m->own_windows(), m->outside, outside_viewable);
    const Time time = gdk_x11_get_server_time(gdk_window);
    switch (next.target) {
    case KeysTarget::OwnWindow:
        if (GdkWindow* own = gdk_x11_window_lookup_for_display(m->gdk_display, next.window)) {
            // Asked for while the closing window still has the keys, so that the window
            // manager takes it as the focused application's own request.
            gdk_window_focus(own, static_cast<guint32>(time));
        }
        m->set_focus(next.window, time);
        break;
    case KeysTarget::OutsideWindow:
        if (m->wm_tracks_active_window()) {
            m->request_activation(next.window, closing, time);
        }
        m->set_focus(next.window, time);
        break;
    case KeysTarget::FollowPointer:
        m->set_focus(PointerRoot, time);
        break;
    }
    XFlush(m->display);
}

} // namespace zorvi
