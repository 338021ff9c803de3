#pragma once

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zorvi {

// One line that another process sent on the channel, and who the system says that process is.
struct ChannelRequest {
    uint32_t peer_uid = 0;
    std::string text; // without its line feed
};

// The single instance's channel: a local socket at a path (beside the instance lock) on which a
// later start of the program asks the running one to do something, one line each way.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // Serves requests at `path` for the rest of the process; a socket left there by a process
    // that ended is replaced, anything else at the path is an error. Each request is handed to
    // `answer` on the main thread and its result goes back as the answer line. A request from
    // a process that sends nothing soon is dropped unanswered.
    virtual Result<void> serve(const std::filesystem::path& path,
                               std::function<std::string(const ChannelRequest&)> answer) = 0;
    // Sends `text` to the process serving at `path`, only when the system says that process
    // runs as the user `serving_uid` (else an error naming its user), and waits at most
    // `timeout` for its answer line. Any thread.
    virtual Result<std::string> ask(const std::filesystem::path& path, const std::string& text,
                                    uint32_t serving_uid, std::chrono::milliseconds timeout) = 0;
};

} // namespace zorvi
