/*
 * Runs one capture from the hotkey to the overlays. start_capture first checks that no capture or
 * file panel is active, that the session can see the screen and that access is granted. It then
 * lists the displays, grabs each display or one whole-desktop picture, and converts the pixels
 * into reply blocks. Last, it prepares the overlay windows, stores the frames as the session and
 * tells each overlay that its frame is ready. Each failure ends with a log line and stores no
 * session.
 */
#include "capture/start_capture.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/stage_trace.h"
#include "capture/blind_session.h"
#include "capture/desktop_cut.h"
#include "capture/displays.h"
#include "capture/overlays.h"
#include "capture/pixel_convert.h"

#include <optional>
#include <string>

namespace zorvi {
namespace {

// Whether `image` holds every byte the conversion reads: height − 1 whole strides and the
// pixels of the last row, with rows at least as long as their pixels.
bool source_fits(const ScreenImage& image) {
    // Example: width 1920, stride 7680 and height 1080 need 1079 × 7680 + 7680 = 8 294 400 bytes,
    // because the last row needs only its pixels, not a whole stride.
    const size_t row_bytes = size_t{image.width} * 4;
    if (image.stride < row_bytes) {
        return false;
    }
    size_t before_last = 0;
    size_t needed = 0;
    if (__builtin_mul_overflow(size_t{image.height} - 1, image.stride, &before_last) ||
        __builtin_add_overflow(before_last, row_bytes, &needed)) {
        return false;
    }
    return image.bytes.size() >= needed;
}

// Asks only when access is missing, so calling this after any failure does not repeat a request
// that was already granted.
void request_if_missing(Screen& screen) {
    if (!screen.has_capture_access()) {
        screen.request_capture_access();
    }
}

Result<DisplayFrame> convert_grab(const Display& display, const ScreenImage& source,
                                  unsigned workers, const BlockMaker& make_block) {
    // An image without pixels cannot be cut into bands; nothing was read from it.
    if (source.width == 0 || source.height == 0) {
        return Error("读取像素失败");
    }
    // A short buffer would make the conversion read past its end. A source that fits is at
    // least as large as the destination, whose size then cannot overflow either.
    if (!source_fits(source)) {
        return Error("像素尺寸不符");
    }
    trace_stage("pixels");
    // The pixels are converted straight into the block that get_frame replies with.
    auto block = new_frame_block(source.width, source.height, make_block);
    if (!block) {
        return Error("读取像素失败");
    }
    trace_stage("block");
    // The pixels start after the block's header of k_frame_header_size bytes.
    if (!convert_image_into(*block, k_frame_header_size, source.bytes, source.width, source.height,
                            source.stride, workers)) {
        return Error("读取像素失败");
    }
    return make_frame(display, block->seal());
}

// The frames of every display cut from one picture of the whole desktop.
Result<std::vector<DisplayFrame>> cut_frames(const std::vector<Display>& displays,
                                             const ScreenImage& picture, unsigned workers,
                                             const BlockMaker& make_block) {
    auto rects = cut_desktop_picture(displays, picture.width, picture.height);
    if (!rects) {
        return rects.error();
    }
    std::vector<DisplayFrame> frames;
    frames.reserve(displays.size());
    for (size_t i = 0; i < displays.size(); ++i) {
        const PixelRect& r = (*rects)[i];
        size_t offset = 0;
        // Each part starts at its rectangle's first pixel in the shared picture and keeps the
        // picture's stride, so only that display's columns are read. An overflow or an offset past
        // the end is refused, and source_fits then checks the part's full extent against the bytes
        // that remain.
        if (__builtin_mul_overflow(size_t{r.y}, picture.stride, &offset) ||
            __builtin_add_overflow(offset, size_t{r.x} * 4, &offset) ||
            offset > picture.bytes.size()) {
            return Error("像素尺寸不符");
        }
        const ScreenImage part{r.width, r.height, picture.stride, picture.bytes.subspan(offset)};
        auto frame = convert_grab(displays[i], part, workers, make_block);
        if (!frame) {
            return frame.error();
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

Result<std::vector<DisplayFrame>> grab_whole_desktop(Screen& screen,
                                                     const std::vector<Display>& displays,
                                                     unsigned workers,
                                                     const BlockMaker& make_block) {
    std::optional<Result<std::vector<DisplayFrame>>> frames;
    const auto failure = screen.grab_desktop([&](const ScreenImage& picture) {
        frames = cut_frames(displays, picture, workers, make_block);
    });
    if (failure == GrabFailure::NoImage) {
        return Error("没有得到桌面截图");
    }
    // An unset frames means the callback never ran. A cut or conversion error inside the callback
    // is returned unchanged below.
    if (failure == GrabFailure::NoPixels || !frames) {
        return Error("读取像素失败");
    }
    return std::move(*frames);
}

} // namespace

Result<DisplayFrame> grab_display(Screen& screen, const Display& display, unsigned workers,
                                  const BlockMaker& make_block) {
    std::optional<Result<DisplayFrame>> frame;
    const auto failure = screen.grab(display.id, [&](const ScreenImage& source) {
        frame = convert_grab(display, source, workers, make_block);
    });
    if (failure == GrabFailure::NoImage) {
        return Error("CGDisplayCreateImage 返回空，可能没有屏幕录制权限");
    }
    if (failure == GrabFailure::NoPixels || !frame) {
        return Error("读取像素失败");
    }
    return std::move(*frame);
}

void start_capture(App& app) {
    Screen& screen = *app.platform.screen;
    Shell& shell = *app.platform.shell;
    // The check and its log line both happen under the session lock, so a second hotkey during a
    // capture is ignored.
    const bool busy = app.state.session.with([](std::optional<CaptureSession>& session) {
        if (session) {
            log_line("已有截图进行中，忽略");
        }
        return session.has_value();
    });
    if (busy) {
        return;
    }
    // A file panel still belongs to the capture (or the settings) that opened it, which has
    // already given up its session: the line says what is in the way.
    if (app.open_panels.load() > 0) {
        log_line("文件面板打开中，忽略截图");
        return;
    }
    if (is_blind_session(app)) {
        refuse_blind_capture(app);
        return;
    }
    // Without access, the request is made, the settings pane is opened and this hotkey is dropped;
    // the user captures again after granting access and restarting.
    if (!screen.has_capture_access()) {
        log_line("没有屏幕录制权限：截到的只会是壁纸。已请求授权并打开系统设置，授权后请重新启动 "
                 "Zorvi。");
        request_if_missing(screen);
        app.platform.opener->open_privacy_pane();
        return;
    }
    const MonoTime started = mono_now();

    // Each failure from here on logs the same hint and asks for access again if it is still
    // missing.
    auto fail = [&](const Error& error) {
        log_line("截屏失败: " + error.short_text() +
                 "。请在 系统设置 › 隐私与安全性 › 屏幕录制 中允许 Zorvi。");
        request_if_missing(screen);
    };
    auto displays = list_displays(screen);
    if (!displays) {
        fail(displays.error());
        return;
    }
    trace_stage("listed");
    const unsigned workers = conversion_workers();
    // The blocks come from the shell's reply_block, so each frame's pixels are converted into
    // memory made by the shell.
    const BlockMaker make_block = [&shell](size_t size) { return shell.reply_block(size); };
    std::vector<DisplayFrame> frames;
    // A screen that grabs the whole desktop gives one picture cut per display. Otherwise each
    // display is grabbed on its own, and the first display that fails ends the capture with its id
    // in the message.
    if (screen.grabs_whole_desktop()) {
        auto cut = grab_whole_desktop(screen, *displays, workers, make_block);
        if (!cut) {
            fail(cut.error());
            return;
        }
        frames = std::move(*cut);
    } else {
        frames.reserve(displays->size());
        for (const Display& d : *displays) {
            auto frame = grab_display(screen, d, workers, make_block);
            if (!frame) {
                fail(frame.error().wrap("截取显示器 " + std::to_string(d.id) + " 失败"));
                return;
            }
            frames.push_back(std::move(*frame));
        }
    }
    trace_stage("grabbed");
    log_line("截屏完成 " + std::to_string(frames.size()) + " 个显示器，用时 " +
             std::to_string(elapsed_ms(started)) + "ms");

    // A failed preparation drops the grabbed frames: no session is stored and no overlay is told.
    if (auto prepared = prepare_overlays(app, *displays); !prepared) {
        log_line("叠层窗口准备失败：" + prepared.error().short_text());
        return;
    }
    // The ids are copied out first because the frames are moved into the session below.
    std::vector<uint32_t> ids;
    ids.reserve(frames.size());
    for (const auto& f : frames) {
        ids.push_back(f.display_id);
    }
    app.state.session.with([&](std::optional<CaptureSession>& session) {
        session = CaptureSession{std::move(frames), started};
    });
    trace_stage("stored");
    for (uint32_t id : ids) {
        shell.emit_to(overlay_label(id), "zorvi://frame", std::to_string(id));
    }
    trace_stage("told");
}

// At start-up a blind session is only logged, with no notice, and a missing access is requested
// without opening the settings pane.
void check_capture_access_at_startup(App& app) {
    if (is_blind_session(app)) {
        log_line(k_blind_startup_line);
        return;
    }
    Screen& screen = *app.platform.screen;
    if (screen.has_capture_access()) {
        return;
    }
    log_line("没有屏幕录制权限，请求授权。授权后需要重新启动 Zorvi。");
    request_if_missing(screen);
}

} // namespace zorvi
