/*
 * Maps a hot-key name to its X11 keysym and the name of its place on a US keyboard, then picks the
 * keycode to grab for it in the layout in use. x11_key tries letters, digits, function keys and
 * then the named table, in that order; chord_keycode combines its result with the current layout
 * and the keycodes the caller has already looked up.
 */
#include "platform/linux/hotkeys_x11_keys.h"

#include <X11/keysym.h>

#include <array>
#include <string>

namespace zorvi {
namespace {

struct NamedKey {
    std::string_view name;
    unsigned long keysym;
    std::string_view place;
};

// The keys besides letters, digits and function keys.
constexpr std::array<NamedKey, 24> k_named_keys{{
    {"Space", XK_space, "SPCE"},
    {"Enter", XK_Return, "RTRN"},
    {"Backspace", XK_BackSpace, "BKSP"},
    {"Delete", XK_Delete, "DELE"},
    {"Tab", XK_Tab, "TAB"},
    {"Home", XK_Home, "HOME"},
    {"End", XK_End, "END"},
    {"PageUp", XK_Page_Up, "PGUP"},
    {"PageDown", XK_Page_Down, "PGDN"},
    {"Up", XK_Up, "UP"},
    {"Down", XK_Down, "DOWN"},
    {"Left", XK_Left, "LEFT"},
    {"Right", XK_Right, "RGHT"},
    {"-", XK_minus, "AE11"},
    {"=", XK_equal, "AE12"},
    {",", XK_comma, "AB08"},
    {".", XK_period, "AB09"},
    {"/", XK_slash, "AB10"},
    {";", XK_semicolon, "AC10"},
    {"'", XK_apostrophe, "AC11"},
    {"[", XK_bracketleft, "AD11"},
    {"]", XK_bracketright, "AD12"},
    {"\\", XK_backslash, "BKSL"},
    {"`", XK_grave, "TLDE"},
}};

// The places of A to Z on a US keyboard.
constexpr std::array<std::string_view, 26> k_letter_places = {
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08",
    "AC07", "AC08", "AC09", "AB07", "AB06", "AD09", "AD10", "AD01", "AD04",
    "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};

// The number of a function key's name, "F1" to "F24"; 0 for any other name.
unsigned function_key(std::string_view name) {
    // Accepts F followed by one or two digits whose first digit is not zero, so "F0" and "F07" are
    // refused here and "F25" is refused at the end.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] < '1' || name[1] > '9') {
        return 0;
    }
    unsigned n = static_cast<unsigned>(name[1] - '0');
    if (name.size() == 3) {
        if (name[2] < '0' || name[2] > '9') {
            return 0;
        }
        // For "F12": n is 1, then 1 * 10 + 2 = 12.
        n = n * 10 + static_cast<unsigned>(name[2] - '0');
    }
    return n <= 24 ? n : 0;
}

} // namespace

std::optional<X11Key> x11_key(std::string_view name) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
        const auto index = static_cast<size_t>(name[0] - 'A');
        // Letter keysyms run contiguously from XK_a, so "C" gives index 2, keysym XK_a + 2 and the
        // third entry of the place table.
        return X11Key{XK_a + index, std::string(k_letter_places[index]), true};
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        const auto digit = static_cast<unsigned>(name[0] - '0');
        // The digits' row starts with 1 in place AE01 and ends with 0 in AE10.
        const unsigned place = digit == 0 ? 10 : digit;
        // Digit 0 gives place 10 and "AE10"; digit 3 gives "AE03".
        return X11Key{XK_0 + digit, (place < 10 ? "AE0" : "AE") + std::to_string(place)};
    }
    if (const unsigned n = function_key(name); n != 0) {
        // Function keysyms run contiguously from XK_F1: "F12" gives XK_F1 + 11 and place "FK12",
        // while "F5" gives "FK05".
        return X11Key{XK_F1 + (n - 1), (n < 10 ? "FK0" : "FK") + std::to_string(n)};
    }
    for (const auto& key : k_named_keys) {
        if (key.name == name) {
            return X11Key{key.keysym, std::string(key.place)};
        }
    }
    return std::nullopt;
}

unsigned chord_keycode(const X11Key& key, const std::vector<LayoutKey>& layout,
                       unsigned place_keycode, unsigned symbol_keycode) {
    if (key.by_label) {
        unsigned found = 0;
        for (const auto& k : layout) {
            // The first key that types the letter wins, unless a later one is on place_keycode.
            // With keys 38 and 52 both typing "a", place_keycode 52 gives 52 and place_keycode 0
            // gives 38.
            if (k.keysym == key.keysym && (found == 0 || k.keycode == place_keycode)) {
                found = k.keycode;
            }
        }
        if (found != 0) {
            return found;
        }
    }
    // Reached by every key that is not a letter, and by a letter that no key of the layout types.
    return place_keycode != 0 ? place_keycode : symbol_keycode;
}

} // namespace zorvi
