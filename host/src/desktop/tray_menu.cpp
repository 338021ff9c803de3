/*
 * Builds the status-area menu with its texts and routes the menu's clicks. tray_texts names the
 * capture hot key through hotkey_symbols, which splits the text at "+" and names each part with
 * hotkey_token_symbol. build_tray_menu creates the three items, two separators and the menu,
 * records the item handles in app state, and then shows the status item, whose click callback
 * calls on_tray_menu. The capture entry starts a detached thread that waits and then calls
 * dispatch_capture_start; the quit entry asks the shell to end the event loop with status 0.
 */
#include "desktop/tray_menu.h"

#include "assets/icons.h"
#include "base/hotkey_parse.h"
#include "base/log.h"
#include "desktop/capture_hotkey.h"
#include "desktop/settings_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace zorvi {

std::string hotkey_token_symbol(std::string_view token) {
    std::string t = hotkey_part(token);
    if (t == "cmd" || t == "command" || t == "super" || t == "meta") {
        return "Super";
    }
    // The hot-key reader takes "Command or Control" as Control, where no Command key exists.
    if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "commandorcontrol") {
        return "Ctrl";
    }
    if (t == "alt" || t == "option") {
        return "Alt";
    }
    if (t == "shift") {
        return "Shift";
    }
    // A part that is not a modifier is first looked up with hotkey_key_name; only an empty answer
    // falls through to upper-casing.
    if (std::string key = hotkey_key_name(t); !key.empty()) {
        return key;
    }
    // Only ASCII letters change, so "x" becomes "X" and any non-ASCII byte is kept as it is.
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return t;
}

std::string hotkey_symbols(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (true) {
        // With no "+" left, substr(start, npos) takes the rest of the text, so "Cmd+Shift+A" reads
        // as "Cmd", "Shift" and "A" and gives "Super+Shift+A".
        const size_t plus = text.find('+', start);
        const std::string name = hotkey_token_symbol(
            text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (!name.empty()) {
            // A "+" goes only between two names that are not empty, so a leading, trailing or
            // doubled "+" adds no separator.
            out += (out.empty() ? "" : "+") + name;
        }
        if (plus == std::string_view::npos) {
            return out;
        }
        start = plus + 1;
    }
}

TrayTexts tray_texts(const Config& config) {
    std::string symbols = hotkey_symbols(config.hotkeys.capture);
    if (is_chinese(config)) {
        return {"截图  " + symbols, "设置…", "退出 Zorvi"};
    }
    return {"Capture  " + symbols, "Settings…", "Quit Zorvi"};
}

Result<bool> build_tray_menu(App& app, const TrayTexts& texts) {
    Tray& tray = *app.platform.tray;
    auto capture = tray.create_item("capture", texts.capture);
    if (!capture) {
        return capture.error();
    }
    auto settings = tray.create_item("settings", texts.settings);
    if (!settings) {
        return settings.error();
    }
    auto quit = tray.create_item("quit", texts.quit);
    if (!quit) {
        return quit.error();
    }
    auto first_separator = tray.create_separator();
    if (!first_separator) {
        return first_separator.error();
    }
    auto second_separator = tray.create_separator();
    if (!second_separator) {
        return second_separator.error();
    }
    // The order is capture, separator, settings, separator, quit, so each entry stands in its own
    // group.
    auto menu = tray.create_menu({*capture, *first_separator, *settings, *second_separator, *quit});
    if (!menu) {
        return menu.error();
    }
    // The handles are stored only once the menu exists; every earlier failure returns before state
    // is touched.
    app.state.capture_item.set(*capture);
    app.state.settings_item.set(*settings);
    app.state.quit_item.set(*quit);

    IconPixels pixels = tray_icon();
    StatusItemDesc desc;
    desc.icon = RgbaImage{pixels.width, pixels.height,
                          std::vector<uint8_t>(pixels.rgba.begin(), pixels.rgba.end())};
    desc.icon_is_template = true;
    desc.icon_svg = std::string(tray_icon_svg());
    desc.menu = *menu;
    // The callback keeps a raw pointer, so the App must outlive the status item.
    App* handle = &app;
    desc.on_menu_click = [handle](const std::string& id) { on_tray_menu(*handle, id); };
    // A missing icon place is logged and answered with false rather than an error, and the handles
    // stay stored.
    if (auto place = tray.prepare_icon(); !place) {
        log_line(no_icon_place_line(place.error()));
        return false;
    }
    if (auto shown = tray.show_status_item(desc); !shown) {
        return shown.error();
    }
    return true;
}

std::string no_icon_place_line(const Error& why) {
    return "状态栏图标无处存放，不显示状态栏图标；截图热键照常可用，结束进程（SIGTERM）即退出（" +
           why.short_text() + "）";
}

std::optional<std::string> hidden_status_item_line(const Tray::Hosts& hosts) {
    // One host of either kind is enough for the item to be seen.
    if (hosts.item_host || hosts.legacy_tray) {
        return std::nullopt;
    }
    return std::string(
        "状态栏图标暂时无处显示（会话总线上没有 StatusNotifier 宿主，桌面也没有系统托盘），"
        "菜单用不了；截图热键照常可用，结束进程（SIGTERM）即退出");
}

void on_tray_menu(App& app, const std::string& id) {
    if (id == "settings") {
        show_settings_window(app);
    } else if (id == "capture") {
        App* handle = &app;
        try {
            // Capture runs off the main thread so that the handler returns at once and the menu
            // can close during the wait.
            std::thread([handle] { tray_capture_thread(*handle); }).detach();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "[zorvi] cannot start the capture thread: %s\n", e.what());
            // Failing to start the thread ends the process after one line on stderr.
            std::abort();
        }
    } else if (id == "quit") {
        quit_app(app);
    }
}

void quit_app(App& app) {
    app.platform.shell->request_exit(0);
}

void tray_capture_thread(App& app) {
    // A sleep cut short (by a signal, say) is resumed until the whole wait has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(180);
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(deadline - now);
    }
    dispatch_capture_start(app);
}

} // namespace zorvi
