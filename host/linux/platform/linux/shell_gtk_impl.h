#pragma once

// The state of the GTK shell, one per shell, touched on the main thread only. Its parts live in
// the files named beside each group of members.
#include "bridge/bridge_router.h"
#include "platform/linux/keys_keeper_x11.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/shell_window_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {

// The shell's windows as the bridge's router reaches them, by label (bridge_scheme.cpp).
class ShellBridgeWindows : public BridgeWindows {
public:
    explicit ShellBridgeWindows(GtkShell::Impl& impl) : m_impl(impl) {}
    bool has_window(std::string_view label) override;
    void close_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    bool start_dragging(std::string_view label) override;

private:
    GtkShell::Impl& m_impl;
};

struct GtkShell::Impl {
    GtkShell* self = nullptr;
    const AssetSource& pages;
    std::string bridge_script;
    std::thread::id main_thread;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows; // creation order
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
    // Every call of a page ends in the router; the shell's own operations reach the calling
    // window through `bridge_windows`.
    ShellBridgeWindows bridge_windows{*this};
    BridgeRouter router{bridge_windows};

    Impl(const AssetSource& p, std::string script) : pages(p), bridge_script(std::move(script)) {}

    // The windows (shell_windows_gtk.cpp): built, shown, hidden, focused, moved and closed.
    ShellWindow* find(std::string_view label);
    ShellWindow* find_view(WebKitWebView* view);
    Error no_window(std::string_view label) const;
    void begin_move(ShellWindow& w);
    void close_now(uint64_t serial);
    void show_window(ShellWindow& w);
    void hide_window(ShellWindow& w);
    // Shown to the user: mapped, and not veiled.
    static bool is_shown(const ShellWindow& w);
    void focus_window(ShellWindow& w);
    void activate_mapped(ShellWindow& w);
    void window_destroyed(ShellWindow* w);

    // The overlays' input (overlay_input_gtk.cpp): grabs, keys, gestures and the veil.
    void veil(ShellWindow& w, bool veiled);
    // Whether a hidden overlay may stay mapped under its veil on this screen.
    bool may_veil(const ShellWindow& w) const;
    void try_grab(ShellWindow& w);
    void release_grab(ShellWindow& w);
    void take_keys(ShellWindow& w);
    void hold_gesture(ShellWindow& w);
    void end_gesture(ShellWindow& w);
    void follow_pointer(ShellWindow& w);
    // A Wayland overlay on a layer of the compositor takes the keys from the others
    // (shell_gtk_wayland.cpp).
    void wayland_keys_to(ShellWindow& w);

    // The bridge (bridge_scheme.cpp, bridge_message.cpp): serves the pages and the IPC path of
    // our origin.
    void register_scheme();
    void serve(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request, std::string name);
    // The user-message transport of our web process extension; false for other messages.
    bool serve_message(WebKitWebView* view, WebKitUserMessage* message);
};

} // namespace zorvi
