#include "commands/config_commands.h"

#include "base/hotkey_parse.h"
#include "base/log.h"
#include "base/utf8.h"
#include "config/config_file.h"
#include "desktop/settings_window.h"
#include "desktop/tray_menu.h"
#include "ipc/args.h"

#include <string_view>

namespace zorvi {
namespace {

// Picks the text of a failure by the language of the record being submitted.
std::string by_language(const Config& config, std::string zh, std::string en) {
    return is_chinese(config) ? std::move(zh) : std::move(en);
}

Config normalised(Config config) {
    config.hotkeys.capture = trim_unicode(config.hotkeys.capture);
    if (config.hotkeys.capture.empty()) {
        config.hotkeys.capture = Hotkeys{}.capture;
    }
    if (config.general.language != "zh") {
        config.general.language = "en";
    }
    return config;
}

// Replaces the registered capture hot key; on failure the old one is registered again, so that
// a refused key never leaves the user without one. A text that does not parse changes nothing.
Result<void> swap_hotkey(HotKeys& hotkeys, const std::string& old_text, const Config& next) {
    auto refused = [&](const Error& why) {
        const std::string sym = hotkey_symbols(next.hotkeys.capture);
        const std::string& err = why.short_text();
        return Error(by_language(
            next, "快捷键 " + sym + " 无法注册：" + err + "。可能被其他应用占用",
            "Could not register " + sym + ": " + err + ". It may be in use by another app"));
    };
    auto chord = parse_hotkey(next.hotkeys.capture);
    if (!chord) {
        return refused(chord.error());
    }
    // The old key may never have been registered (taken at start-up, or a text that does not
    // parse); nothing to undo then.
    auto old = parse_hotkey(old_text);
    if (old) {
        (void)hotkeys.unregister_shortcut(*old);
    }
    auto registered = hotkeys.register_shortcut(*chord);
    if (registered) {
        log_line("热键改为 " + next.hotkeys.capture);
        return ok_result();
    }
    if (old) {
        (void)hotkeys.register_shortcut(*old);
    }
    return refused(registered.error());
}

// The error's message is the detail of the login-item failure.
Result<void> apply_login_item(LoginItem& item, bool wanted) {
    LoginItemStatus status = item.status();
    bool in_line = status == LoginItemStatus::Unavailable
                       ? !wanted
                       : (status == LoginItemStatus::Enabled) == wanted;
    if (in_line) {
        return ok_result();
    }
    if (item.status() == LoginItemStatus::Unavailable) {
        return Error("SMAppService 不可用");
    }
    auto changed = wanted ? item.register_item() : item.unregister_item();
    if (changed) {
        return ok_result();
    }
    const std::string& detail = changed.error().short_text();
    return Error(detail.empty() ? std::string("未知错误") : detail);
}

void set_item_text(Guarded<std::shared_ptr<MenuItem>>& slot, const std::string& text) {
    slot.with([&](std::shared_ptr<MenuItem>& item) {
        if (item) {
            item->set_text(text);
        }
    });
}

void retitle(App& app, const Config& next) {
    TrayTexts texts = tray_texts(next);
    set_item_text(app.state.capture_item, texts.capture);
    set_item_text(app.state.settings_item, texts.settings);
    set_item_text(app.state.quit_item, texts.quit);
    if (auto label = settings_window(app)) {
        app.platform.shell->set_title(*label, settings_title(next));
    }
}

// The hidden overlay pages reload on this event and so read the new record.
void reset_overlays(Shell& shell) {
    for (const auto& label : shell.window_labels()) {
        if (std::string_view(label).starts_with("overlay-")) {
            shell.emit_to(label, "zorvi://reset", "null");
        }
    }
}

} // namespace

Reply get_config(App& app, const CommandCall& call) {
    (void)call;
    Config copy = app.state.config.get();
    copy.general.launch_at_login = app.platform.login_item->status() == LoginItemStatus::Enabled;
    return reply_config(copy);
}

Reply set_config(App& app, const CommandCall& call) {
    auto arg = take_json(call, "config");
    if (!arg) {
        // The record is the body's own input, so an absent one is reported like an unreadable
        // one, with the absence as the reason.
        return reply_config(invalid_args(call, "config", arg.error().short_text()));
    }
    auto submitted = read_config(*arg);
    if (!submitted) {
        return reply_config(invalid_args(call, "config", submitted.error().short_text()));
    }
    Config old = app.state.config.get();
    Config next = normalised(std::move(*submitted));
    // A record the next start could not load would be lost with every other setting: refused
    // before anything changes.
    if (const StoreCheck check = check_storable(next); !check.ok()) {
        const std::string size = std::to_string(check.file_bytes);
        const std::string cap = std::to_string(k_config_file_max_bytes);
        return reply_config(Error(
            check.fits
                ? by_language(next, "设置无法保存：写下的文件读不回同样的设置",
                              "Settings could not be saved: the file would not read back "
                              "the same")
                : by_language(next, "设置过大，无法保存：" + size + " 字节，上限 " + cap + " 字节",
                              "Settings too large to save: " + size + " bytes, at most " + cap)));
    }

    if (next.hotkeys.capture != old.hotkeys.capture) {
        if (auto r = swap_hotkey(*app.platform.hotkeys, old.hotkeys.capture, next); !r) {
            return reply_config(r.error());
        }
    }
    if (auto r = apply_login_item(*app.platform.login_item, next.general.launch_at_login); !r) {
        return reply_config(
            Error(by_language(next, "设置登录项失败：" + r.error().short_text(),
                              "Could not update login item: " + r.error().short_text())));
    }
    if (auto r = save_config(next); !r) {
        return reply_config(
            Error(by_language(next, "写入配置失败：" + r.error().short_text(),
                              "Could not write config: " + r.error().short_text())));
    }
    if (next.hotkeys.capture != old.hotkeys.capture ||
        next.general.language != old.general.language) {
        retitle(app, next);
    }
    app.state.config.set(clone_config(next));
    reset_overlays(*app.platform.shell);
    return reply_config(next);
}

} // namespace zorvi
