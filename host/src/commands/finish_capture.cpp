/*
 * Handles the page's finish_capture command. It reads the action, display and selection rectangle
 * from request headers and the PNG from the raw body, then takes the capture session out of shared
 * state and hides the overlays. Depending on the action, it then pins the image, copies it (with
 * optional auto-save), or saves it through a panel. The session is cleared as soon as the headers
 * and body pass their checks, even when no frame matches the display. A success replies with a
 * text that is also logged with the elapsed milliseconds.
 */
#include "commands/finish_capture.h"

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/file_write.h"
#include "base/log.h"
#include "base/utf8.h"
#include "capture/overlays.h"
#include "commands/error_text.h"
#include "commands/pins.h"
#include "config/config_file.h"
#include "ipc/args.h"
#include "ipc/header_numbers.h"
#include "output/app_actions.h"
#include "output/clipboard_copy.h"
#include "output/file_name.h"
#include "output/png.h"
#include "output/save_file.h"
#include "output/save_path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorvi {
namespace {

// The chosen display's scale and origin, copied out of the session so they remain usable after the
// session is freed.
struct Frame {
    double scale;
    double origin_x;
    double origin_y;
};

enum class Lookup { NoCapture, NoFrame, Found };

std::string size_text(double w, double h) {
    return number_text(w) + "×" + number_text(h);
}

Result<std::string> do_pin(App& app, std::vector<uint8_t> png, double x, double y, double w,
                           double h, const Frame& frame) {
    const double s = frame.scale;
    // Frame pixels become screen points: x=300 on a scale-2 display whose origin_x is 1440 gives
    // left 300/2+1440 = 1590.
    const double left = x / s + frame.origin_x;
    const double top = y / s + frame.origin_y;
    // A quotient that is not a number loses the comparison, which leaves the floor of 1 point.
    const double qw = w / s;
    const double qh = h / s;
    // A 1-pixel-wide selection at scale 2 gives qw 0.5, which is raised to the 1-point floor.
    const double width = qw > 1.0 ? qw : 1.0;
    const double height = qh > 1.0 ? qh : 1.0;
    if (auto opened = open_pin_window(app, std::move(png), left, top, width, height); !opened) {
        return Error(error_text(opened.error()));
    }
    // The reported size is the selection in pixels (w×h), not the window's size in points.
    return "已固定到屏幕 " + size_text(w, h);
}

Result<std::string> do_copy(App& app, const std::vector<uint8_t>& png, double w, double h) {
    if (auto copied = copy_png_to_clipboard(*app.platform.clipboard, png); !copied) {
        return Error(error_text(copied.error()));
    }
    // The config is cloned inside the lock; everything below reads only this copy.
    const Config config = app.state.config.with([](Config& c) { return clone_config(c); });
    if (!config.capture.auto_save) {
        return "已复制 " + size_text(w, h);
    }
    const std::filesystem::path folder = resolve_save_dir(config);
    std::error_code ignored;
    // Errors here are ignored; a folder that cannot be made shows up as a failure of save_new_file
    // instead.
    std::filesystem::create_directories(folder, ignored);
    auto saved = save_new_file(folder, default_file_name(), png);
    // The clipboard already holds the image, so a failed auto-save still replies with success,
    // with the save error appended to the text.
    if (!saved) {
        return "已复制 " + size_text(w, h) + "；自动保存失败：" + saved.error().short_text();
    }
    return "已复制 " + size_text(w, h) + "，并保存到 " + path_text(*saved);
}

// The panel has already asked before replacing an existing file; the old one stays whole until
// the new one is complete. A file its owner made read-only is not replaced, as writing it in
// place would not; and a folder that takes no new names can still hold a file the user may
// write: that one is written in place, as it is the only way to save there.
Result<void> write_chosen_file(const std::filesystem::path& path, const std::vector<uint8_t>& png) {
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    // An existing file without write access is refused with the errno text that access left.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        return Error(os_error_text(errno));
    }
    // A bare name such as "shot.png" has no parent path, so its folder is taken as the current
    // directory.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // This in-place path needs all three conditions: the file exists, its folder is not writable,
    // and it is a regular file.
    if (exists && ::access(folder.c_str(), W_OK) != 0 &&
        std::filesystem::is_regular_file(path, ignored)) {
        if (auto ec = write_file(path, png, O_TRUNC); ec) {
            return Error(os_error_text(ec.value()));
        }
        return ok_result();
    }
    return replace_file(path,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

Result<std::string> do_save(App& app, const std::vector<uint8_t>& png, bool chinese) {
    activate_app(*app.platform.shell);
    const std::filesystem::path folder =
        app.state.config.with([](Config& c) { return resolve_save_dir(c); });
    auto chosen = ask_save_path(*app.platform.panels, default_file_name(), folder);
    if (!chosen) {
        // A panel that returns no path counts as a cancel and is replied to as an error.
        return Error("已取消保存");
    }
    if (auto saved = write_chosen_file(std::filesystem::path(*chosen), png); !saved) {
        return Error(write_error_text(chinese, saved.error().short_text()));
    }
    return "已保存到 " + lossy_utf8(*chosen);
}

} // namespace

std::string number_text(double value) {
    // Fixed notation of the largest double runs to 309 digits, of the smallest to 326 places.
    std::array<char, 400> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    // On failure the text falls back to "0".
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buf.data(), end);
}

size_t finish_capture_body_limit(App& app) {
    // The limit never drops below what a 3840×2160 RGBA PNG may take, even with no capture open; a
    // larger open frame raises it.
    size_t limit = largest_rgba_png_bytes(3840, 2160);
    app.state.session.with([&](std::optional<CaptureSession>& session) {
        if (session) {
            for (const auto& f : session->frames) {
                limit = std::max(limit, largest_rgba_png_bytes(f.image.width, f.image.height));
            }
        }
    });
    return limit;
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
    // The four numbers are parsed in order, and the first one that is missing or invalid supplies
    // the reply.
    for (size_t i = 0; i < names.size(); ++i) {
        auto n = header_number(call, names[i]);
        if (!n) {
            return Reply::error(n.error().short_text());
        }
        numbers[i] = *n;
    }
    const auto [x, y, w, h] = numbers;

    const bool chinese = app.state.config.with([](Config& c) { return is_chinese(c); });

    // Only a raw-bytes body is accepted; any other payload form is refused before the session is
    // touched.
    const auto* body = std::get_if<std::vector<uint8_t>>(&call.payload);
    if (body == nullptr) {
        return Reply::error(chinese ? "请求体必须是 PNG 字节" : "Body must be PNG bytes");
    }
    // Copied because `call` is const and do_pin needs a vector it owns.
    std::vector<uint8_t> png = *body;

    Frame frame{};
    // The frames are freed here, inside the lock, before the action runs.
    const Lookup lookup = app.state.session.with([&](std::optional<CaptureSession>& session) {
        // The session is emptied whatever the lookup finds, so a NoFrame result also ends the
        // capture.
        std::optional<CaptureSession> taken = std::exchange(session, std::nullopt);
        if (!taken) {
            return Lookup::NoCapture;
        }
        for (const auto& f : taken->frames) {
            // The first frame whose display id matches is used.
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

    // The overlays are hidden only after a frame is found; the earlier error returns leave them as
    // they were.
    hide_overlays(app);

    // An unknown action keeps this error, so the reply fails after the session has been cleared
    // and the overlays hidden.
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
    // The same text that was logged is returned to the page as a JSON string.
    return Reply::json_value(*outcome);
}

} // namespace zorvi
