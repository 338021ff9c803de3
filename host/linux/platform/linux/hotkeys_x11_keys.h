#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// Where the X11 hot keys find a key that the hot-key parser names ("A", "F12", "PageUp", "\\").
struct X11Key {
    // The keysym of the key's symbol (an X11 KeySym); for a letter, its lower-case keysym.
    unsigned long keysym = 0;
    // The XKB name of the key's place on a US keyboard ("AC01").
    std::string place;
    // A letter names the key by its label, as desktop shortcut settings do: the key that types
    // it in the layout in use. Other keys (digits, punctuation, named keys) are found by their
    // place, as the settings page records them.
    bool by_label = false;
};

// Nothing for a name the parser does not give.
std::optional<X11Key> x11_key(std::string_view name);

// One key of the keyboard as it is now: its keycode and the keysym it types without a modifier
// in the layout (the XKB group) in use.
struct LayoutKey {
    unsigned keycode = 0;
    unsigned long keysym = 0;
};

// The keycode a chord's key is grabbed on, 0 for none: a letter on the key that types it in the
// layout in use (the one in its US place if several do), else, like every other key, on the key
// in its place (`place_keycode`, 0 when the keyboard names no places), else on a key that has
// its symbol somewhere (`symbol_keycode`).
unsigned chord_keycode(const X11Key& key, const std::vector<LayoutKey>& layout,
                       unsigned place_keycode, unsigned symbol_keycode);

} // namespace zorvi
