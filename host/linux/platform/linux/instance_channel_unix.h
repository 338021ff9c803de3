#pragma once

#include "platform/instance_channel.h"

namespace zorvi {

// A Unix stream socket, accepted on the GLib main loop of the default context, with the peer's
// user from SO_PEERCRED on both sides.
class InstanceChannelUnix final : public InstanceChannel {
public:
    InstanceChannelUnix() = default;
    InstanceChannelUnix(const InstanceChannelUnix&) = delete;
    InstanceChannelUnix& operator=(const InstanceChannelUnix&) = delete;
    ~InstanceChannelUnix() override;

    Result<void> serve(const std::filesystem::path& path,
                       std::function<std::string(const ChannelRequest&)> answer) override;
    Result<std::string> ask(const std::filesystem::path& path, const std::string& text,
                            uint32_t serving_uid, std::chrono::milliseconds timeout) override;

    // Answers every connection waiting on the listener; the main loop calls it.
    void accept_waiting();

private:
    void answer_one(int client);

    int m_listener = -1;
    unsigned m_source = 0;
    std::filesystem::path m_path;
    std::function<std::string(const ChannelRequest&)> m_answer;
};

} // namespace zorvi
