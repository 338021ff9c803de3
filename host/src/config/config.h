#pragma once

#include <string>

namespace zorvi {

struct General {
    std::string language = "en";
    bool launch_at_login = false;
    bool operator==(const General&) const = default;
};

struct Hotkeys {
    std::string capture = "Cmd+Shift+A";
    bool operator==(const Hotkeys&) const = default;
};

struct Capture {
    std::string save_dir;
    bool auto_save = false;
    bool mode_bar = true;
    bool magnifier = true;
    std::string ocr_lang = "zh-Hans";
    bool operator==(const Capture&) const = default;
};

// The settings record: flat, closed, every field with a default. Replaced whole, never changed
// in place.
struct Config {
    General general;
    Hotkeys hotkeys;
    Capture capture;
    bool operator==(const Config&) const = default;
};

// A deep copy (the record owns all of its strings).
inline Config clone_config(const Config& c) {
    return c;
}

// The language rule: Chinese only for exactly "zh".
inline bool is_chinese(const Config& c) {
    return c.general.language == "zh";
}

} // namespace zorvi
