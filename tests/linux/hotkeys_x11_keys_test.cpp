/*
 * Checks how hot key names map onto X11: x11_key turns each key name the parser knows into a
 * keysym and an XKB place name, and chord_keycode picks the keycode to grab from a layout's
 * keycode and keysym pairs. The tests require distinct places and keysyms for all names, US
 * positions for a sample, and a rule for choosing between the key in a name's place and the key
 * that types its symbol.
 */
#include "base/hotkey_parse.h"
#include "platform/linux/hotkeys_x11_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace zorvi {
namespace {

// Each name must map to a nonzero keysym, and insert's second is false on a repeat, so two names
// sharing a place or a keysym fail here with the repeated value.
TEST(X11Keys, EveryNameOfTheParserHasItsOwnPlaceAndSymbol) {
    std::set<std::string> places;
    std::set<unsigned long> keysyms;
    for (const auto& name : hotkey_key_names()) {
        SCOPED_TRACE(name);
        auto key = x11_key(name);
        ASSERT_TRUE(key.has_value());
        EXPECT_NE(key->keysym, 0u);
        EXPECT_TRUE(places.insert(key->place).second) << key->place << " twice";
        EXPECT_TRUE(keysyms.insert(key->keysym).second) << key->keysym << " twice";
    }
}

TEST(X11Keys, KeysSitWhereAUsKeyboardHasThem) {
    struct Row {
        const char* name;
        unsigned long keysym;
        const char* place;
    };
    // Keysyms from X11/keysymdef.h, places from XKB's key names.
    const Row rows[] = {
        {"A", 0x61, "AC01"},        {"Q", 0x71, "AD01"},     {"Z", 0x7a, "AB01"},
        {"1", 0x31, "AE01"},        {"0", 0x30, "AE10"},     {"F1", 0xffbe, "FK01"},
        {"F12", 0xffc9, "FK12"},    {"F24", 0xffd5, "FK24"}, {"Space", 0x20, "SPCE"},
        {"PageUp", 0xff55, "PGUP"}, {"\\", 0x5c, "BKSL"},    {"`", 0x60, "TLDE"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto key = x11_key(row.name);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->keysym, row.keysym);
        EXPECT_EQ(key->place, row.place);
    }
    // Names are matched as written: "A" is known but "a" is not, F keys run from F1 to F24 only,
    // and "Esc" and "Super" are not key names to x11_key.
    for (const char* unknown : {"", "a", "F0", "F25", "Esc", "Super"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(x11_key(unknown).has_value());
    }
}

TEST(X11Keys, ALetterIsTheKeyThatTypesItInTheLayoutInUse) {
    // Keycodes of a PC keyboard (evdev): 24 is the place AD01, 38 AC01, 10 AE01.
    const std::vector<LayoutKey> us{{24, 0x71}, {38, 0x61}, {10, 0x31}};
    // Relative to the US rows, the French layout swaps the keysyms of the A and Q places (0x61 and
    // 0x71, as in the table above), and its AE01 key types something other than the digit's 0x31.
    const std::vector<LayoutKey> fr{{24, 0x61}, {38, 0x71}, {10, 0x26}};
    // A layout without Latin letters types none of them.
    const std::vector<LayoutKey> ru{{24, 0x6ca}, {38, 0x6c6}, {10, 0x31}};
    // Two keys typing the same letter: the one in its place wins.
    const std::vector<LayoutKey> twice{{24, 0x61}, {38, 0x61}};
    // place is the keycode at the key's place name and symbol a keycode that types its keysym,
    // each 0 when there is none; want is the keycode chord_keycode should give.
    struct Row {
        const char* name;
        const char* key;
        const std::vector<LayoutKey>& layout;
        unsigned place;
        unsigned symbol;
        unsigned want;
    };
    const Row rows[] = {
        {"A on a US keyboard", "A", us, 38, 38, 38},
        {"A on a French keyboard: the key labelled A", "A", fr, 38, 24, 24},
        {"Q on a French keyboard: the key labelled Q", "Q", fr, 24, 38, 38},
        {"a letter no key types: the key in its place", "A", ru, 38, 0, 38},
        {"the same letter twice: the key in its place", "A", twice, 38, 24, 38},
        {"a digit stays in its place on a French keyboard", "1", fr, 10, 0, 10},
        {"a keyboard without place names: the key with the symbol", "1", fr, 0, 10, 10},
        {"a letter on a keyboard without names that types it", "A", fr, 0, 24, 24},
        {"nothing anywhere", "F13", us, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto key = x11_key(row.key);
        ASSERT_TRUE(key.has_value());
        // Traced for "A" on fr: the key in place 38 types 0x71, not A's 0x61, and key 24 does type
        // it, so 24 wins. In the twice layout key 38 types 0x61 itself, so it keeps its place. A
        // digit keeps place 10 even though key 10 types something else in fr.
        EXPECT_EQ(chord_keycode(*key, row.layout, row.place, row.symbol), row.want);
    }
}

} // namespace
} // namespace zorvi
