#include "desktop/capture_hotkey.h"

#include "base/hotkey_parse.h"
#include "base/log.h"
#include "base/stage_trace.h"
#include "capture/start_capture.h"

namespace zorvi {

void attach_capture_hotkey(App& app) {
    App* handle = &app;
    app.platform.hotkeys->set_handler(
        [handle](KeyState state) { on_capture_hotkey(*handle, state); });
}

Result<void> swap_capture_hotkey(HotKeys& hotkeys, const std::string& old_text,
                                 const std::string& new_text) {
    auto chord = parse_hotkey(new_text);
    if (!chord) {
        return chord.error();
    }
    // The old key may never have been registered (taken at start-up, or a text that does not
    // parse); nothing to undo then.
    auto old = parse_hotkey(old_text);
    if (old) {
        (void)hotkeys.unregister_shortcut(*old);
    }
    auto registered = hotkeys.register_shortcut(*chord);
    if (registered) {
        log_line("热键改为 " + new_text);
        return ok_result();
    }
    if (old) {
        (void)hotkeys.register_shortcut(*old);
    }
    return registered.error();
}

void register_capture_hotkey(App& app, const std::string& text) {
    auto chord = parse_hotkey(text);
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
    trace_stage("hotkey");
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
