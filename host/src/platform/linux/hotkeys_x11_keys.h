#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

// Where the X11 hot keys find a key that the hot-key parser names ("A", "F12", "PageUp", "\\").
struct X11Key {
    // The keysym of the key's symbol (an X11 KeySym), for keyboards without key names.
    unsigned long keysym = 0;
    // The XKB name of the key's place on a US keyboard ("AC01"). The settings page records the
    // key by its place (the key in the Q place is "Q" whatever it types), so the grab takes the
    // key in that place too, not the key that types the name's symbol.
    std::string place;
};

// Nothing for a name the parser does not give.
std::optional<X11Key> x11_key(std::string_view name);

} // namespace zorvi
