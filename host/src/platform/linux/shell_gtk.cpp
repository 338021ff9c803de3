#include "platform/linux/shell_gtk.h"

#include "base/log.h"
#include "platform/linux/memfd_block.h"
#include "platform/linux/shell_gtk_internal.h"
#include "platform/linux/work_area_x11.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zorvi {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    try {
        (*static_cast<Task*>(data))();
    } catch (const std::exception& e) {
        log_line(std::string("posted task failed: ") + e.what());
    } catch (...) {
        log_line("posted task failed");
    }
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<Task*>(data);
}

int to_int(double v) {
    return static_cast<int>(std::lround(v));
}

// The one size a window the user may not resize has: its minimum and its maximum.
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

// A real X server time stamp: window managers refuse focus for the placeholder time.
uint32_t present_time(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        return gdk_x11_get_server_time(gdk_window);
    }
    return GDK_CURRENT_TIME;
}

bool is_own_origin(const char* uri) {
    return uri != nullptr && g_str_has_prefix(uri, k_origin);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (is_own_origin(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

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

// The engine's own menu offers Reload and navigation, which would throw away what the user
// made on a page; the pages build the menus they need themselves.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->impl->window_destroyed(w);
}

WebKitUserScript* start_script(const std::string& source) {
    return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// Memory a web process may hold of its own before it starts giving back its caches (at a third
// of it) and what it can spare (at half of it); it is never killed for it. Every reload of an
// overlay page leaves about 0.2 MB of the engine's memory behind that only such a release hands
// back, so the limit sits just above what an idle overlay holds: the check after a capture
// returns what the capture left, where a higher limit let it pile up capture after capture.
constexpr unsigned k_memory_limit_mb = 64;
constexpr double k_memory_poll_s = 5.0;

// Accelerated compositing draws each page through GL. Without a GPU that GL is Mesa's software
// rasteriser, and every frame of a full-screen page then goes through it twice (layers, then the
// window): the overlay trails the pointer by several frames, and each web process holds the
// layers' buffers on top of its own. A machine with no render node (no DRM device, no NVIDIA
// device node) or with software GL forced has only that rasteriser, so its pages are drawn
// without compositing; elsewhere the engine keeps its accelerated default. The engine's own
// switches (WEBKIT_DISABLE_COMPOSITING_MODE, WEBKIT_FORCE_COMPOSITING_MODE) win over the guess.
bool has_render_node() {
    if (GDir* dir = g_dir_open("/dev/dri", 0, nullptr)) {
        bool found = false;
        while (const char* name = g_dir_read_name(dir)) {
            found = found || g_str_has_prefix(name, "renderD");
        }
        g_dir_close(dir);
        if (found) {
            return true;
        }
    }
    return g_file_test("/dev/nvidia0", G_FILE_TEST_EXISTS);
}

bool env_set(const char* name) {
    const char* value = g_getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

WebKitHardwareAccelerationPolicy compositing_policy() {
    static const WebKitHardwareAccelerationPolicy policy = [] {
        if (env_set("WEBKIT_FORCE_COMPOSITING_MODE")) {
            return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        }
        if (env_set("WEBKIT_DISABLE_COMPOSITING_MODE") || env_set("LIBGL_ALWAYS_SOFTWARE") ||
            !has_render_node()) {
            return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        }
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    }();
    return policy;
}

// The context of every window: they only show our own pages, which need no cache of earlier
// documents, and a web process that holds more than it needs gives its caches back early.
WebKitWebContext* new_web_context() {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, k_memory_limit_mb);
    webkit_memory_pressure_settings_set_poll_interval(pressure, k_memory_poll_s);
    // Only network processes started after this take it.
    webkit_website_data_manager_set_memory_pressure_settings(pressure);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

// A view for `desc`. A window of a process group shares the web process of a live window of its
// group: a pin then costs its page and image, not a process of its own.
WebKitWebView* new_view(const std::vector<std::unique_ptr<ShellWindow>>& windows,
                        WebKitWebContext* context, const WindowDesc& desc,
                        WebKitUserContentManager* scripts) {
    WebKitWebView* related = nullptr;
    if (!desc.process_group.empty()) {
        for (const auto& other : windows) {
            if (other->view != nullptr && !other->close_pending &&
                other->desc.process_group == desc.process_group) {
                related = other->view;
                break;
            }
        }
    }
    auto* view = WEBKIT_WEB_VIEW(
        related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                          webkit_web_view_get_settings(related),
                                          "user-content-manager", scripts, nullptr)
                           : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", scripts, nullptr));
    // A related view takes its group's settings, which carry the policy already: set on a
    // related view's own settings after it was made, the policy left its page unpainted.
    if (related == nullptr) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         compositing_policy());
    }
    return view;
}
} // namespace

void invoke_on_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)),
                               delete_task);
}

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
    return Error("no window labelled " + std::string(label));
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
        gtk_widget_show(w.window);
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
    keys.before_unmap(w.window);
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

namespace {

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    return w->impl->serve_message(view, message) ? TRUE : FALSE;
}

} // namespace

void allow_mapped_replies() {
    ::setenv("GIGACAGE_ENABLED", "0", 0);
}

GtkShell::GtkShell(const AssetSource& pages, std::string bridge_script)
    : m(std::make_unique<Impl>(pages, std::move(bridge_script))) {
    m->self = this;
    m->main_thread = std::this_thread::get_id();
    m->wayland = is_wayland_display();
    m->context = new_web_context();
    // Must be set before the first web process starts.
    webkit_web_context_set_web_extensions_directory(m->context, web_extensions_dir().c_str());
    m->register_scheme();
}

GtkShell::~GtkShell() {
    m->shutting_down = true;
    *m->alive = false;
    while (!m->windows.empty()) {
        gtk_widget_destroy(m->windows.back()->window);
    }
    if (m->loop != nullptr) {
        g_main_loop_unref(m->loop);
    }
    g_object_unref(m->context);
}

int GtkShell::run(std::function<Result<void>()> setup) {
    if (m->exit_code) {
        return *m->exit_code;
    }
    m->loop = g_main_loop_new(nullptr, FALSE);
    // A high-priority idle runs before the first input event is dispatched.
    g_idle_add_full(G_PRIORITY_HIGH, run_task, new Task([this, setup = std::move(setup)] {
                        auto result = setup();
                        if (!result) {
                            std::fprintf(stderr, "error while running Zorvi: %s\n",
                                         result.error().long_text().c_str());
                            request_exit(1);
                        }
                    }),
                    delete_task);
    if (!m->exit_code) {
        g_main_loop_run(m->loop);
    }
    return m->exit_code.value_or(0);
}

std::optional<int> GtkShell::exit_requested() const {
    return run_on_main(*this, [this] { return m->exit_code; });
}

void GtkShell::set_default_icon(const RgbaImage& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
        return;
    }
    auto pixels = std::make_shared<std::vector<uint8_t>>(icon.pixels);
    post([pixels, w = icon.width, h = icon.height] {
        GBytes* bytes = g_bytes_new(pixels->data(), pixels->size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(w),
                                      static_cast<int>(h), static_cast<int>(w * 4));
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    });
}

KeysKeeper& GtkShell::keys_keeper() {
    return m->keys;
}

bool GtkShell::is_main_thread() const {
    return std::this_thread::get_id() == m->main_thread;
}

void GtkShell::post(std::function<void()> task) {
    if (is_main_thread()) {
        run_task(&task);
        return;
    }
    invoke_on_main(std::move(task));
}

void GtkShell::request_exit(int code) {
    post([this, code] {
        if (!m->exit_code) {
            m->exit_code = code;
        }
        if (m->loop != nullptr) {
            g_main_loop_quit(m->loop);
        }
    });
}

Result<void> GtkShell::build_window(const WindowDesc& desc) {
    return run_on_main(*this, [this, &desc]() -> Result<void> {
        if (m->find(desc.label) != nullptr) {
            return Error("a window labelled " + desc.label + " already exists");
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
        g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
        g_signal_connect(w.view, "create", G_CALLBACK(on_create), nullptr);
        g_signal_connect(w.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
        g_signal_connect(w.view, "user-message-received", G_CALLBACK(on_user_message), &w);
        g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button_press), &w);
        g_signal_connect(w.view, "button-release-event", G_CALLBACK(on_button_release), &w);
        if (overlay) {
            g_signal_connect(w.view, "enter-notify-event", G_CALLBACK(on_pointer_seen), &w);
            g_signal_connect(w.view, "motion-notify-event", G_CALLBACK(on_pointer_seen), &w);
        }
        g_signal_connect(w.window, "map-event", G_CALLBACK(on_map), &w);
        if (!overlay) {
            g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
        }
        g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), &w);
        g_object_set_data_full(G_OBJECT(w.window), k_shell_label_key, g_strdup(desc.label.c_str()),
                               g_free);
        gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
        gtk_widget_show(GTK_WIDGET(w.view));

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

Result<void> GtkShell::set_size(std::string_view label, SizeD logical) {
    return run_on_main(*this, [&]() -> Result<void> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        const int width = std::max(1, to_int(logical.width));
        const int height = std::max(1, to_int(logical.height));
        if (w->desc.kind == WindowKind::Overlay || !w->desc.resizable) {
            gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
        }
        if (w->desc.kind != WindowKind::Overlay && !w->desc.resizable) {
            fix_size(GTK_WINDOW(w->window), width, height);
        }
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
        return static_cast<double>(gtk_widget_get_scale_factor(w->window));
    });
}

Result<PointI> GtkShell::outer_position(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<PointI> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        const int scale = gtk_widget_get_scale_factor(w->window);
        GdkWindow* gdk_window = gtk_widget_get_window(w->window);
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

Result<bool> GtkShell::is_visible(std::string_view label) {
    return run_on_main(*this, [&]() -> Result<bool> {
        auto* w = m->find(label);
        if (w == nullptr) {
            return m->no_window(label);
        }
        return static_cast<bool>(gtk_widget_get_visible(w->window));
    });
}

void GtkShell::emit_to(std::string_view label, std::string_view event,
                       std::string_view json_payload) {
    if (!is_event_name(event)) {
        return;
    }
    // Only a well-formed JSON value goes into the script, so a payload cannot add code.
    auto payload = nlohmann::json::parse(json_payload, nullptr, false);
    if (payload.is_discarded()) {
        return;
    }
    std::string script = "window.__ZORVI__._dispatch(" + nlohmann::json(std::string(event)).dump() +
                         "," + payload.dump() + ")";
    post([this, label = std::string(label), script = std::move(script)] {
        if (auto* w = m->find(label)) {
            webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void GtkShell::activate_app() {
    post([this] {
        for (auto& w : m->windows) {
            if (gtk_widget_get_visible(w->window)) {
                m->focus_window(*w);
            }
        }
    });
}

void GtkShell::set_command_handler(CommandHandler handler) {
    post([this, handler = std::move(handler)]() mutable { m->handler = std::move(handler); });
}

void GtkShell::set_body_limit(std::function<size_t(std::string_view command)> limit) {
    post([this, limit = std::move(limit)]() mutable { m->body_limit = std::move(limit); });
}

void GtkShell::set_closed_handler(std::function<void(const std::string& label)> handler) {
    post(
        [this, handler = std::move(handler)]() mutable { m->closed_handler = std::move(handler); });
}

std::unique_ptr<ByteBlockWriter> GtkShell::reply_block(size_t size) {
    return memfd_block(size);
}

} // namespace zorvi
