#pragma once

#include "base/result.h"
#include "platform/command.h"

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zorvi {

// The JSON reader's short description of a value it did not expect: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"5\"", "sequence", "map".
std::string json_unexpected(const nlohmann::json& value);
// "invalid type: {found}, expected {exp}" or, for an integer out of range,
// "invalid value: {found}, expected {exp}".
std::string json_type_error(const nlohmann::json& value, const std::string& expected,
                            bool out_of_range = false);

// Taking one JSON argument of a command, with the bridge's own error texts:
// "command {} missing required key {}" and "invalid args `{}` for command `{}`: {}".
Result<uint32_t> take_u32(const CommandCall& call, const char* key);
Result<double> take_f64(const CommandCall& call, const char* key);
Result<std::string> take_string(const CommandCall& call, const char* key);
Result<nlohmann::json> take_json(const CommandCall& call, const char* key);
// The bridge's text for an argument that is present but cannot be read as its type.
Error invalid_args(const CommandCall& call, const char* key, const std::string& reason);

// The header value of a call by case-insensitive name; none when absent.
const std::string* find_header(const CommandCall& call, std::string_view name);

} // namespace zorvi
