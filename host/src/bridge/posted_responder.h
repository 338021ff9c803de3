#pragma once

#include "platform/command.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace zorvi {

// Holds a call until its one reply and hands that reply to `send` on the thread that `post`
// runs its tasks on (the shell's main thread); usable from any thread. A body that drops its
// call without answering must not leave the page waiting, so the last copy of the responder
// answers for it.
class PostedResponder : public Responder {
public:
    using Post = std::function<void(std::function<void()>)>;

    PostedResponder(std::string name, Post post, std::function<void(Reply)> send)
        : m_name(std::move(name)), m_post(std::move(post)), m_send(std::move(send)) {}
    ~PostedResponder() override {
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
        m_post([send = std::move(m_send), reply = std::move(reply)]() mutable {
            send(std::move(reply));
        });
    }

    std::string m_name;
    Post m_post;
    std::function<void(Reply)> m_send;
    std::atomic<bool> m_done{false};
};

} // namespace zorvi
