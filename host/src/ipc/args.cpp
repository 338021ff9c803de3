/*
 * Reads typed arguments from the JSON payload of a command call and builds the texts of its
 * errors. find_arg yields a key only when the payload holds a JSON object. The take_ functions
 * report a missing key through missing_key, and a value of the wrong type through invalid_args
 * with json_type_error. json_type_error describes the value through json_unexpected, which writes
 * floats with float_text.
 */
#include "ipc/args.h"

#include <charconv>
#include <cmath>

namespace zorvi {
namespace {

std::string float_text(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    // The shortest digits that read back to the same double, in plain decimal notation (never
    // an exponent), with a decimal point kept: 60 is "60.0", 1e21 all its digits.
    char buf[400];
    // If to_chars fails, std::to_string gives the value with six decimals instead.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::to_string(v);
    // 60 converts to "60", which becomes "60.0"; "-0.5" already has its point.
    if (s.find('.') == std::string::npos) {
        s += ".0";
    }
    return s;
}

const nlohmann::json* find_arg(const CommandCall& call, const char* key) {
    const auto* obj = std::get_if<nlohmann::json>(&call.payload);
    // A payload that is not JSON, or a JSON array, reads as if every key were missing.
    if (obj == nullptr || !obj->is_object()) {
        return nullptr;
    }
    auto it = obj->find(key);
    return it == obj->end() ? nullptr : &*it;
}

Error missing_key(const CommandCall& call, const char* key) {
    return Error("command " + call.name + " missing required key " + key);
}

} // namespace

Error invalid_args(const CommandCall& call, const char* key, const std::string& reason) {
    return Error("invalid args `" + std::string(key) + "` for command `" + call.name +
                 "`: " + reason);
}

std::string json_unexpected(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::null:
        return "null";
    case T::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
        return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_unsigned:
        return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_float:
        return "floating point `" + float_text(v.get<double>()) + "`";
    case T::string:
        // dump quotes and escapes the text, so the text 5 is reported as string "5" in quotes.
        return "string " + nlohmann::json(v.get<std::string>()).dump();
    case T::array:
        return "sequence";
    case T::object:
        return "map";
    default:
        return "unexpected value";
    }
}

std::string json_type_error(const nlohmann::json& value, const std::string& expected,
                            bool out_of_range) {
    return std::string(out_of_range ? "invalid value: " : "invalid type: ") +
           json_unexpected(value) + ", expected " + expected;
}

Result<uint32_t> take_u32(const CommandCall& call, const char* key) {
    const auto* v = find_arg(call, key);
    if (v == nullptr) {
        return missing_key(call, key);
    }
    if (v->is_number_unsigned() || v->is_number_integer()) {
        // -1 and 4294967296 are integers but out of range, giving "invalid value: integer `-1`,
        // expected u32"; a float such as 1.0 gives "invalid type" instead.
        bool fits = v->is_number_unsigned()
                        ? v->get<uint64_t>() <= UINT32_MAX
                        : v->get<int64_t>() >= 0 && v->get<int64_t>() <= int64_t{UINT32_MAX};
        if (fits) {
            // A signed value has already been checked as non-negative here, so reading it as
            // uint64_t keeps the number.
            return static_cast<uint32_t>(v->get<uint64_t>());
        }
        return invalid_args(call, key, json_type_error(*v, "u32", true));
    }
    return invalid_args(call, key, json_type_error(*v, "u32"));
}

Result<double> take_f64(const CommandCall& call, const char* key) {
    const auto* v = find_arg(call, key);
    if (v == nullptr) {
        return missing_key(call, key);
    }
    // is_number takes integers too, so 3 is read as 3.0.
    if (v->is_number()) {
        return v->get<double>();
    }
    return invalid_args(call, key, json_type_error(*v, "f64"));
}

Result<std::string> take_string(const CommandCall& call, const char* key) {
    const auto* v = find_arg(call, key);
    if (v == nullptr) {
        return missing_key(call, key);
    }
    if (v->is_string()) {
        return v->get<std::string>();
    }
    return invalid_args(call, key, json_type_error(*v, "a string"));
}

Result<nlohmann::json> take_json(const CommandCall& call, const char* key) {
    const auto* v = find_arg(call, key);
    if (v == nullptr) {
        return missing_key(call, key);
    }
    // Any JSON value is accepted, null included, and is returned as a copy.
    return *v;
}

} // namespace zorvi
