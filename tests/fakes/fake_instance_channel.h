#pragma once

#include "platform/instance_channel.h"

#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// A channel in memory: serve() keeps the answering function, so that a test can play the part
// of a later start with request(); ask() answers from its fixture and records what was sent.
class FakeInstanceChannel : public InstanceChannel {
public:
    struct Ask {
        std::filesystem::path path;
        std::string text;
        uint32_t serving_uid = 0;
    };

    Result<void> serve(const std::filesystem::path& path,
                       std::function<std::string(const ChannelRequest&)> handler) override {
        if (serve_error) {
            return Error(*serve_error);
        }
        served_at = path;
        m_answer = std::move(handler);
        return ok_result();
    }
    Result<std::string> ask(const std::filesystem::path& path, const std::string& text,
                            uint32_t serving_uid, std::chrono::milliseconds) override {
        asks.push_back({path, text, serving_uid});
        if (ask_error) {
            return Error(*ask_error);
        }
        return answer;
    }

    // A request arriving from a process of `uid`; the served function's answer.
    std::string request(uint32_t uid, const std::string& text) {
        return m_answer(ChannelRequest{uid, text});
    }

    std::optional<std::string> serve_error;
    std::optional<std::string> served_at;
    // What ask() answers, unless it fails with `ask_error`.
    std::string answer = "ok";
    std::optional<std::string> ask_error;
    std::vector<Ask> asks;

private:
    std::function<std::string(const ChannelRequest&)> m_answer;
};

} // namespace zorvi
