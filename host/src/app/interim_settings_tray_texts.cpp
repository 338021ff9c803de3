// Stand-in for the menu-text functions until the status-bar menu lands; removed at merge.
#include "app/interim_settings_tray_texts.h"

#include "base/utf8.h"

namespace zorvi {
namespace {

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string ascii_upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The token is trimmed and lowercased. Modifier names, including the cmdorctrl aliases, each map
// to one symbol, and anything else is uppercased, so "k" becomes "K".
std::string token_symbol(std::string_view token) {
    std::string t = ascii_lower(trim_unicode(token));
    if (t == "cmd" || t == "command" || t == "super" || t == "meta" || t == "cmdorctrl" ||
        t == "commandorcontrol") {
        return "\u2318";
    }
    if (t == "ctrl" || t == "control") {
        return "\u2303";
    }
    if (t == "alt" || t == "option") {
        return "\u2325";
    }
    if (t == "shift") {
        return "\u21e7";
    }
    return ascii_upper(t);
}

} // namespace

// Splits on every '+', keeping empty pieces: "ctrl+shift+a" gives three tokens. When find returns
// npos, substr runs to the end of the text and that token is the last one.
std::string hotkey_symbols(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t plus = text.find('+', start);
        out += token_symbol(text.substr(start, plus - start));
        if (plus == std::string_view::npos) {
            return out;
        }
        start = plus + 1;
    }
}

// The capture hotkey's symbols follow the capture label after two spaces. The texts are Chinese
// when is_chinese says so, and English otherwise.
TrayTexts tray_texts(const Config& config) {
    std::string symbols = hotkey_symbols(config.hotkeys.capture);
    if (is_chinese(config)) {
        return {"截图  " + symbols, "设置…", "退出 Zorvi"};
    }
    return {"Capture  " + symbols, "Settings…", "Quit Zorvi"};
}

} // namespace zorvi
