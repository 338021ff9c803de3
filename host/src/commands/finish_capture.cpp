#include "commands/finish_capture.h"

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/fd_io.h"
#include "base/log.h"
#include "base/utf8.h"
#include "capture/overlays.h"
#include "commands/error_text.h"
#include "commands/pins.h"
#include "config/config_file.h"
#include "ipc/args.h"
#include "output/app_actions.h"
#include "output/clipboard_copy.h"
#include "output/file_name.h"
#include "output/save_path.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorvi {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// from_chars leaves the value alone when it falls outside the format. The decimal exponent of the
// first significant digit tells which end it fell off: above, infinity; below, zero.
double out_of_range_value(std::string_view digits_int, std::string_view digits_frac,
                          int64_t exponent, bool negative) {
    const std::string digits = std::string(digits_int) + std::string(digits_frac);
    const size_t first = digits.find_first_not_of('0');
    const int64_t magnitude_exponent =
        first == std::string::npos
            ? 0
            : exponent + static_cast<int64_t>(digits_int.size()) - static_cast<int64_t>(first);
    const double magnitude = magnitude_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

struct Frame {
    double scale;
    double origin_x;
    double origin_y;
};

enum class Lookup { NoCapture, NoFrame, Found };

// One file write that reports the system's error; a file it created and could not fill is removed
// again, so no truncated image is left behind.
std::error_code write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    if (int err = write_all(fd, bytes); err != 0) {
        ::close(fd);
        if ((flags & O_EXCL) != 0) {
            ::unlink(path.c_str());
        }
        return {err, std::generic_category()};
    }
    if (::close(fd) != 0 && errno != EINTR) {
        std::error_code ec(errno, std::generic_category());
        if ((flags & O_EXCL) != 0) {
            ::unlink(path.c_str());
        }
        return ec;
    }
    return {};
}

std::string with_suffix(const std::string& name, unsigned n) {
    const std::string ext = ".png";
    const std::string suffix = "-" + std::to_string(n);
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
        return name.substr(0, name.size() - ext.size()) + suffix + ext;
    }
    return name + suffix;
}

std::string size_text(double w, double h) {
    return number_text(w) + "×" + number_text(h);
}

Result<std::string> do_pin(App& app, std::vector<uint8_t> png, double x, double y, double w,
                           double h, const Frame& frame) {
    const double s = frame.scale;
    const double left = x / s + frame.origin_x;
    const double top = y / s + frame.origin_y;
    // A quotient that is not a number loses the comparison, which leaves the floor of 1 point.
    const double qw = w / s;
    const double qh = h / s;
    const double width = qw > 1.0 ? qw : 1.0;
    const double height = qh > 1.0 ? qh : 1.0;
    if (auto opened = open_pin_window(app, std::move(png), left, top, width, height); !opened) {
        return Error(error_text(opened.error()));
    }
    return "已固定到屏幕 " + size_text(w, h);
}

Result<std::string> do_copy(App& app, const std::vector<uint8_t>& png, double w, double h) {
    if (auto copied = copy_png_to_clipboard(*app.platform.clipboard, png); !copied) {
        return Error(error_text(copied.error()));
    }
    const Config config = app.state.config.with([](Config& c) { return clone_config(c); });
    if (!config.capture.auto_save) {
        return "已复制 " + size_text(w, h);
    }
    const std::filesystem::path folder = resolve_save_dir(config);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto saved = save_new_file(folder, default_file_name(), png);
    if (!saved) {
        return "已复制 " + size_text(w, h) + "；自动保存失败：" + saved.error().short_text();
    }
    return "已复制 " + size_text(w, h) + "，并保存到 " + path_text(*saved);
}

Result<std::string> do_save(App& app, const std::vector<uint8_t>& png, bool chinese) {
    activate_app(*app.platform.shell);
    const std::filesystem::path folder =
        app.state.config.with([](Config& c) { return resolve_save_dir(c); });
    auto chosen = ask_save_path(*app.platform.panels, default_file_name(), folder);
    if (!chosen) {
        return Error("已取消保存");
    }
    // The panel has already asked before replacing an existing file.
    if (auto ec = write_file(std::filesystem::path(*chosen), png, O_TRUNC); ec) {
        return Error(write_error_text(chinese, ec));
    }
    return "已保存到 " + lossy_utf8(*chosen);
}

} // namespace

bool is_usable_header_text(std::string_view value) {
    for (unsigned char c : value) {
        if (c != 9 && (c < 32 || c > 126)) {
            return false;
        }
    }
    return true;
}

std::optional<double> parse_header_float(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view unsigned_part = text.substr(i);
    if (equals_ignoring_case(unsigned_part, "inf") ||
        equals_ignoring_case(unsigned_part, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(unsigned_part, "nan")) {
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
        if (i == exp_start) {
            return std::nullopt;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }

    // from_chars takes no "+" but is otherwise this grammar, and it ignores the locale.
    const std::string_view number = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                     std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        return out_of_range_value(digits_int, digits_frac, exponent, negative);
    }
    if (ec != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> parse_header_u32(std::string_view text) {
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
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

Result<double> header_number(const CommandCall& call, std::string_view name) {
    const std::string* value = find_header(call, name);
    if (value == nullptr || !is_usable_header_text(*value)) {
        return Error("缺少参数 " + std::string(name));
    }
    auto parsed = parse_header_float(*value);
    if (!parsed) {
        return Error("参数 " + std::string(name) + " 无效");
    }
    return *parsed;
}

std::string number_text(double value) {
    // Fixed notation of the largest double runs to 309 digits, of the smallest to 326 places.
    std::array<char, 400> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buf.data(), end);
}

Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            const std::string& name,
                                            std::span<const uint8_t> bytes) {
    // More captures than this within one second do not happen; the bound only keeps a folder
    // full of such names from holding the command forever.
    constexpr unsigned kMaxSuffix = 1000;
    for (unsigned n = 1; n <= kMaxSuffix; ++n) {
        std::filesystem::path path = folder / (n == 1 ? name : with_suffix(name, n));
        std::error_code ec = write_file(path, bytes, O_EXCL);
        if (!ec) {
            return path;
        }
        if (ec != std::errc::file_exists) {
            return Error(os_error_text(ec.value()));
        }
    }
    return Error(os_error_text(EEXIST));
}

Reply finish_capture(App& app, const CommandCall& call) {
    const MonoTime t0 = mono_now();

    const std::string* action = find_header(call, "x-action");
    if (action == nullptr || !is_usable_header_text(*action)) {
        return Reply::error("缺少参数 x-action");
    }
    const std::string* monitor_text = find_header(call, "x-monitor");
    if (monitor_text == nullptr || !is_usable_header_text(*monitor_text)) {
        return Reply::error("缺少参数 x-monitor");
    }
    const auto monitor = parse_header_u32(*monitor_text);
    if (!monitor) {
        return Reply::error("参数 x-monitor 无效");
    }
    std::array<double, 4> numbers{};
    const std::array<const char*, 4> names = {"x-x", "x-y", "x-w", "x-h"};
    for (size_t i = 0; i < names.size(); ++i) {
        auto n = header_number(call, names[i]);
        if (!n) {
            return Reply::error(n.error().short_text());
        }
        numbers[i] = *n;
    }
    const auto [x, y, w, h] = numbers;

    const bool chinese = app.state.config.with([](Config& c) { return is_chinese(c); });

    const auto* body = std::get_if<std::vector<uint8_t>>(&call.payload);
    if (body == nullptr) {
        return Reply::error(chinese ? "请求体必须是 PNG 字节" : "Body must be PNG bytes");
    }
    std::vector<uint8_t> png = *body;

    Frame frame{};
    // The frames are freed here, inside the lock, before the action runs.
    const Lookup lookup = app.state.session.with([&](std::optional<CaptureSession>& session) {
        std::optional<CaptureSession> taken = std::exchange(session, std::nullopt);
        if (!taken) {
            return Lookup::NoCapture;
        }
        for (const auto& f : taken->frames) {
            if (f.display_id == *monitor) {
                frame = {static_cast<double>(f.scale), static_cast<double>(f.x),
                         static_cast<double>(f.y)};
                return Lookup::Found;
            }
        }
        return Lookup::NoFrame;
    });
    if (lookup == Lookup::NoCapture) {
        return Reply::error(chinese ? "没有进行中的截图" : "No capture in progress");
    }
    if (lookup == Lookup::NoFrame) {
        return Reply::error(chinese ? "找不到该显示器的帧" : "No frame for this display");
    }

    hide_overlays(app);

    Result<std::string> outcome = Error("未知动作 " + *action);
    if (*action == "pin") {
        outcome = do_pin(app, std::move(png), x, y, w, h, frame);
    } else if (*action == "copy") {
        outcome = do_copy(app, png, w, h);
    } else if (*action == "save") {
        outcome = do_save(app, png, chinese);
    }
    if (!outcome) {
        return Reply::error(outcome.error().short_text());
    }
    log_line(*outcome + "，用时 " + std::to_string(elapsed_ms(t0)) + "ms");
    return Reply::json_value(*outcome);
}

} // namespace zorvi
