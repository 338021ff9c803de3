/*
 * Turns the bytes of the settings file into a Config. load_config reads the file with a size cap
 * and hands the bytes to parse_config_file. That function checks the encoding, rejects a
 * byte-order mark and parses one JSON document. It then either takes the legacy top-level hot key
 * or passes the document to read_config. read_config and read_section both go through read_struct,
 * driven by the config_fields tables, so the record and each section accept the same object or
 * array forms. A failure yields an error, never a partly read record.
 */
#include "base/file_read.h"
#include "base/json_document.h"
#include "base/utf8.h"
#include "config/config_fields.h"
#include "config/config_file.h"
#include "ipc/args.h"

#include <optional>
#include <string_view>

namespace zorvi {
namespace {

using nlohmann::json;
using namespace config_fields;

// Lets std::visit take one lambda for each member-pointer type a field can hold.
template <typename... F> struct Overloaded : F... { using F::operator()...; };
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

// Writes the value into the field's member only when its JSON type matches the member's type;
// nothing is converted, so "true" for a boolean fails.
template <typename S> Result<void> read_field(const json& value, const Field<S>& field, S& out) {
    return std::visit(Overloaded{[&](std::string S::*member) -> Result<void> {
                                     if (!value.is_string()) {
                                         return Error(json_type_error(value, "a string"));
                                     }
                                     out.*member = value.get<std::string>();
                                     return ok_result();
                                 },
                                 [&](bool S::*member) -> Result<void> {
                                     if (!value.is_boolean()) {
                                         return Error(json_type_error(value, "a boolean"));
                                     }
                                     out.*member = value.get<bool>();
                                     return ok_result();
                                 }},
                      field.member);
}

// One struct-shaped value, the record or a section: an object by keys (unknown keys ignored,
// missing ones left at their defaults) or an array by position (shorter arrays allowed).
template <typename KeyAt, typename ReadAt>
Result<void> read_struct(const json& value, const char* expected, size_t count, KeyAt key_at,
                         ReadAt read_at) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (size_t i = 0; i < count; ++i) {
                if (it.key() == key_at(i)) {
                    // The first failing field stops the whole read, and the error goes back
                    // unchanged.
                    if (auto r = read_at(i, it.value()); !r) {
                        return r;
                    }
                    // Keys within a table differ, so the search stops at the first match; a key
                    // with no match is simply skipped.
                    break;
                }
            }
        }
        return ok_result();
    }
    if (value.is_array()) {
        // Fields come by position in table order. For the capture section, ["/tmp", true] sets
        // save_dir and auto_save, while six elements exceed its five fields and fail.
        if (value.size() > count) {
            return Error("invalid length " + std::to_string(value.size()) +
                         ", expected fewer elements in array");
        }
        for (size_t i = 0; i < value.size(); ++i) {
            if (auto r = read_at(i, value[i]); !r) {
                return r;
            }
        }
        return ok_result();
    }
    // Anything else, such as null or a number, is refused with the record's or section's name in
    // the error text.
    return Error(json_type_error(value, expected));
}

template <typename S, size_t N>
Result<void> read_section(const json& value, const Section<S, N>& section, S& out) {
    return read_struct(
        value, section.expected, N, [&](size_t i) { return section.fields[i].key; },
        [&](size_t i, const json& field) { return read_field(field, section.fields[i], out); });
}

constexpr std::string_view k_default_hotkey = "Cmd+Shift+A";

} // namespace

Result<Config> read_config(const json& doc) {
    Config config;
    // The sections are of different types, so finding the i-th one means walking all of them and
    // counting; index 1 yields "hotkeys".
    auto key_at = [](size_t i) {
        const char* key = nullptr;
        size_t k = 0;
        for_each_section([&](const auto& section) {
            if (k++ == i) {
                key = section.key;
            }
        });
        return key;
    };
    // Each section is read into the default record above, so the fields the document omits keep
    // their defaults.
    auto read_at = [&](size_t i, const json& value) {
        Result<void> r;
        size_t k = 0;
        for_each_section([&](const auto& section) {
            if (k++ == i) {
                r = read_section(value, section, config.*section.member);
            }
        });
        return r;
    };
    // The top level may be an object keyed by section names or an array of up to three sections in
    // the order general, hotkeys, capture.
    if (auto r = read_struct(doc, "struct Config", k_section_count, key_at, read_at); !r) {
        return r.error();
    }
    return config;
}

Result<Config> parse_config_file(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return Error("not UTF-8");
    }
    // The JSON parser would skip a byte-order mark; the file allows only white space around
    // the document.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return Error("a byte-order mark before the document");
    }
    auto parsed = parse_json_document(bytes);
    if (!parsed) {
        return Error("not one JSON document");
    }
    const json& doc = *parsed;
    // Only an object can hold the legacy key; any other document goes straight to read_config.
    if (doc.is_object()) {
        // The older layout kept only the hot key, as a top-level string.
        auto legacy = doc.find("hotkey");
        // A string "hotkey" wins even when section keys are present too, and every other setting
        // stays at its default.
        if (legacy != doc.end() && legacy->is_string()) {
            Config config;
            std::string hotkey = trim_unicode(legacy->get_ref<const std::string&>());
            // A blank or white-space-only legacy value gives the default hot key rather than an
            // empty one.
            config.hotkeys.capture = hotkey.empty() ? std::string(k_default_hotkey) : hotkey;
            return config;
        }
    }
    return read_config(doc);
}

Config config_from_file_text(std::string_view bytes) {
    auto parsed = parse_config_file(bytes);
    // The error is dropped here, so the caller always gets a usable record.
    return parsed ? *parsed : Config{};
}

Config load_config() {
    // Only a regular file is read: a named pipe or a device there is as unreadable as a
    // missing file, and start-up never waits on one.
    auto bytes = read_whole_file(config_file_path(), k_config_file_max_bytes);
    // A failed read gives the default record, just as a malformed file does.
    if (!bytes) {
        return Config{};
    }
    return config_from_file_text(*bytes);
}

} // namespace zorvi
