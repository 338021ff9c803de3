// The hot-key text: whatever a settings file or the settings page holds, reading it never
// crashes; a text that reads prints back to a canonical text that reads to the same chord; and
// neither ASCII letter case nor blanks around the "+" signs change what it reads to.
#include "base/hotkey_parse.h"

#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvi {
namespace {

std::string swap_ascii_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string spaced_plus(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '+') {
            out += " \t+ ";
        } else {
            out += c;
        }
    }
    return out;
}

bool same_reading(const Result<HotKeyChord>& a, const Result<HotKeyChord>& b) {
    return a.ok() == b.ok() && (!a.ok() || *a == *b);
}

} // namespace
} // namespace zorvi

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorvi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto chord = parse_hotkey(text);
    if (chord.ok()) {
        const std::string printed = chord_text(*chord);
        const auto again = parse_hotkey(printed);
        require(again.ok() && *again == *chord, "the printed text reads to the same chord", text);
        require(chord_text(*again) == printed, "the printed text is canonical", text);
    }
    require(same_reading(chord, parse_hotkey(swap_ascii_case(text))),
            "ASCII letter case does not matter", text);
    require(same_reading(chord, parse_hotkey(spaced_plus(text))),
            "blanks around the parts do not matter", text);
    return 0;
}
