#pragma once

#include "platform/hotkeys.h"

#include <set>
#include <string>
#include <vector>

namespace zorvi {

// A hot-key facility that parses with the real parser, remembers what it registered and can be
// told that a text is held by another application.
class ParsingFakeHotKeys : public HotKeys {
public:
    void set_handler(std::function<void(KeyState)> handler) override;
    Result<void> register_shortcut(const std::string& text) override;
    Result<void> unregister_shortcut(const std::string& text) override;
    std::optional<std::string> registered() const override;

    // Delivers a key event to the handler, as the system would on the main thread.
    void fire(KeyState state);

    // Texts that registration refuses as taken.
    std::set<std::string> taken;
    std::vector<std::string> active;
    // "register Cmd+Shift+A", "unregister …", in call order.
    std::vector<std::string> calls;
    std::function<void(KeyState)> handler;
};

} // namespace zorvi
