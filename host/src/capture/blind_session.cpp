/*
 * Refuses screen capture when the program runs as an X11 client on XWayland inside a Wayland
 * session: is_blind_session tests the recorded session kind, and refuse_blind_capture logs a line
 * and shows a notice.
 */
#include "capture/blind_session.h"

#include "base/log.h"
#include "config/config.h"

namespace zorvi {

std::string blind_session_text(bool chinese) {
    if (chinese) {
        return "Zorvi 无法在这里截屏：它作为 X11 程序运行在 Wayland 会话的 XWayland "
               "上，只能看到黑屏。"
               "请去掉 GDK_BACKEND=x11 后重新启动 Zorvi，让它作为 Wayland 程序运行。";
    }
    return "Zorvi cannot capture the screen here: it runs as an X11 program on XWayland inside a "
           "Wayland session, where it sees only a black screen. Start Zorvi again without "
           "GDK_BACKEND=x11 so that it runs as a Wayland program.";
}

bool is_blind_session(const App& app) {
    return app.session == SessionKind::XWaylandInWayland;
}

void refuse_blind_capture(App& app) {
    log_line(k_blind_capture_line);
    // The configuration decides which of the two notice texts is shown.
    const bool chinese = app.state.config.with([](Config& c) { return is_chinese(c); });
    app.platform.notices->show_notice("Zorvi", blind_session_text(chinese));
}

} // namespace zorvi
