// Runs the real status item and hot keys through setup_app on GTK's loop, with a shell that has
// no windows, and reports on standard output what the GUI tests wait for:
//   zorvi_tray_probe [--hotkey TEXT] [--swap TEXT] [--retitle TEXT]
// --hotkey stores TEXT as the configured hot key before setup; --swap unregisters it after setup
// and registers TEXT instead; --retitle sets the capture entry's text from another thread when
// the probe gets SIGUSR1.
#include "app/setup.h"
#include "base/hotkey_parse.h"
#include "config/config_file.h"
#include "context/app.h"
#include "desktop/capture_hotkey.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/screen_x11.h"
#include "platform/linux/tray_appindicator.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace zorvi {
namespace {

// Prints one tagged line and flushes it at once, so a test reading the pipe sees each report as it
// happens.
void say(const std::string& line) {
    std::printf("[probe] %s\n", line.c_str());
    std::fflush(stdout);
}

// The loop operations of the window shell; this program opens no window.
class LoopShell final : public Shell {
public:
    bool is_main_thread() const override {
        // True only on the thread that currently owns GLib's default context, which is the thread
        // running gtk_main.
        return g_main_context_is_owner(g_main_context_default()) != 0;
    }
    void post(std::function<void()> task) override {
        // GLib passes the task as a raw pointer, so it is boxed on the heap; the destroy callback
        // below deletes the box once the source is done with it.
        auto* boxed = new std::function<void()>(std::move(task));
        // With a null context this targets the default context: the task runs at once when the
        // caller already owns it, otherwise on the loop's next turn.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Reported after every posted task, so tests can wait for work handed to the main
                // thread.
                say("posted task ran");
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void request_exit(int code) override {
        // Stored before quitting the loop; main returns this code once gtk_main comes back.
        exit_code = code;
        gtk_main_quit();
    }
    // The probe has no windows, so each window query fails or does nothing.
    Result<void> build_window(const WindowDesc&) override { return Error("no windows here"); }
    bool has_window(std::string_view) override { return false; }
    std::vector<std::string> window_labels() override { return {}; }
    void show(std::string_view) override {}
    void hide(std::string_view) override {}
    void close(std::string_view) override {}
    void flush_closes() override {}
    void unminimize(std::string_view) override {}
    void focus(std::string_view) override {}
    void set_title(std::string_view, std::string_view) override {}
    Result<void> set_size(std::string_view, SizeD) override { return Error("no windows here"); }
    Result<void> set_position(std::string_view, PointD) override {
        return Error("no windows here");
    }
    Result<double> scale_factor(std::string_view) override { return Error("no windows here"); }
    Result<PointI> outer_position(std::string_view) override { return Error("no windows here"); }
    Result<SizeU> inner_size(std::string_view) override { return Error("no windows here"); }
    Result<SizeU> outer_size(std::string_view) override { return Error("no windows here"); }
    Result<bool> is_visible(std::string_view) override { return Error("no windows here"); }
    void emit_to(std::string_view, std::string_view, std::string_view) override {}
    void activate_app() override {}
    void set_command_handler(CommandHandler) override {}

    // Returned when the loop ends without request_exit having set a code.
    int exit_code = 3;
};

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    using namespace zorvi;
    gtk_init(&argc, &argv);
    std::optional<std::string> hotkey, swap, retitle;
    // Flags are read as pairs; `i + 1 < argc` makes sure each has a value. An unknown flag is
    // skipped together with its value, and a flag in last place is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hotkey") == 0) {
            hotkey = argv[i + 1];
        } else if (std::strcmp(argv[i], "--swap") == 0) {
            swap = argv[i + 1];
        } else if (std::strcmp(argv[i], "--retitle") == 0) {
            retitle = argv[i + 1];
        }
    }

    LoopShell shell;
    TrayAppIndicator tray;
    HotKeysX11 hotkeys;
    App app;
    app.platform.shell = &shell;
    app.platform.tray = &tray;
    app.platform.hotkeys = &hotkeys;
    // Set before setup_app so that a press arriving once the key is registered already reaches the
    // capture code, and the test sees each event reported first.
    hotkeys.set_handler([&app](KeyState state) {
        say(state == KeyState::Pressed ? "hot key pressed" : "hot key released");
        on_capture_hotkey(app, state);
    });
    ScreenX11 screen;
    app.platform.screen = &screen;
    if (hotkey) {
        // Setup reads the hot key from the settings file.
        Config config;
        // Written to the settings file and not into `app`, because setup loads the hot key from
        // the file.
        config.hotkeys.capture = *hotkey;
        if (auto saved = save_config(config); !saved) {
            std::fprintf(stderr, "cannot write the settings: %s\n",
                         saved.error().long_text().c_str());
            return 1;
        }
    }
    // All platform pointers are set by this point; setup registers the status item and the hot key
    // with them.
    if (auto r = setup_app(app); !r) {
        std::fprintf(stderr, "error while running Zorvi: %s\n", r.error().long_text().c_str());
        return 1;
    }
    if (swap) {
        // The key currently in force, read after setup has loaded the settings.
        std::string old = app.state.config.get().hotkeys.capture;
        auto swap_one = [&](const std::string& text, bool add) {
            auto chord = parse_hotkey(text);
            // A text that does not parse is reported with its parse error, and the facility is not
            // called.
            auto done = !chord ? Result<void>(chord.error())
                        : add  ? hotkeys.register_shortcut(*chord)
                               : hotkeys.unregister_shortcut(*chord);
            say((add ? "register " : "unregister ") + text + ": " +
                (done ? "ok" : done.error().short_text()));
        };
        // Unregistering the old key first frees the grab before the new one is taken; each outcome
        // is printed as "ok" or the error's short text.
        swap_one(old, false);
        swap_one(*swap, true);
    }
    struct Retitle {
        App* app;
        std::string text;
    } retitle_request{&app, retitle.value_or("")};
    if (retitle) {
        // GLib delivers SIGUSR1 as a source on the main loop, so the callback runs on the main
        // thread and not inside a signal handler.
        g_unix_signal_add(
            SIGUSR1,
            [](gpointer data) -> gboolean {
                auto* r = static_cast<Retitle*>(data);
                // The text is set from a second thread, joined at once, to exercise the one tray
                // call that may be made off the main thread.
                std::thread([r] { r->app->state.capture_item.get()->set_text(r->text); }).join();
                say("retitled");
                // Keeps the source, so each later SIGUSR1 retitles again.
                return G_SOURCE_CONTINUE;
            },
            &retitle_request);
    }
    // Printed only after setup has succeeded, so tests start acting once the item and the key are
    // in place.
    say("ready");
    gtk_main();
    say("exit " + std::to_string(shell.exit_code));
    return shell.exit_code;
}
