#pragma once

#include "base/result.h"
#include "platform/command.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

struct PointD {
    double x = 0;
    double y = 0;
};
struct SizeD {
    double width = 0;
    double height = 0;
};
struct PointI {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PointI&) const = default;
};
struct SizeU {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const SizeU&) const = default;
};

enum class WindowKind {
    // An ordinary top-level window (settings, pins).
    Toplevel,
    // A full-display overlay: on X11 an override-redirect popup that grabs keyboard and pointer
    // while it is shown.
    Overlay,
};

// What a window is built from. Sizes and positions are logical (points).
struct WindowDesc {
    std::string label;
    std::string page; // relative page address, "overlay.html"
    std::string title;
    SizeD inner_size{800, 600};
    std::optional<PointD> position; // none: centred on the primary monitor
    WindowKind kind = WindowKind::Toplevel;
    bool resizable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool all_workspaces = false;
    bool skip_taskbar = false;
    bool shadow = true;
    // Windows of the same non-empty group share one web process.
    std::string process_group;
    // Runs in the main frame before the page's own scripts, on every load.
    std::string init_script;
};

// The window shell: main-thread loop, windows with webviews, events and the command bridge.
// Every window operation may be called from any thread; changes are posted to the main thread
// and queries wait for its answer. Changing operations report no failure.
class Shell {
public:
    virtual ~Shell() = default;

    virtual bool is_main_thread() const = 0;
    // Runs `task` on the main thread: at once when already there, else posted.
    virtual void post(std::function<void()> task) = 0;
    // Ends the event loop; the process exits with `code`.
    virtual void request_exit(int code) = 0;

    // Refused while a window still holds the label.
    virtual Result<void> build_window(const WindowDesc& desc) = 0;
    virtual bool has_window(std::string_view label) = 0;
    // Labels of all windows, in creation order.
    virtual std::vector<std::string> window_labels() = 0;

    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    // Carried out after the current main-thread step.
    virtual void close(std::string_view label) = 0;
    // Carries out at once the close requests still pending, so that their labels are free when
    // it returns. Main thread only; it runs no other work of the main loop.
    virtual void flush_closes() = 0;
    virtual void unminimize(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual void set_title(std::string_view label, std::string_view title) = 0;
    virtual Result<void> set_size(std::string_view label, SizeD logical) = 0;
    virtual Result<void> set_position(std::string_view label, PointD logical) = 0;

    virtual Result<double> scale_factor(std::string_view label) = 0;
    // Physical pixels.
    virtual Result<PointI> outer_position(std::string_view label) = 0;
    virtual Result<SizeU> inner_size(std::string_view label) = 0;
    virtual Result<SizeU> outer_size(std::string_view label) = 0;
    virtual Result<bool> is_visible(std::string_view label) = 0;

    // Sends an event with a JSON payload to the webview of one window.
    virtual void emit_to(std::string_view label, std::string_view event,
                         std::string_view json_payload) = 0;

    // Brings the application forward (activation ignoring other applications).
    virtual void activate_app() = 0;

    virtual void set_command_handler(CommandHandler handler) = 0;
    // The most bytes the request body of a command may hold, asked on the main thread when a
    // request arrives. The bridge refuses a longer body with "the body of command {} is larger
    // than {} bytes" before it has read it whole, and reads long bodies off the main thread.
    // Without a limit every body is read.
    virtual void set_body_limit(std::function<size_t(std::string_view command)> limit) {
        (void)limit;
    }

    // Called on the main thread with the label of a window that the user or the window manager
    // closed (a close button, Alt+F4, WM_DELETE_WINDOW), after it has gone. Windows closed
    // through close() or at exit are not reported.
    virtual void set_closed_handler(std::function<void(const std::string& label)> handler) {
        (void)handler;
    }

    // Memory for a raw-byte reply in the form that this shell hands to a page most cheaply.
    // Any thread.
    virtual std::unique_ptr<ByteBlockWriter> reply_block(size_t size) { return heap_block(size); }
};

} // namespace zorvi
