#include "capture/capture_commands.h"

#include "base/log.h"
#include "base/stage_trace.h"
#include "capture/overlays.h"

#include <optional>

namespace zorvi {
Reply get_frame(App& app, uint32_t monitor) {
    return app.state.session.with([&](std::optional<CaptureSession>& session) {
        if (!session) {
            return Reply::error("没有进行中的截图");
        }
        for (const auto& frame : session->frames) {
            if (frame.display_id == monitor) {
                trace_stage("frame_served", overlay_label(monitor));
                return Reply::raw(frame.block);
            }
        }
        return Reply::error("找不到该显示器的帧");
    });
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
