// Lossy UTF-8 against a decoder of its own, written from Unicode's table of well-formed byte
// sequences: each maximal subpart of an ill-formed sequence becomes one U+FFFD. Validity, path
// texts and the trimming of Unicode white space are checked against the same decoding.
#include "base/utf8.h"

#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using zorvi::require;

// A lead byte's range, the length of its sequence and the range of the byte after it; every
// later byte is 80..BF.
struct LeadRow {
    uint8_t first, last;
    size_t length;
    uint8_t second_min, second_max;
};
constexpr LeadRow kLeads[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

struct Decoded {
    std::vector<uint32_t> code_points; // 0xFFFD for each replaced subpart
    std::vector<size_t> starts;        // byte offset of each code point in the input
    bool replaced = false;
};

Decoded decode(std::string_view in) {
    Decoded out;
    size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<uint8_t>(in[i]);
        const LeadRow* row = nullptr;
        // The loop keeps going after a match, but the rows' ranges do not overlap, so at most one
        // row matches; a lead byte outside every row stays without one.
        for (const auto& r : kLeads) {
            if (lead >= r.first && lead <= r.last) {
                row = &r;
            }
        }
        // Every code point, replaced or not, records its start, so starts and code_points keep
        // equal length for the trimming check.
        out.starts.push_back(i);
        if (row == nullptr) {
            out.code_points.push_back(0xFFFD);
            out.replaced = true;
            ++i;
            continue;
        }
        size_t n = 1;
        // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for
        // 4. A one-byte lead is kept whole.
        uint32_t cp = row->length == 1 ? lead : lead & (0xFFu >> (row->length + 1));
        // Only the byte right after the lead has a narrowed range. The loop stops at the first
        // byte out of range or at the end of input, leaving n as the count of bytes accepted.
        for (; n < row->length && i + n < in.size(); ++n) {
            const auto b = static_cast<uint8_t>(in[i + n]);
            const uint8_t min = n == 1 ? row->second_min : 0x80;
            const uint8_t max = n == 1 ? row->second_max : 0xBF;
            if (b < min || b > max) {
                break;
            }
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // A short sequence becomes one U+FFFD for all n bytes, and i moves by n only, so the byte
        // that broke it is read again as a lead. For a three-byte lead with one good follow byte
        // and then "A", n is 2, one U+FFFD is written, then "A" is decoded.
        if (n == row->length) {
            out.code_points.push_back(cp);
        } else {
            out.code_points.push_back(0xFFFD);
            out.replaced = true;
        }
        i += n;
    }
    return out;
}

// Each code point is written at the width its value needs; U+FFFD takes the three-byte branch.
std::string encode(const std::vector<uint32_t>& cps) {
    std::string out;
    for (uint32_t cp : cps) {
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
    return out;
}

// The White_Space property.
bool is_white_space(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Decoded decoded = decode(bytes);
    const std::string expected = encode(decoded.code_points);

    const std::string lossy = zorvi::lossy_utf8(bytes);
    require(lossy == expected, "lossy_utf8 replaces each maximal subpart with one U+FFFD");
    require(zorvi::is_valid_utf8(bytes) == !decoded.replaced,
            "is_valid_utf8 agrees with the decoder");
    require(zorvi::is_valid_utf8(lossy), "the lossy text is valid");
    require(zorvi::lossy_utf8(lossy) == lossy, "valid text passes unchanged");
    // The path is built from the raw bytes, so path_text must give the same lossy reading as
    // lossy_utf8.
    require(zorvi::path_text(std::filesystem::path(std::string(bytes))) == expected,
            "a path becomes text as its bytes read as lossy UTF-8");

    // The trimming check runs only on well-formed input, because the expected result is a slice of
    // the input's own bytes.
    if (!decoded.replaced) {
        size_t first = 0;
        size_t last = decoded.code_points.size();
        while (first < last && is_white_space(decoded.code_points[first])) {
            ++first;
        }
        while (last > first && is_white_space(decoded.code_points[last - 1])) {
            --last;
        }
        // If every code point is white space, first and last both reach the count and both offsets
        // become size, giving an empty slice. For " a " the starts are 0, 1 and 2, first is 1 and
        // last is 2, so the slice is "a".
        const size_t begin = first < decoded.starts.size() ? decoded.starts[first] : size;
        const size_t end = last < decoded.starts.size() ? decoded.starts[last] : size;
        require(zorvi::trim_unicode(bytes) == bytes.substr(begin, end - begin),
                "trim_unicode removes exactly the white space at both ends");
    }
    return 0;
}
