#include "base/hotkey_parse.h"
#include "platform/linux/hotkeys_x11_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace zorvi {
namespace {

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
    for (const char* unknown : {"", "a", "F0", "F25", "Esc", "Super"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(x11_key(unknown).has_value());
    }
}

} // namespace
} // namespace zorvi
