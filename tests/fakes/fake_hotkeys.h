#pragma once

#include "platform/hotkeys.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvi {

// A hot-key facility that holds one registered shortcut and records every call. Texts in
// `taken` are held by another application. Told to parse (`parses`), it reads each text with the
// real parser and answers in the X11 facility's words; else only the texts in `unparsable` are
// refused, and a taken text gets a short fixed error.
class FakeHotKeys : public HotKeys {
public:
    void set_handler(std::function<void(KeyState)> h) override { handler = std::move(h); }
    Result<void> register_shortcut(const std::string& text) override;
    Result<void> unregister_shortcut(const std::string& text) override;
    std::optional<std::string> registered() const override { return active; }

    // Delivers a key event to the handler, as the system would on the main thread.
    void fire(KeyState state) {
        if (handler) {
            handler(state);
        }
    }

    bool parses = false;
    std::set<std::string> taken;
    std::set<std::string> unparsable;
    std::optional<std::string> active;
    // "register Cmd+Shift+A", "unregister Cmd+Shift+A", in call order.
    std::vector<std::string> calls;
    std::function<void(KeyState)> handler;
};

} // namespace zorvi
