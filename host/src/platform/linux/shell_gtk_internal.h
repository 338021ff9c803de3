#pragma once

// Shared between the window half (shell_gtk.cpp) and the bridge half (bridge_scheme.cpp) of
// the GTK shell. Everything here is touched on the main thread only.
#include "platform/linux/bridge_protocol.h"
#include "platform/linux/keys_keeper_x11.h"
#include "platform/linux/shell_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {

// The last primary press on a webview, which a drag-region move starts from.
struct PressInfo {
    bool valid = false;
    int button = 0;
    int root_x = 0;
    int root_y = 0;
    uint32_t time = 0;
};

struct ShellWindow {
    GtkShell::Impl* impl = nullptr;
    WindowDesc desc;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool close_pending = false;
    // Set when the program itself destroys the window, so that only other closes are reported.
    bool closing_by_program = false;
    // Names this window for deferred work: a successor may take the label before it runs.
    uint64_t serial = 0;
    // An overlay grabs keyboard and pointer while it is shown.
    bool wants_grab = false;
    bool grabbed = false;
    int grab_attempts = 0;
    // Between a press and its release in an overlay: the grab reports every pointer event to
    // this window, wherever the pointer is.
    bool gesture = false;
    // Pressed in since it was shown: from the first press on, the keys stay where the user
    // pressed instead of following the pointer.
    bool pressed = false;
    // A shown toplevel asks for the focus again once the window manager has mapped it.
    bool focus_on_map = false;
    PressInfo press;
};

struct GtkShell::Impl {
    GtkShell* self = nullptr;
    const AssetSource& pages;
    std::string bridge_script;
    std::thread::id main_thread;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows; // creation order
    CommandHandler handler;
    // The most bytes a command's request body may hold; none: every body is read.
    std::function<size_t(std::string_view command)> body_limit;
    // False once the shell is gone, for work that finishes later on the main thread.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::function<void(const std::string& label)> closed_handler;
    GMainLoop* loop = nullptr;
    std::optional<int> exit_code;
    bool shutting_down = false;
    uint64_t next_serial = 1;
    // While flush_closes runs, an empty window list is the gap before successors are built.
    bool flushing = false;
    // GTK speaks Wayland: overlays are fullscreen toplevels (shell_gtk_wayland.cpp).
    bool wayland = false;
    // Hands the keys on when a window of ours that has them is hidden or closed.
    KeysKeeper keys;

    Impl(const AssetSource& p, std::string script) : pages(p), bridge_script(std::move(script)) {}

    ShellWindow* find(std::string_view label);
    ShellWindow* find_view(WebKitWebView* view);
    Error no_window(std::string_view label) const;

    // The bridge: serves the pages and the IPC path of our origin.
    void register_scheme();
    void serve(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request, std::string name);
    void run_builtin(CommandCall call);
    // The limit the body of the command `name` is held to.
    size_t body_limit_of(std::string_view name) const;
    // Both transports end here: JSON arguments are parsed, then the call is routed.
    void dispatch_json(CommandCall call, std::string_view body);
    // JSON arguments already parsed; none when they were not one JSON document.
    void dispatch_args(CommandCall call, std::optional<nlohmann::json> args);
    void dispatch(CommandCall call);
    // The user-message transport of our web process extension; false for other messages.
    bool serve_message(WebKitWebView* view, WebKitUserMessage* message);

    void begin_move(ShellWindow& w);
    void close_now(uint64_t serial);
    void show_window(ShellWindow& w);
    void hide_window(ShellWindow& w);
    void focus_window(ShellWindow& w);
    void try_grab(ShellWindow& w);
    void release_grab(ShellWindow& w);
    void take_keys(ShellWindow& w);
    void activate_mapped(ShellWindow& w);
    void hold_gesture(ShellWindow& w);
    void end_gesture(ShellWindow& w);
    void follow_pointer(ShellWindow& w);
    // A Wayland overlay on a layer of the compositor takes the keys from the others.
    void wayland_keys_to(ShellWindow& w);
    void window_destroyed(ShellWindow* w);
};

// The overlay window on a Wayland display (shell_gtk_wayland.cpp). A Wayland client can neither
// place a window nor grab the keyboard. Where the compositor offers layer surfaces
// (wlr-layer-shell: sway and the other wlroots compositors, KDE), an overlay is a surface of the
// overlay layer on its output, above every window (fullscreen ones too, whose state it leaves
// alone), with the keys while the pointer is over it. Elsewhere (GNOME) it is a toplevel without
// decorations made fullscreen on the output at its place; the compositor gives it the keys when
// it maps it on the output the user works on, and as the pointer moves or clicks onto another
// output's overlay.
bool is_wayland_display();
GtkWidget* new_wayland_overlay(const WindowDesc& desc);
void show_wayland_overlay(ShellWindow& w);
void focus_wayland_overlay(ShellWindow& w);

// Event names are plain words joined by '-', '/', ':' or '_', so that they cannot change the
// dispatch script they are written into.
inline bool is_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

// The shell's own operations (events, the calling window) take no more than an event name.
inline constexpr size_t k_builtin_body_limit = 64 * 1024;

// The error for a request body over its command's limit; both transports give it.
std::string body_too_large_text(std::string_view command, size_t limit);

// Where the web process extension is loaded from: this program's folder of it
// (base/program_files), the build tree's or the installed one.
std::string web_extensions_dir();

// Runs `task` on the main thread of the default context: at once when called there.
void invoke_on_main(std::function<void()> task);

// Holds a call until its one reply and hands that reply to `send` on the main thread; usable
// from any thread. A body that drops its call without answering must not leave the page
// waiting, so the last copy of the responder answers for it.
class MainThreadResponder : public Responder {
public:
    MainThreadResponder(std::string name, std::function<void(Reply)> send)
        : m_name(std::move(name)), m_send(std::move(send)) {}
    ~MainThreadResponder() override {
        if (!m_done.exchange(true)) {
            deliver(Reply::error("command " + m_name + " ended without a reply"));
        }
    }
    void reply(Reply reply) override {
        if (!m_done.exchange(true)) {
            deliver(std::move(reply));
        }
    }

private:
    void deliver(Reply reply) {
        invoke_on_main([send = std::move(m_send), reply = std::move(reply)]() mutable {
            send(std::move(reply));
        });
    }

    std::string m_name;
    std::function<void(Reply)> m_send;
    std::atomic<bool> m_done{false};
};

// Runs `f` on the main thread and waits for its value.
template <typename F> auto run_on_main(const GtkShell& shell, F&& f) -> decltype(f()) {
    if (shell.is_main_thread()) {
        return f();
    }
    std::packaged_task<decltype(f())()> task(std::forward<F>(f));
    auto result = task.get_future();
    invoke_on_main([&task] { task(); });
    return result.get();
}

} // namespace zorvi
