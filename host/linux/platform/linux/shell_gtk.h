#pragma once

#include "base/rgba_image.h"
#include "platform/asset_source.h"
#include "platform/shell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvi {

class KeysKeeper;

// Lets the web processes that the shell starts lay a reply's ArrayBuffer over shared memory
// instead of copying it, by starting them without the engine's primitive gigacage (they only
// load our own pages). Changes the environment, so it runs before any other thread starts; a
// value that the user set is kept.
void allow_mapped_replies();

// The GObject data key under which each GtkWindow the shell builds carries its label (a text),
// so that panels can find the window that asked for them.
inline constexpr const char* k_shell_label_key = "zorvi-label";

// The window shell over GTK 3 and WebKitGTK. The thread that constructs it is the main thread;
// it must have called gtk_init. Pages are served from `pages` under zorvi://localhost/, and
// `bridge_script` (the page side of the bridge) runs in every page before the page's scripts.
class GtkShell : public Shell {
public:
    GtkShell(const AssetSource& pages, std::string bridge_script);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Runs the event loop on the main thread until an exit is requested and returns its code.
    // `setup` runs once as the loop starts, before any event is handled; its failure is
    // reported on standard error and ends the loop with code 1.
    int run(std::function<Result<void>()> setup);
    // The exit code asked for so far, if any (for hosts that drive the loop themselves).
    std::optional<int> exit_requested() const;

    // The icon of every window that sets none of its own.
    void set_default_icon(const RgbaImage& icon);
    // What hands the keys on when one of the program's windows goes: for the file panels too.
    KeysKeeper& keys_keeper();

    bool is_main_thread() const override;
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
    void set_body_limit(std::function<size_t(std::string_view command)> limit) override;
    void set_closed_handler(std::function<void(const std::string& label)> handler) override;
    std::unique_ptr<ByteBlockWriter> reply_block(size_t size) override;

    struct Impl;

protected:
    // The shell's own state, for extensions that tests build on it. Main thread only.
    Impl& impl() { return *m; }

private:
    std::unique_ptr<Impl> m;
};

} // namespace zorvi
