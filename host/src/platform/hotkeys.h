#pragma once

#include "base/result.h"

#include <functional>
#include <optional>
#include <string>

namespace zorvi {

enum class KeyState { Pressed, Released };

// The global hot-key facility. It remembers the shortcut it registered, so that the old one can
// be unregistered when the setting changes. Events arrive on the main thread, and registering
// and unregistering belong to the main thread too.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    virtual void set_handler(std::function<void(KeyState)> handler) = 0;
    // Error texts are the facility's own (a text that does not parse, a key held elsewhere).
    virtual Result<void> register_shortcut(const std::string& text) = 0;
    virtual Result<void> unregister_shortcut(const std::string& text) = 0;
    virtual std::optional<std::string> registered() const = 0;
};

} // namespace zorvi
