#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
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

// The shortest decimal text that reads back to the same value, never with an exponent and
// without a fraction for a whole value: 400, 12.5.
std::string number_text(double value);

// Writes `bytes` as a new file `name` in `folder`, never replacing a file: when the name is
// taken, "-2", "-3", … go before its ".png". The path written, or the system's text of the error
// ("Permission denied (os error 13)").
Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            const std::string& name,
                                            std::span<const uint8_t> bytes);

// The command that ends a capture with a result: the PNG of the finished selection as the raw
// body, `x-action` ("copy", "save", "pin"), `x-monitor` and the selection `x-x`, `x-y`, `x-w`,
// `x-h` in the frame's pixels as headers. Replies the result text or an error text. Main thread.
Reply finish_capture(App& app, const CommandCall& call);

} // namespace zorvi
