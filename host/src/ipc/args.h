#pragma once

#include "base/result.h"
#include "platform/command.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// The arguments of one call as its command's row declares them, read once by the dispatcher: the
// i-th value is that of the row's i-th key, of the row's type. Asking for another type throws,
// which the dispatcher answers as the command's failure.
class CallArgs {
public:
    using Value = std::variant<uint32_t, double, std::string, nlohmann::json>;
    void push_u32(uint32_t v) { m_values.emplace_back(std::in_place_type<uint32_t>, v); }
    void push_f64(double v) { m_values.emplace_back(std::in_place_type<double>, v); }
    void push_string(std::string v) {
        m_values.emplace_back(std::in_place_type<std::string>, std::move(v));
    }
    void push_json(nlohmann::json v) {
        m_values.emplace_back(std::in_place_type<nlohmann::json>, std::move(v));
    }
    uint32_t u32(size_t i) const { return std::get<uint32_t>(m_values.at(i)); }
    double f64(size_t i) const { return std::get<double>(m_values.at(i)); }
    const std::string& string(size_t i) const { return std::get<std::string>(m_values.at(i)); }
    const nlohmann::json& json(size_t i) const { return std::get<nlohmann::json>(m_values.at(i)); }

private:
    std::vector<Value> m_values;
};

} // namespace zorvi
