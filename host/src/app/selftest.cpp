#include "app/selftest.h"

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/temp_folder.h"
#include "base/utf8.h"
#include "capture/crop.h"
#include "capture/overlays.h"
#include "commands/error_text.h"
#include "commands/pins.h"
#include "desktop/capture_hotkey.h"
#include "ocr/ocr_frame_region.h"
#include "output/clipboard_copy.h"
#include "output/png.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace zorvi {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds k_first_capture_wait{800};
constexpr milliseconds k_pass_start_wait{300};
constexpr milliseconds k_pin_check_wait{800};
constexpr milliseconds k_next_capture_wait{500};
constexpr milliseconds k_exit_wait{300};

constexpr const char* k_no_frame = "自测失败：没有帧";

// What one pass carries from step to step.
struct Pass {
    App* app = nullptr;
    uint32_t monitor = 0;
    std::vector<uint8_t> png;
};
using PassPtr = std::shared_ptr<Pass>;

// The asynchronous wait: the pool's timer runs the rest of the pass later, and no worker is
// kept asleep meanwhile.
void sleep_ms(App& app, milliseconds ms, std::function<void()> then) {
    app.pool->submit_after(ms, std::move(then));
}

void exit_with(App& app, int code) {
    app.platform.shell->request_exit(code);
}

// The width and height of the current capture's frame of `monitor`, if there is one.
std::optional<std::pair<uint32_t, uint32_t>> frame_size(App& app, uint32_t monitor) {
    return app.state.session.with([&](std::optional<CaptureSession>& session)
                                      -> std::optional<std::pair<uint32_t, uint32_t>> {
        if (!session) {
            return std::nullopt;
        }
        for (const auto& f : session->frames) {
            if (f.display_id == monitor) {
                return std::pair{f.image.width, f.image.height};
            }
        }
        return std::nullopt;
    });
}

void log_recognition(App& app, uint32_t monitor, uint32_t width, uint32_t height) {
    auto lines = ocr_frame_region(app, {monitor, width / 4, height / 8, width / 2, height / 3});
    if (!lines) {
        log_line("自测 OCR 失败：" + lines.error().short_text());
        return;
    }
    log_line("自测 OCR：" + std::to_string(lines->size()) + " 行");
    const size_t shown = std::min<size_t>(lines->size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        log_line("  " + (*lines)[i].text);
    }
}

// None: the capture or its frame has gone; else the encoder's outcome.
std::optional<Result<std::vector<uint8_t>>> crop_to_png(App& app, uint32_t monitor) {
    return app.state.session.with(
        [&](std::optional<CaptureSession>& session) -> std::optional<Result<std::vector<uint8_t>>> {
            if (!session) {
                return std::nullopt;
            }
            for (const auto& f : session->frames) {
                if (f.display_id == monitor) {
                    return encode_png(crop_image(f.image, 100, 100, 400, 300));
                }
            }
            return std::nullopt;
        });
}

void save_crop(const std::vector<uint8_t>& png) {
    const std::filesystem::path path = selftest_file_path();
    auto saved = replace_private_file(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (saved) {
        log_line("自测保存：" + path_text(path) + " (" + std::to_string(png.size()) + " 字节)");
    } else {
        log_line("自测保存失败：" + saved.error().short_text());
    }
}

void finish_pass(const PassPtr& pass) {
    App& app = *pass->app;
    bool pinned = false;
    for (const auto& label : app.platform.shell->window_labels()) {
        pinned = pinned || label.starts_with("pin-");
    }
    log_line(std::string("自测贴图：") + (pinned ? "窗口存活" : "窗口不存在"));

    if (auto copied = copy_png_to_clipboard(*app.platform.clipboard, pass->png); copied) {
        // The size named is the one asked for, also when a small frame clamped the crop.
        log_line("自测通过：已复制 400×300");
    } else {
        log_line("自测失败：" + error_text(copied.error()));
    }

    // The loops of several displays share one capture, and one of them may still be reading its
    // frame (text recognition takes seconds on a busy machine): the last pass running ends it.
    // Whatever capture is current then is the one ended, also one that a sibling started.
    if (app.selftest_passes_running.fetch_sub(1) == 1) {
        app.state.session.with([](std::optional<CaptureSession>& session) { session.reset(); });
        hide_overlays(app);
    }

    const uint32_t pass_number = app.selftest_passes.fetch_add(1) + 1;
    if (pass_number < selftest_pass_limit()) {
        log_line("自测第 " + std::to_string(pass_number) + " 轮结束，开始下一轮");
        sleep_ms(app, k_next_capture_wait, [&app] { dispatch_capture_start(app); });
        return;
    }
    sleep_ms(app, k_exit_wait, [&app] { exit_with(app, 0); });
}

void run_pass(const PassPtr& pass) {
    App& app = *pass->app;
    const uint32_t monitor = pass->monitor;
    const auto size = frame_size(app, monitor);
    if (!size) {
        log_line(k_no_frame);
        exit_with(app, 1);
        return;
    }
    log_recognition(app, monitor, size->first, size->second);

    auto png = crop_to_png(app, monitor);
    if (!png) {
        log_line(k_no_frame);
        exit_with(app, 1);
        return;
    }
    if (!*png) {
        log_line("自测失败：" + error_text(png->error()));
        exit_with(app, 1);
        return;
    }
    pass->png = std::move(**png);
    save_crop(pass->png);

    App* handle = &app;
    app.platform.shell->post(
        [handle, png = pass->png]() mutable { selftest_pin(*handle, std::move(png)); });

    sleep_ms(app, k_pin_check_wait, [pass] { finish_pass(pass); });
}

std::string quoted_list(const std::vector<std::string>& labels) {
    std::string out = "[";
    for (size_t i = 0; i < labels.size(); ++i) {
        out += (i == 0 ? "\"" : ", \"") + labels[i] + "\"";
    }
    return out + "]";
}

} // namespace

uint32_t selftest_pass_limit(std::optional<std::string_view> value) {
    if (!value) {
        return 1;
    }
    std::string_view digits = *value;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 1;
    }
    uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 1;
        }
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > UINT32_MAX) {
            return 1;
        }
    }
    return n == 0 ? 1 : static_cast<uint32_t>(n);
}

uint32_t selftest_pass_limit() {
    const char* value = std::getenv("ZORVI_SELFTEST");
    return selftest_pass_limit(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::filesystem::path selftest_file_path() {
    return temp_folder() / "zorvi-selftest.png";
}

void selftest_start_thread(App& app) {
    // sleep_until goes on after a signal interrupts it, so the whole wait always passes.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + k_first_capture_wait);
    dispatch_capture_start(app);
}

void spawn_selftest_start_thread(App& app) {
    App* handle = &app;
    try {
        std::thread([handle] { selftest_start_thread(*handle); }).detach();
    } catch (const std::system_error&) {
        std::fputs("[zorvi] cannot start the self-test thread\n", stderr);
        std::abort();
    }
}

void selftest_loop(App& app, uint32_t monitor) {
    auto pass = std::make_shared<Pass>();
    pass->app = &app;
    pass->monitor = monitor;
    // A pass that fails before its end exits the run, so only finish_pass gives this back.
    app.selftest_passes_running.fetch_add(1);
    sleep_ms(app, k_pass_start_wait, [pass] { run_pass(pass); });
}

void selftest_pin(App& app, std::vector<uint8_t> png) {
    auto opened = open_pin_window(app, std::move(png), 200, 200, 200, 150);
    if (!opened) {
        log_line("自测贴图失败：" + error_text(opened.error()));
        return;
    }
    log_line("自测贴图：窗口已创建 " + quoted_list(app.platform.shell->window_labels()));
}

} // namespace zorvi
