#pragma once

// What both transports of the bridge (bridge_scheme.cpp, bridge_message.cpp) share about a call.
#include "platform/linux/main_thread_gtk.h"
#include "platform/shell.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace zorvi {

// Event names are plain words joined by '-', '/', ':' or '_', so that they cannot change the
// dispatch script they are written into.
inline bool is_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

// The shell's own operations (events, the calling window) take no more than an event name.
inline constexpr size_t k_builtin_body_limit = 64 * 1024;

// The error for a request body over its command's limit; both transports give it.
std::string body_too_large_text(std::string_view command, size_t limit);

// Holds a call until its one reply and hands that reply to `send` on the main thread; usable
// from any thread. A body that drops its call without answering must not leave the page
// waiting, so the last copy of the responder answers for it.
class MainThreadResponder : public Responder {
public:
    MainThreadResponder(std::string name, std::function<void(Reply)> send)
        : m_name(std::move(name)), m_send(std::move(send)) {}
    ~MainThreadResponder() override {
        if (!m_done.exchange(true)) {
            deliver(Reply::error("command " + m_name + " ended without a reply"));
        }
    }
    void reply(Reply reply) override {
        if (!m_done.exchange(true)) {
            deliver(std::move(reply));
        }
    }

private:
    void deliver(Reply reply) {
        invoke_on_main([send = std::move(m_send), reply = std::move(reply)]() mutable {
            send(std::move(reply));
        });
    }

    std::string m_name;
    std::function<void(Reply)> m_send;
    std::atomic<bool> m_done{false};
};

} // namespace zorvi
