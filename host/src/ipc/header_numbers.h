#pragma once

#include "base/result.h"
#include "platform/command.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvi {

// A header value the command may read: every byte a tab or visible ASCII (32 to 126). The empty
// value counts.
bool is_usable_header_text(std::string_view value);

// A decimal 64-bit float: an optional sign, digits with an optional fraction and exponent, or
// inf, infinity and nan in any letter case; no blank anywhere. An exponent beyond the format
// gives infinity (or zero below it). None for any other text, the empty text included.
std::optional<double> parse_header_float(std::string_view text);

// An optional "+" and one or more decimal digits up to 4294967295, nothing else.
std::optional<uint32_t> parse_header_u32(std::string_view text);

// The number header `name` of a call. Errors: "缺少参数 {name}" when it is missing or not usable
// text, "参数 {name} 无效" when it does not parse.
Result<double> header_number(const CommandCall& call, std::string_view name);

} // namespace zorvi
