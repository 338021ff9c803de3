#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvi {

// The bytes as UTF-8 text, every maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// A path as text, byte for byte, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

// The character that starts at byte `i` of the text, and its length in bytes; an invalid
// sequence reads as U+FFFD over its maximal invalid prefix, as lossy_utf8 replaces it.
size_t utf8_char_at(std::string_view text, size_t i, char32_t& cp);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// Removes leading and trailing Unicode white space (White_Space property).
std::string trim_unicode(std::string_view text);

} // namespace zorvi
