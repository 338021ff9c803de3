#pragma once

#include "platform/command.h"

#include <memory>
#include <mutex>
#include <vector>

namespace zorvi {

// Keeps every reply it is given, so a test can tell a missing reply from a doubled one.
class RecordingResponder : public Responder {
public:
    void reply(Reply r) override {
        std::lock_guard lock(m_mutex);
        replies.push_back(std::move(r));
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return replies.size();
    }

    std::vector<Reply> replies;

private:
    std::mutex m_mutex;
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
