/*
 * Parses hot-key texts into chords by splitting at "+", normalising each part with hotkey_part,
 * and trying it first as a modifier, then as a key name. key_name gives the canonical spelling for
 * letters, digits, F1 to F24 and the named_keys table, and hotkey_key_names lists that same set in
 * the same order. chord_text writes modifiers in a fixed order with canonical key names, so
 * parsing its output for a chord holding a key gives an equal chord.
 */
#include "base/hotkey_parse.h"

#include "base/ascii_case.h"
#include "base/utf8.h"

#include <array>

namespace zorvi {
namespace {

// Pairs the lower-cased form a part is matched against with the spelling that is stored and shown.
struct NamedKey {
    std::string_view lower;
    std::string_view name;
};

// The keys besides letters, digits and function keys that the settings page can record.
constexpr std::array<NamedKey, 24> named_keys{{
    {"space", "Space"},   {"enter", "Enter"},   {"backspace", "Backspace"},
    {"delete", "Delete"}, {"tab", "Tab"},       {"home", "Home"},
    {"end", "End"},       {"pageup", "PageUp"}, {"pagedown", "PageDown"},
    {"up", "Up"},         {"down", "Down"},     {"left", "Left"},
    {"right", "Right"},   {"-", "-"},           {"=", "="},
    {",", ","},           {".", "."},           {"/", "/"},
    {";", ";"},           {"'", "'"},           {"[", "["},
    {"]", "]"},           {"\\", "\\"},         {"`", "`"},
}};

// The canonical name of a key part (already lower-cased), or empty when it names no key.
std::string key_name(const std::string& lower) {
    // One lower-case letter becomes its upper-case form: "q" gives "Q". A lone "f" is caught here
    // as the letter F, before the function-key case.
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        return std::string(1, static_cast<char>(lower[0] - 'a' + 'A'));
    }
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9') {
        return lower;
    }
    // An "f" followed by one or two digits, the first not 0: "f12" gives n = 1 * 10 + 2 = 12 and
    // is kept, while "f25" gives 25 and is refused. "f0" fails this test and then matches nothing
    // in named_keys.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && lower[1] >= '1' &&
        lower[1] <= '9') {
        unsigned n = static_cast<unsigned>(lower[1] - '0');
        if (lower.size() == 3) {
            if (lower[2] < '0' || lower[2] > '9') {
                return {};
            }
            n = n * 10 + static_cast<unsigned>(lower[2] - '0');
        }
        if (n >= 1 && n <= 24) {
            return "F" + std::to_string(n);
        }
        return {};
    }
    // A linear search; the table is small and is matched by its lower-case column only.
    for (const auto& k : named_keys) {
        if (k.lower == lower) {
            return std::string(k.name);
        }
    }
    return {};
}

// Sets the modifier a part names; false when it names none.
bool apply_modifier(const std::string& lower, HotKeyChord& chord) {
    // A modifier named twice just sets the same flag again, so "Ctrl+Ctrl+A" is accepted.
    if (lower == "cmd" || lower == "command" || lower == "super" || lower == "meta") {
        chord.super = true;
    } else if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" ||
               lower == "control") {
        // "Command or Control" means Control wherever the Command key does not exist.
        chord.ctrl = true;
    } else if (lower == "alt" || lower == "option") {
        chord.alt = true;
    } else if (lower == "shift") {
        chord.shift = true;
    } else {
        return false;
    }
    return true;
}

// Every refusal quotes the whole original text, untrimmed, before the reason.
Error refused(std::string_view text, const std::string& why) {
    return Error("invalid hot key \"" + std::string(text) + "\": " + why);
}

} // namespace

std::string hotkey_part(std::string_view raw) {
    std::string out = trim_unicode(raw);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

Result<HotKeyChord> parse_hotkey(std::string_view text) {
    // A blank text gets its own message; blank parts inside it, as in "Ctrl+" or "A++B", are
    // caught part by part below.
    if (trim_unicode(text).empty()) {
        return Error("empty hot key");
    }
    HotKeyChord chord;
    size_t start = 0;
    while (true) {
        // Each part runs from start to the next '+', and the last part runs to the end. A '+' is
        // always a separator, so "+" itself can never be a key.
        size_t plus = text.find('+', start);
        std::string_view raw = text.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string lower = hotkey_part(raw);
        if (lower.empty()) {
            return refused(text, "empty part");
        }
        // key_name is consulted only for parts that are not modifiers.
        if (!apply_modifier(lower, chord)) {
            std::string key = key_name(lower);
            if (key.empty()) {
                // The message shows the part trimmed but with its case kept.
                return refused(text, "unknown key \"" + trim_unicode(raw) + "\"");
            }
            // A second key is refused even when it is the same key, as in "A+A".
            if (!chord.key.empty()) {
                return refused(text, "more than one key");
            }
            chord.key = std::move(key);
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are refused.
    if (chord.key.empty()) {
        return refused(text, "no key besides the modifiers");
    }
    return chord;
}

std::string hotkey_key_name(std::string_view part) {
    return key_name(hotkey_part(part));
}

// Builds the same set key_name accepts, in this order: 26 letters, 10 digits, 24 function keys,
// then the 24 named keys, 84 names in all.
std::vector<std::string> hotkey_key_names() {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'Z'; ++c) {
        names.emplace_back(1, c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        names.emplace_back(1, c);
    }
    for (int n = 1; n <= 24; ++n) {
        names.push_back("F" + std::to_string(n));
    }
    for (const auto& k : named_keys) {
        names.emplace_back(k.name);
    }
    return names;
}

// Modifiers always come out as Super, Ctrl, Alt, Shift, whatever order they were typed in, so
// "shift+cmd+a" comes back as "Super+Shift+A".
std::string chord_text(const HotKeyChord& chord) {
    std::string out;
    if (chord.super) {
        out += "Super+";
    }
    if (chord.ctrl) {
        out += "Ctrl+";
    }
    if (chord.alt) {
        out += "Alt+";
    }
    if (chord.shift) {
        out += "Shift+";
    }
    out += chord.key;
    return out;
}

} // namespace zorvi
