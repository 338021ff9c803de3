#pragma once

#include "platform/shell.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zorvi {

// A window shell that keeps its windows in memory and records what the core asked of it.
// Posted tasks run at once; close is carried out at once unless `defer_close` is set, in which
// case run_deferred() carries out the pending closes (the real shell's "after this step").
class FakeShell : public Shell {
public:
    struct Window {
        WindowDesc desc;
        bool visible = false;
        bool focused = false;
        bool minimized = false;
        std::string title;
        SizeD size;
        PointD position;
    };
    struct Event {
        std::string label;
        std::string event;
        std::string payload;
    };

    bool is_main_thread() const override { return main_thread; }
    void post(std::function<void()> task) override;
    void request_exit(int code) override;
    Result<void> build_window(const WindowDesc& desc) override;
    bool has_window(std::string_view label) override;
    std::vector<std::string> window_labels() override;
    void show(std::string_view label) override;
    void hide(std::string_view label) override;
    void close(std::string_view label) override;
    void flush_closes() override;
    void unminimize(std::string_view label) override;
    void focus(std::string_view label) override;
    void set_title(std::string_view label, std::string_view title) override;
    Result<void> set_size(std::string_view label, SizeD logical) override;
    Result<void> set_position(std::string_view label, PointD logical) override;
    Result<double> scale_factor(std::string_view label) override;
    Result<PointI> outer_position(std::string_view label) override;
    Result<SizeU> inner_size(std::string_view label) override;
    Result<SizeU> outer_size(std::string_view label) override;
    Result<bool> is_visible(std::string_view label) override;
    void emit_to(std::string_view label, std::string_view event,
                 std::string_view json_payload) override;
    void activate_app() override;
    void set_command_handler(CommandHandler handler) override;
    void set_closed_handler(std::function<void(const std::string& label)> handler) override;

    void run_deferred();
    // The user or the window manager closes a window: it goes, and the closed handler hears of it.
    void user_closes(const std::string& label);

    // Settings and records, public for tests.
    bool main_thread = true;
    bool defer_close = false;
    double scale = 1.0;
    // Sizes and positions are kept in whole logical pixels, rounded, as GTK keeps them.
    bool whole_pixels = false;
    // Builds fail with this text while set.
    std::optional<std::string> fail_build;
    std::optional<int> exit_code;
    int activations = 0;
    int builds = 0;
    int flushes = 0;
    std::vector<std::string> closes_requested;
    std::vector<Event> events;
    std::vector<std::string> log; // "show overlay-1", "hide overlay-1", "focus …", …
    std::map<std::string, Window> windows;
    std::vector<std::string> order; // labels in creation order
    CommandHandler handler;
    std::function<void(const std::string& label)> closed_handler;

private:
    Window* find(std::string_view label);
    std::vector<std::string> m_pending_close;
    std::recursive_mutex m_mutex;
};

} // namespace zorvi
