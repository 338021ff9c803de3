#pragma once

#include "platform/command.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace zorvi {

// Keeps every reply it is given, so a test can tell a missing reply from a doubled one, and lets
// a test wait for a reply that comes from another thread.
class RecordingResponder : public Responder {
public:
    void reply(Reply r) override {
        std::lock_guard lock(m_mutex);
        replies.push_back(std::move(r));
        m_replied.notify_all();
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return replies.size();
    }
    // The first reply, or an error naming the timeout when none comes within 10 s.
    Reply wait() {
        std::unique_lock lock(m_mutex);
        if (!m_replied.wait_for(lock, std::chrono::seconds(10), [&] { return !replies.empty(); })) {
            return Reply::error("no reply within 10 s");
        }
        return replies.front();
    }

    std::vector<Reply> replies;

private:
    std::mutex m_mutex;
    std::condition_variable m_replied;
};

// A call with JSON arguments and a recording responder.
inline CommandCall json_call(std::string name, nlohmann::json args,
                             std::shared_ptr<RecordingResponder> responder,
                             std::optional<std::string> caller = std::string("overlay-1")) {
    CommandCall call;
    call.name = std::move(name);
    call.caller_label = std::move(caller);
    call.payload = std::move(args);
    call.responder = std::move(responder);
    return call;
}

} // namespace zorvi
