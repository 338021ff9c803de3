/*
 * Ties the platform's global shortcut to starting a capture. attach_capture_hotkey sends every key
 * event to on_capture_hotkey, which ignores releases and passes presses to dispatch_capture_start;
 * that runs start_capture on the main thread, directly or by posting to the loop.
 * register_capture_hotkey parses the configured text and only logs the outcome.
 */
#include "desktop/capture_hotkey.h"

#include "base/hotkey_parse.h"
#include "base/log.h"
#include "capture/start_capture.h"

namespace zorvi {

void attach_capture_hotkey(App& app) {
    // The handler keeps a raw pointer, so the App must outlive the registration.
    App* handle = &app;
    app.platform.hotkeys->set_handler(
        [handle](KeyState state) { on_capture_hotkey(*handle, state); });
}

void register_capture_hotkey(App& app, const std::string& text) {
    auto chord = parse_hotkey(text);
    // A parse failure is carried into the same result as a registration failure, so both end in
    // one log line.
    auto registered =
        chord ? app.platform.hotkeys->register_shortcut(*chord) : Result<void>(chord.error());
    if (registered) {
        log_line("热键 " + text + " 已注册");
    } else {
        log_line("热键 " + text + " 注册失败：" + registered.error().short_text() +
                 "。可能被其他应用占用，请在设置里改");
    }
}

void on_capture_hotkey(App& app, KeyState state) {
    if (state == KeyState::Released) {
        return;
    }
    dispatch_capture_start(app);
}

Reply hotkey_support(App& app, const CommandCall&) {
    return Reply::json_value({{"global", app.platform.hotkeys->binds_global_keys()}});
}

void dispatch_capture_start(App& app) {
    App* handle = &app;
    auto task = [handle] { start_capture(*handle); };
    if (app.platform.shell->is_main_thread()) {
        task();
        return;
    }
    app.platform.shell->post(task);
}

} // namespace zorvi
