// Stand-in for the settings-file functions until the configuration file lands; removed at merge.
#include "commands/args.h"
#include "config/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zorvi {
namespace {

using Json = nlohmann::json;

// A key that is absent leaves `out` as it was, so the field keeps the value it already had; a key
// whose value is not a JSON string fails with an error naming "a string" and leaves `out`
// untouched.
Result<void> read_string(const Json& section, const char* key, std::string& out) {
    auto it = section.find(key);
    if (it == section.end()) {
        return ok_result();
    }
    if (!it->is_string()) {
        return Error(json_type_error(*it, "a string"));
    }
    out = it->get<std::string>();
    return ok_result();
}

// Same rule as read_string, for booleans: absent keeps the current value; a number or string such
// as "true" is a type error, not converted.
Result<void> read_bool(const Json& section, const char* key, bool& out) {
    auto it = section.find(key);
    if (it == section.end()) {
        return ok_result();
    }
    if (!it->is_boolean()) {
        return Error(json_type_error(*it, "a boolean"));
    }
    out = it->get<bool>();
    return ok_result();
}

// ordered_json keeps insertion order, so both pretty_config and compact_config put the sections as
// general, hotkeys, capture, and the fields in the order assigned here.
nlohmann::ordered_json to_json(const Config& c) {
    nlohmann::ordered_json j;
    j["general"]["language"] = c.general.language;
    j["general"]["launch_at_login"] = c.general.launch_at_login;
    j["hotkeys"]["capture"] = c.hotkeys.capture;
    j["capture"]["save_dir"] = c.capture.save_dir;
    j["capture"]["auto_save"] = c.capture.auto_save;
    j["capture"]["mode_bar"] = c.capture.mode_bar;
    j["capture"]["magnifier"] = c.capture.magnifier;
    j["capture"]["ocr_lang"] = c.capture.ocr_lang;
    return j;
}

// The message is the strerror text followed by " (os error N)", where N is the numeric code passed
// in.
Error os_error(int code) {
    return Error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

} // namespace

// Starts from a default-built Config and overwrites only what the document holds: a missing
// section or field keeps its default, while a top level or section that is not an object fails
// with the struct name given.
Result<Config> read_config(const Json& doc) {
    if (!doc.is_object()) {
        return Error(json_type_error(doc, "struct Config"));
    }
    Config c;
    // A null pointer in a success result means the section is absent, which differs from an error:
    // absent is fine, a non-object value is not.
    auto section = [&](const char* key, const char* type) -> Result<const Json*> {
        auto it = doc.find(key);
        if (it == doc.end()) {
            return static_cast<const Json*>(nullptr);
        }
        if (!it->is_object()) {
            return Error(json_type_error(*it, type));
        }
        return &*it;
    };
    auto general = section("general", "struct General");
    if (!general) {
        return general.error();
    }
    if (*general != nullptr) {
        // Every read in the braced list runs, left to right, before the loop looks at the results;
        // the error returned is the first failure in listed order, and c is dropped on any error,
        // so partial assignments never escape.
        for (auto r : {read_string(**general, "language", c.general.language),
                       read_bool(**general, "launch_at_login", c.general.launch_at_login)}) {
            if (!r) {
                return r.error();
            }
        }
    }
    auto hotkeys = section("hotkeys", "struct Hotkeys");
    if (!hotkeys) {
        return hotkeys.error();
    }
    if (*hotkeys != nullptr) {
        if (auto r = read_string(**hotkeys, "capture", c.hotkeys.capture); !r) {
            return r.error();
        }
    }
    auto capture = section("capture", "struct Capture");
    if (!capture) {
        return capture.error();
    }
    if (*capture != nullptr) {
        for (auto r : {read_string(**capture, "save_dir", c.capture.save_dir),
                       read_bool(**capture, "auto_save", c.capture.auto_save),
                       read_bool(**capture, "mode_bar", c.capture.mode_bar),
                       read_bool(**capture, "magnifier", c.capture.magnifier),
                       read_string(**capture, "ocr_lang", c.capture.ocr_lang)}) {
            if (!r) {
                return r.error();
            }
        }
    }
    return c;
}

std::string pretty_config(const Config& config) {
    // dump(2) indents each level by two spaces; the newline ends the file's last line.
    return to_json(config).dump(2) + "\n";
}

std::string compact_config(const Config& config) {
    return to_json(config).dump();
}

Reply reply_config(const Result<Config>& result) {
    if (!result) {
        return Reply::error(result.error().short_text());
    }
    return Reply::json(compact_config(*result));
}

std::filesystem::path config_file_path() {
    // XDG_CONFIG_HOME counts only when it starts with '/': a relative or empty value falls through
    // to HOME/.config, and with no HOME the base is /tmp/.config.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base =
        xdg != nullptr && xdg[0] == '/'
            ? std::filesystem::path(xdg)
            : std::filesystem::path(home != nullptr ? home : "/tmp") / ".config";
    return base / "app.zorvi.desktop" / "config.json";
}

Result<void> save_config(const Config& config) {
    auto path = config_file_path();
    std::error_code ec;
    // An existing folder is not an error here; only a real failure sets ec.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return os_error(ec.value());
    }
    // Binary mode writes the bytes without newline translation, and trunc empties any existing
    // file before the new content goes in.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return os_error(errno);
    }
    out << pretty_config(config);
    out.close();
    // close() flushes the buffer, so a write that fails only on flush shows up in the stream state
    // checked here.
    if (!out) {
        return os_error(errno);
    }
    return ok_result();
}

} // namespace zorvi
