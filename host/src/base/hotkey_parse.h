#pragma once

#include "base/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// A parsed hot-key text: the modifiers held and the one key pressed with them.
struct HotKeyChord {
    bool super = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    // The key's name in its canonical spelling: "A" to "Z", "0" to "9", "F1" to "F24", or one of
    // the named keys such as "Space", "PageUp", "Up", "-", "\\".
    std::string key;

    bool operator==(const HotKeyChord&) const = default;
};

// Reads a hot-key text such as "Cmd+Shift+A": parts split at "+", each trimmed of white space
// and compared without regard to ASCII case. Modifiers: Cmd, Command, Super, Meta (the Super
// key); CmdOrCtrl, CommandOrControl, Ctrl, Control; Alt, Option; Shift. Exactly one key.
Result<HotKeyChord> parse_hotkey(std::string_view text);

// One "+"-separated part as both the parser and the symbol form compare it: trimmed of Unicode
// white space, ASCII letters lower-cased.
std::string hotkey_part(std::string_view raw);

// The canonical spelling of the key one part names ("pageup" gives "PageUp", " a " gives "A"),
// or empty when the part names no key.
std::string hotkey_key_name(std::string_view part);

// Every key name a chord can hold, in canonical spelling: the letters, the digits, the function
// keys, then the named keys in the parser's order.
std::vector<std::string> hotkey_key_names();

// The chord written back with canonical names in a fixed order, "Super+Shift+A".
std::string chord_text(const HotKeyChord& chord);

} // namespace zorvi
