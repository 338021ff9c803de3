/*
 * Parses numbers out of command headers. parse_header_float checks the grammar by hand, collecting
 * the integer digits, the fraction digits and the exponent. It then leaves the conversion to
 * std::from_chars, and on overflow or underflow it takes infinity or zero from out_of_range_value.
 * parse_header_u32 adds one decimal digit at a time with a range check, and header_number combines
 * find_header, the text check and the float parse into one Result.
 */
#include "ipc/header_numbers.h"

#include "base/ascii_case.h"
#include "ipc/args.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace zorvi {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars leaves the value alone when it falls outside the format. The decimal exponent of the
// first significant digit tells which end it fell off: above, infinity; below, zero.
double out_of_range_value(std::string_view digits_int, std::string_view digits_frac,
                          int64_t exponent, bool negative) {
    const std::string digits = std::string(digits_int) + std::string(digits_frac);
    const size_t first = digits.find_first_not_of('0');
    // For "12e400" the digits are "12", first is 0, and 400 + 2 - 0 = 402 gives infinity. For
    // "0.00123e-400" the digits are "000123", first is 3, and -400 + 1 - 3 = -402 gives zero.
    const int64_t magnitude_exponent =
        first == std::string::npos
            ? 0
            : exponent + static_cast<int64_t>(digits_int.size()) - static_cast<int64_t>(first);
    const double magnitude = magnitude_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

bool is_usable_header_text(std::string_view value) {
    for (unsigned char c : value) {
        // Byte 9 is the tab; DEL (127) and every byte from 128 up are refused.
        if (c != 9 && (c < 32 || c > 126)) {
            return false;
        }
    }
    return true;
}

std::optional<double> parse_header_float(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    // The sign is taken before the inf and nan check, so "-inf" and "+NaN" both pass; the sign of
    // a NaN is dropped.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view unsigned_part = text.substr(i);
    if (ascii_equal_nocase(unsigned_part, "inf") || ascii_equal_nocase(unsigned_part, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (ascii_equal_nocase(unsigned_part, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }

    const size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
    }
    const std::string_view digits_int = text.substr(int_start, i - int_start);
    std::string_view digits_frac;
    if (i < text.size() && text[i] == '.') {
        const size_t frac_start = ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        digits_frac = text.substr(frac_start, i - frac_start);
    }
    // "", "+" and "." have no digits and are refused, while ".5" and "5." both pass.
    if (digits_int.empty() && digits_frac.empty()) {
        return std::nullopt;
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        const size_t exp_start = i;
        while (i < text.size() && is_digit(text[i])) {
            // Saturates far beyond any exponent the format can reach.
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
            ++i;
        }
        // "1e" and "1e+" have no exponent digits and are refused.
        if (i == exp_start) {
            return std::nullopt;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    // Any text left over, a trailing blank included, is refused.
    if (i != text.size()) {
        return std::nullopt;
    }

    // from_chars takes no "+" but is otherwise this grammar, and it ignores the locale.
    const std::string_view number = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                     std::chars_format::general);
    // On result_out_of_range, from_chars leaves value untouched, so the sign and direction are
    // rebuilt from the digits collected above.
    if (ec == std::errc::result_out_of_range) {
        return out_of_range_value(digits_int, digits_frac, exponent, negative);
    }
    if (ec != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> parse_header_u32(std::string_view text) {
    // A lone "+" leaves the text empty and is refused; leading zeros are kept, so "0004294967295"
    // still passes.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // The check after each digit keeps value at most 10 × 4294967295 + 9, which fits in
        // uint64_t, and "4294967296" is refused.
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

Result<double> header_number(const CommandCall& call, std::string_view name) {
    const std::string* value = find_header(call, name);
    // A missing header and one with unusable bytes give the same error text.
    if (value == nullptr || !is_usable_header_text(*value)) {
        return Error("缺少参数 " + std::string(name));
    }
    auto parsed = parse_header_float(*value);
    if (!parsed) {
        return Error("参数 " + std::string(name) + " 无效");
    }
    return *parsed;
}

} // namespace zorvi
