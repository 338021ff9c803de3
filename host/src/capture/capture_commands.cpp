#include "capture/capture_commands.h"

#include "base/log.h"
#include "base/stage_trace.h"
#include "capture/overlays.h"
#include "ipc/args.h"

#include <optional>

namespace zorvi {
Reply get_frame(App& app, const CommandCall& call) {
    auto monitor = take_u32(call, "monitor");
    if (!monitor) {
        return Reply::error(monitor.error().short_text());
    }
    return app.state.session.with([&](std::optional<CaptureSession>& session) {
        if (!session) {
            return Reply::error("没有进行中的截图");
        }
        for (const auto& frame : session->frames) {
            if (frame.display_id == *monitor) {
                trace_stage("frame_served", overlay_label(*monitor));
                return Reply::raw(frame.block);
            }
        }
        return Reply::error("找不到该显示器的帧");
    });
}

Reply overlay_ready(App& app, const CommandCall& call) {
    auto monitor = take_u32(call, "monitor");
    if (!monitor) {
        return Reply::error(monitor.error().short_text());
    }
    auto fetch_ms = take_u32(call, "fetchMs");
    if (!fetch_ms) {
        return Reply::error(fetch_ms.error().short_text());
    }
    auto draw_ms = take_u32(call, "drawMs");
    if (!draw_ms) {
        return Reply::error(draw_ms.error().short_text());
    }
    trace_stage("ready", overlay_label(*monitor));
    show_overlay(app, *monitor, *fetch_ms, *draw_ms);
    return Reply::null();
}

Reply cancel_capture(App& app, const CommandCall& call) {
    (void)call;
    // The user sees the overlays go first; the capture then leaves the lock before its frames
    // are freed, and the pages reload last.
    hide_overlay_windows(app);
    std::optional<CaptureSession> ended = app.state.session.take();
    ended.reset();
    reset_overlay_pages(app);
    log_line("已取消");
    return Reply::null();
}

} // namespace zorvi
