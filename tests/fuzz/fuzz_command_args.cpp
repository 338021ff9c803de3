// A command's JSON arguments and a raw request's headers, checked against the C library's own
// conversions: strtoull/strtoll for the unsigned 32-bit arguments and headers, strtod for the
// 64-bit float ones. The input's first byte picks the check, the rest is the text.
#include "ipc/args.h"
#include "ipc/header_numbers.h"

#include "fuzz/fuzz_check.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace zorvi {
namespace {

bool same_double(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// strtod over the whole text, refused where it is wider than a header's grammar: leading blanks,
// hexadecimal forms and "nan(…)".
std::optional<double> strtod_whole(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xX(") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return v;
}

void check_headers(const std::string& text) {
    // Bytes the C functions would stop at are not theirs to judge.
    if (text.find('\0') != std::string::npos) {
        require(!parse_header_float(text) && !parse_header_u32(text), "a NUL byte is refused",
                text);
        return;
    }
    const auto parsed = parse_header_float(text);
    const auto reference = strtod_whole(text);
    require(parsed.has_value() == reference.has_value(), "a float header reads as strtod does",
            text);
    if (parsed) {
        require(same_double(*parsed, *reference), "a float header has strtod's value", text);
    }

    const std::string digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    std::optional<uint32_t> expected;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
        errno = 0;
        const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno == 0 && v <= UINT32_MAX) {
            expected = static_cast<uint32_t>(v);
        }
    }
    require(parse_header_u32(text) == expected, "an unsigned header reads as strtoull does", text);

    // The number header of a call, found by its name in any letter case.
    CommandCall call;
    call.name = "finish_capture";
    call.headers = {{"X-W", text}, {"x-w", "1"}};
    const auto number = header_number(call, "x-w");
    if (!is_usable_header_text(text)) {
        require(!number.ok() && number.error().message() == "缺少参数 x-w",
                "unusable header text counts as missing", text);
    } else if (!parsed) {
        require(!number.ok() && number.error().message() == "参数 x-w 无效",
                "an unreadable number header is invalid", text);
    } else {
        require(number.ok() && same_double(*number, *parsed), "the first matching header counts",
                text);
    }
}

void check_json_argument(const std::string& text) {
    // The JSON library ends its input at a NUL byte, so the text after one is not what was read
    // (hardening item 3, mended on its own branch, refuses such bodies before this point).
    if (text.find('\0') != std::string::npos) {
        return;
    }
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return;
    }
    CommandCall call;
    call.name = "get_frame";
    call.payload = nlohmann::json{{"monitor", value}, {"other", 1}};

    const std::string prefix = "invalid args `monitor` for command `get_frame`: ";
    const auto u32 = take_u32(call, "monitor");
    std::optional<uint32_t> expected;
    // Written as an integer: no fraction and no exponent.
    const bool integer_token = (value.is_number_integer() || value.is_number_unsigned()) &&
                               text.find_first_of(".eE") == std::string::npos;
    if (integer_token) {
        const size_t start = text.find_first_not_of(" \t\r\n");
        const char* token = text.c_str() + start;
        errno = 0;
        if (*token == '-') {
            const long long v = std::strtoll(token, nullptr, 10);
            if (errno == 0 && v == 0) {
                expected = 0;
            }
        } else {
            const unsigned long long v = std::strtoull(token, nullptr, 10);
            if (errno == 0 && v <= UINT32_MAX) {
                expected = static_cast<uint32_t>(v);
            }
        }
    }
    if (expected) {
        require(u32.ok() && *u32 == *expected, "an integer from 0 to 4294967295 is taken", text);
    } else {
        require(!u32.ok(), "anything else is refused", text);
        const std::string& message = u32.error().message();
        require(
            starts_with(message, prefix + (integer_token ? "invalid value: " : "invalid type: ")),
            "the refusal names the key, the command and the kind of fault", text);
        require(ends_with(message, ", expected u32"), "the refusal names the expected type", text);
        // The float's own text in the message is left out until numbers print in decimal form
        // (hardening item 11, mended on its own branch).
    }

    const auto f64 = take_f64(call, "monitor");
    if (value.is_number()) {
        const size_t first = text.find_first_not_of(" \t\r\n");
        const size_t last = text.find_last_not_of(" \t\r\n");
        const auto reference = strtod_whole(text.substr(first, last + 1 - first));
        // JSON's -0 is the integer zero, so the sign of a zero is not compared.
        require(f64.ok() && reference && *f64 == *reference, "a float argument has strtod's value",
                text);
    } else {
        require(!f64.ok() && ends_with(f64.error().message(), ", expected f64"),
                "anything else is refused as a float", text);
    }

    const auto str = take_string(call, "monitor");
    require(str.ok() == value.is_string(), "only a JSON string is a string argument", text);
    if (str.ok()) {
        require(*str == value.get<std::string>(), "the string is taken as it stands", text);
    }

    const auto missing = take_u32(call, "x");
    require(!missing.ok() &&
                missing.error().message() == "command get_frame missing required key x",
            "a missing key is named", text);
}

} // namespace
} // namespace zorvi

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        zorvi::check_headers(text);
    } else {
        zorvi::check_json_argument(text);
    }
    return 0;
}
