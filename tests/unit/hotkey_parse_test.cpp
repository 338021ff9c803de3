/*
 * Table tests for the hot-key parser. They check which spellings parse_hotkey accepts and the
 * chord each one yields, the exact error text for refused spellings, the fixed order in which
 * chord_text prints a chord, and that every name from hotkey_key_names parses back as itself. The
 * last test reads the settings page's keys.js from the source tree. It checks that the page's
 * KEYMAP values are exactly the parser's named keys after the letters, digits and function keys,
 * and that the page holds the three patterns that cover those, so the parser and the page must
 * change together.
 */
#include "base/hotkey_parse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// Arguments follow the HotKeyChord field order: super, ctrl, alt, shift, key. This order is
// independent of how a row spells the modifiers, so "Ctrl+Alt+Shift+Super+F5" sets all four.
HotKeyChord chord(bool super, bool ctrl, bool alt, bool shift, std::string key) {
    return HotKeyChord{super, ctrl, alt, shift, std::move(key)};
}

TEST(ParseHotkey, AcceptsModifierAliasesAndEveryKeyName) {
    struct Row {
        const char* name;
        std::string text;
        HotKeyChord want;
    };
    // These rows show how the parser reads a hot key. Surrounding blanks are trimmed, including in
    // the ideographic-space row. Matching ignores case, and modifiers may come after the key or
    // repeat. Cmd, Command, Super and Meta set super, but CmdOrCtrl and CommandOrControl set ctrl,
    // and Option sets alt. Keys come back in canonical case, so "a" gives "A" and "space" gives
    // "Space".
    const Row rows[] = {
        {"default", "Cmd+Shift+A", chord(true, false, false, true, "A")},
        {"blanks and lower case", " cmd + shift + a ", chord(true, false, false, true, "A")},
        {"command", "Command+B", chord(true, false, false, false, "B")},
        {"super", "SUPER+c", chord(true, false, false, false, "C")},
        {"meta", "Meta+Z", chord(true, false, false, false, "Z")},
        {"cmd or ctrl is control", "CmdOrCtrl+K", chord(false, true, false, false, "K")},
        {"command or control", "CommandOrControl+Option+K", chord(false, true, true, false, "K")},
        {"control and alt", "Control+Alt+Delete", chord(false, true, true, false, "Delete")},
        {"all four", "Ctrl+Alt+Shift+Super+F5", chord(true, true, true, true, "F5")},
        {"key first", "A+Shift", chord(false, false, false, true, "A")},
        {"repeated modifier", "Shift+shift+A", chord(false, false, false, true, "A")},
        {"key alone", "F12", chord(false, false, false, false, "F12")},
        {"digit 0", "Cmd+0", chord(true, false, false, false, "0")},
        {"digit 9", "Cmd+9", chord(true, false, false, false, "9")},
        {"f1", "Alt+f1", chord(false, false, true, false, "F1")},
        {"f24", "Alt+F24", chord(false, false, true, false, "F24")},
        {"space", "Ctrl+space", chord(false, true, false, false, "Space")},
        {"enter", "Ctrl+ENTER", chord(false, true, false, false, "Enter")},
        {"backspace", "Ctrl+Backspace", chord(false, true, false, false, "Backspace")},
        {"tab", "Ctrl+Tab", chord(false, true, false, false, "Tab")},
        {"home", "Ctrl+Home", chord(false, true, false, false, "Home")},
        {"end", "Ctrl+End", chord(false, true, false, false, "End")},
        {"page up", "Ctrl+pageup", chord(false, true, false, false, "PageUp")},
        {"page down", "Ctrl+PageDown", chord(false, true, false, false, "PageDown")},
        {"up", "Ctrl+Up", chord(false, true, false, false, "Up")},
        {"down", "Ctrl+Down", chord(false, true, false, false, "Down")},
        {"left", "Ctrl+Left", chord(false, true, false, false, "Left")},
        {"right", "Ctrl+Right", chord(false, true, false, false, "Right")},
        {"minus", "Ctrl+-", chord(false, true, false, false, "-")},
        {"equal", "Ctrl+=", chord(false, true, false, false, "=")},
        {"comma", "Ctrl+,", chord(false, true, false, false, ",")},
        {"period", "Ctrl+.", chord(false, true, false, false, ".")},
        {"slash", "Ctrl+/", chord(false, true, false, false, "/")},
        {"semicolon", "Ctrl+;", chord(false, true, false, false, ";")},
        {"quote", "Ctrl+'", chord(false, true, false, false, "'")},
        {"bracket left", "Ctrl+[", chord(false, true, false, false, "[")},
        {"bracket right", "Ctrl+]", chord(false, true, false, false, "]")},
        {"backslash", "Ctrl+\\", chord(false, true, false, false, "\\")},
        {"backquote", "Ctrl+`", chord(false, true, false, false, "`")},
        {"ideographic space trimmed", "\xE3\x80\x80Shift\xE3\x80\x80+x",
         chord(false, false, false, true, "X")},
    };
    for (const auto& row : rows) {
        // Labels any failure with the row's name, so the failing row can be found in the loop.
        SCOPED_TRACE(row.name);
        auto got = parse_hotkey(row.text);
        // ASSERT stops at the first refused row, so *got below is read only on success.
        ASSERT_TRUE(got.ok()) << got.error().short_text();
        EXPECT_EQ(*got, row.want);
    }
}

TEST(ParseHotkey, RefusesWithOwnText) {
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    // Each message quotes the whole input and, for an unknown key, the part at fault. Only listed
    // names are keys, so Escape, ArrowUp, F0, F25 and the padded F01 are refused. Hyper is
    // reported as an unknown key rather than a modifier, and without '+' the whole text is one
    // part.
    const Row rows[] = {
        {"empty", "", "empty hot key"},
        {"blanks only", "  \t", "empty hot key"},
        {"modifiers only", "Cmd+Shift",
         "invalid hot key \"Cmd+Shift\": no key besides the modifiers"},
        {"double plus", "Cmd++A", "invalid hot key \"Cmd++A\": empty part"},
        {"trailing plus", "Cmd+Shift+", "invalid hot key \"Cmd+Shift+\": empty part"},
        {"blank part", "Cmd+ +A", "invalid hot key \"Cmd+ +A\": empty part"},
        {"two keys", "Cmd+A+B", "invalid hot key \"Cmd+A+B\": more than one key"},
        {"escape has no name", "Cmd+Escape",
         "invalid hot key \"Cmd+Escape\": unknown key \"Escape\""},
        {"page code is not a name", "Cmd+ArrowUp",
         "invalid hot key \"Cmd+ArrowUp\": unknown key \"ArrowUp\""},
        {"f0", "Cmd+F0", "invalid hot key \"Cmd+F0\": unknown key \"F0\""},
        {"f25", "Cmd+F25", "invalid hot key \"Cmd+F25\": unknown key \"F25\""},
        {"f01", "Cmd+F01", "invalid hot key \"Cmd+F01\": unknown key \"F01\""},
        {"hyper", "Hyper+A", "invalid hot key \"Hyper+A\": unknown key \"Hyper\""},
        {"no separator", "Cmd Shift A",
         "invalid hot key \"Cmd Shift A\": unknown key \"Cmd Shift A\""},
        {"non-ascii letter", "Cmd+\xC3\xA9",
         "invalid hot key \"Cmd+\xC3\xA9\": unknown key \"\xC3\xA9\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto got = parse_hotkey(row.text);
        // Checked first so that error() is read only on a refusal.
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().short_text(), row.error);
    }
}

TEST(ChordText, CanonicalNamesInFixedOrder) {
    // The output is Super, Ctrl, Alt, Shift whatever the input order. These inputs are
    // dereferenced unchecked because they are known to parse.
    EXPECT_EQ(chord_text(*parse_hotkey("shift+alt+ctrl+cmd+pageup")),
              "Super+Ctrl+Alt+Shift+PageUp");
    EXPECT_EQ(chord_text(*parse_hotkey("Cmd+Shift+a")), "Super+Shift+A");
}

TEST(HotKeyNames, EveryNameAChordCanHoldParsesAsItself) {
    const auto names = hotkey_key_names();
    // 26 letters, 10 digits, F1 to F24, and 24 other named keys. The set-size check below proves
    // there are no duplicates.
    EXPECT_EQ(names.size(), 26u + 10u + 24u + 24u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto got = parse_hotkey("Ctrl+" + name);
        ASSERT_TRUE(got) << got.error().short_text();
        // Each name comes back unchanged, so the list is already in canonical spelling.
        EXPECT_EQ(got->key, name);
    }
}

// The values of the settings page's KEYMAP table (ui/settings/keys.js), as written there.
std::vector<std::string> settings_page_keymap() {
    // If the file is missing, the text is empty, start is npos, and an empty list returns, which
    // fails the comparison instead of crashing.
    std::ifstream in(std::string(ZORVI_SOURCE_DIR) + "/ui/settings/keys.js");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t start = text.find("const KEYMAP = Object.freeze({");
    const size_t end = text.find("});", start);
    std::vector<std::string> values;
    if (start == std::string::npos || end == std::string::npos) {
        return values;
    }
    // The table runs from the declaration to just before the closing "});".
    std::string_view table(text.data() + start, end - start);
    // One "Code: 'name'," entry a line; the names that are quotes themselves use the other quote.
    for (size_t colon = table.find(": "); colon != std::string_view::npos;
         colon = table.find(": ", colon + 1)) {
        // The character after ": " is the opening quote, and the value ends at the next copy of
        // it. For example, Space: 'Space', gives Space.
        const char quote = table[colon + 2];
        const size_t close = table.find(quote, colon + 3);
        std::string value(table.substr(colon + 3, close - colon - 3));
        std::string plain;
        for (size_t i = 0; i < value.size(); ++i) {
            plain += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
        }
        values.push_back(plain);
    }
    return values;
}

TEST(HotKeyNames, TheSettingsPageRecordsExactlyTheNamedKeysTheParserReads) {
    const auto names = hotkey_key_names();
    // Past the letters, digits and function keys, which the page spells out by rules.
    const std::set<std::string> named(names.begin() + 60, names.end());
    const auto keymap = settings_page_keymap();
    EXPECT_EQ(std::set<std::string>(keymap.begin(), keymap.end()), named);
    // Comparing sizes catches a KEYMAP value written twice, which the set comparison would hide.
    EXPECT_EQ(keymap.size(), named.size());

    std::ifstream in(std::string(ZORVI_SOURCE_DIR) + "/ui/settings/keys.js");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each pattern is looked for as literal text. The F pattern accepts 1 to 24 only, as the
    // parser does.
    for (const char* rule : {"/^Key([A-Z])$/", "/^Digit([0-9])$/", "/^F([1-9]|1[0-9]|2[0-4])$/"}) {
        SCOPED_TRACE(rule);
        EXPECT_NE(text.find(rule), std::string::npos);
    }
}

} // namespace
} // namespace zorvi
