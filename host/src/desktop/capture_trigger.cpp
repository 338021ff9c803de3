/*
 * Lets a later start of the program hand a request to the instance already running, over a socket
 * placed beside the instance lock. The running instance calls serve_instance_requests once; its
 * handler, answer_instance_request, checks the caller's user and maps the text to a capture or the
 * settings window. A later start calls one of the ask functions and turns the answer into its exit
 * code.
 */
#include "desktop/capture_trigger.h"

#include "base/log.h"
#include "desktop/capture_hotkey.h"
#include "desktop/settings_window.h"

#include <cstdlib>

namespace zorvi {
namespace {

// How long a start waits for the running instance to take its request.
constexpr std::chrono::milliseconds k_answer_wait{5000};

// Sends `request` and logs the outcome, naming what was asked for: `what` completes
// "请正在运行的 Zorvi …".
int ask_running_instance(InstanceChannel& channel, const std::filesystem::path& lock_file,
                         uint32_t own_uid, const char* request, const std::string& what) {
    // Both sides derive the socket from the same lock file, so they meet at the same path.
    const std::filesystem::path socket = channel_socket_path(lock_file);
    auto answer = channel.ask(socket, request, own_uid, k_answer_wait);
    std::string reason;
    if (!answer) {
        reason = answer.error().short_text();
    } else if (*answer != k_request_done) {
        reason = "回答是 " + *answer;
    } else {
        log_line("已请正在运行的 Zorvi " + what + "（" + socket.string() + "）");
        return 0;
    }
    log_line("请正在运行的 Zorvi " + what + "失败：" + reason);
    return 1;
}

} // namespace

bool capture_requested() {
    return std::getenv("ZORVI_CAPTURE") != nullptr;
}

std::filesystem::path channel_socket_path(const std::filesystem::path& lock_file) {
    std::filesystem::path socket = lock_file;
    // replace_extension swaps only the last extension: "zorvi.lock" becomes "zorvi.sock"; a name
    // without one gets ".sock" appended.
    return socket.replace_extension(".sock");
}

std::string answer_instance_request(App& app, const ChannelRequest& request, uint32_t own_uid) {
    // Checked before the text, so another user's process gets "refused" whatever it asked.
    if (request.peer_uid != own_uid) {
        log_line("拒绝了用户 " + std::to_string(request.peer_uid) + " 的请求：只接受本用户的请求");
        return k_request_refused;
    }
    if (request.text == k_capture_request) {
        log_line("收到截图请求");
        dispatch_capture_start(app);
        return k_request_done;
    }
    if (request.text == k_settings_request) {
        log_line("收到打开设置窗口的请求");
        show_settings_window(app);
        return k_request_done;
    }
    // Any other text is answered "unknown" and changes nothing.
    return k_request_unknown;
}

void serve_instance_requests(App& app, InstanceChannel& channel,
                             const std::filesystem::path& lock_file, uint32_t own_uid) {
    App* handle = &app;
    auto served = channel.serve(channel_socket_path(lock_file),
                                [handle, own_uid](const ChannelRequest& request) {
                                    return answer_instance_request(*handle, request, own_uid);
                                });
    if (!served) {
        log_line("截图请求通道不可用（ZORVI_CAPTURE=1 的启动无法请本实例截图）：" +
                 served.error().short_text());
    }
}

int ask_running_instance_to_capture(InstanceChannel& channel,
                                    const std::filesystem::path& lock_file, uint32_t own_uid) {
    return ask_running_instance(channel, lock_file, own_uid, k_capture_request, "截图");
}

int ask_running_instance_to_show_settings(InstanceChannel& channel,
                                          const std::filesystem::path& lock_file,
                                          uint32_t own_uid) {
    return ask_running_instance(channel, lock_file, own_uid, k_settings_request, "打开设置窗口");
}

} // namespace zorvi
