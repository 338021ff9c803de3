/*
 * Decodes and checks UTF-8 through one scanner, next_sequence, which steps over one valid
 * character or one maximal invalid run at a time. Every public function except append_utf8 uses
 * it, so lossy_utf8, is_valid_utf8, utf8_char_at and trim_unicode agree on where each character
 * starts and ends. append_utf8 encodes the other way and does not check its input.
 */
#include "base/utf8.h"

#include <cstdint>
#include <optional>

namespace zorvi {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `i`, or of the maximal invalid prefix (at least 1) with
// `valid` false. Follows the Unicode "maximal subpart" rule, as most lossy decoders do.
size_t next_sequence(std::string_view s, size_t i, bool& valid, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    valid = false;
    if (b0 < 0x80) {
        valid = true;
        cp = b0;
        return 1;
    }
    size_t need = 0;
    // lo and hi bound only the first continuation byte: E0 and F0 raise lo to refuse overlong
    // forms, ED lowers hi to refuse surrogates, and F4 lowers hi to stop above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        // C0, C1, F5 to FF and a stray continuation byte never start a sequence, so each is a
        // one-byte invalid run.
        return 1;
    }
    // Keeps the lead byte's payload bits; for E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
    char32_t value = b0 & (0x3F >> need);
    size_t k = 1;
    for (; k <= need; ++k) {
        // A sequence cut off by the end of the text is invalid over the k bytes present.
        if (i + k >= s.size()) {
            return k;
        }
        uint8_t b = byte(i + k);
        uint8_t l = k == 1 ? lo : 0x80;
        uint8_t h = k == 1 ? hi : 0xBF;
        // The offending byte is not consumed and starts the next scan, so E0 41 gives a one-byte
        // invalid run and then 'A'.
        if (b < l || b > h) {
            return k;
        }
        value = (value << 6) | (b & 0x3F);
    }
    valid = true;
    cp = value;
    return k;
}

bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

// i must be below text.size(), since the lead byte is read without a bound check.
size_t utf8_char_at(std::string_view text, size_t i, char32_t& cp) {
    bool valid = false;
    size_t n = next_sequence(text, i, valid, cp);
    if (!valid) {
        cp = 0xFFFD;
    }
    return n;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    // Only a size hint: each invalid run grows to three bytes, so invalid input yields longer
    // output.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        bool valid = false;
        char32_t cp = 0;
        size_t n = next_sequence(bytes, i, valid, cp);
        if (valid) {
            out.append(bytes.substr(i, n));
        } else {
            out.append(k_replacement);
        }
        i += n;
    }
    return out;
}

std::string path_text(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        bool valid = false;
        char32_t cp = 0;
        i += next_sequence(bytes, i, valid, cp);
        if (!valid) {
            return false;
        }
    }
    return true;
}

std::string trim_unicode(std::string_view text) {
    // Decode into (offset, length, code point) runs; trims only whole valid characters.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end) {
        bool valid = false;
        char32_t cp = 0;
        size_t n = next_sequence(text, begin, valid, cp);
        // An invalid sequence ends the leading trim at once, so bytes that are not UTF-8 are kept.
        if (!valid || !is_white_space(cp)) {
            break;
        }
        begin += n;
    }
    // Walk forward once more to find the last non-space character's end.
    size_t last_end = begin;
    size_t i = begin;
    while (i < end) {
        bool valid = false;
        char32_t cp = 0;
        size_t n = next_sequence(text, i, valid, cp);
        i += n;
        // Invalid runs also move last_end, so only a tail of valid white space is cut; for "a"
        // followed by U+3000 the result ends after 'a'.
        if (!valid || !is_white_space(cp)) {
            last_end = i;
        }
    }
    return std::string(text.substr(begin, last_end - begin));
}

} // namespace zorvi
