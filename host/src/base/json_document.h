#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvi {

// `text` as exactly one JSON document with only JSON white space around it; none for anything
// else. The parser stops at a NUL byte as if the text ended there, so a document followed by a
// NUL and more text would pass; JSON has no place for a raw NUL, so any NUL is refused.
std::optional<nlohmann::json> parse_json_document(std::string_view text);

} // namespace zorvi
