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

// Removes leading and trailing Unicode white space (White_Space property).
std::string trim_unicode(std::string_view text);

} // namespace zorvi
