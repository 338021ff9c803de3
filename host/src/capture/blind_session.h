#pragma once

#include "context/app.h"

#include <string>

namespace zorvi {

// The texts of a capture refused because the program cannot see the screen of its session (an
// X11 client of XWayland in a Wayland session), by the UI language rule.
std::string blind_session_text(bool chinese);
// The log line of that refusal, and the one start-up writes.
inline constexpr const char* k_blind_capture_line =
    "不截屏：Zorvi 作为 X11 程序运行在 Wayland 会话的 XWayland 上，只能截到黑屏。请去掉 "
    "GDK_BACKEND=x11 重新启动 Zorvi，让它作为 Wayland 程序运行。";
inline constexpr const char* k_blind_startup_line =
    "Zorvi 作为 X11 程序运行在 Wayland 会话的 XWayland 上：这里截不到屏幕，截屏会被拒绝。请去掉 "
    "GDK_BACKEND=x11 重新启动 Zorvi。";

// Whether this session lets the program see the screen it would capture.
bool is_blind_session(const App& app);

// Writes the refusal's log line and shows its text in a notice. Main thread only.
void refuse_blind_capture(App& app);

} // namespace zorvi
