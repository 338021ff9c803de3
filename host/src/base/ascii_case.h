#pragma once

#include <algorithm>
#include <string_view>

namespace zorvi {

// Letter case of protocol words (header names, tag names, key names) is ASCII's whatever the
// user's locale: under a Turkish one the C library's tolower leaves 'I' alone.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace zorvi
