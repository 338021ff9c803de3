#pragma once

#include "base/hotkey_parse.h"
#include "base/result.h"

#include <functional>
#include <optional>

namespace zorvi {

enum class KeyState { Pressed, Released };

// The global hot-key facility. It takes chords that the core has read from their texts, and
// remembers the ones it registered, so that the old one can be unregistered when the setting
// changes. Events arrive on the main thread, and registering and unregistering belong to the
// main thread too.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    virtual void set_handler(std::function<void(KeyState)> handler) = 0;
    // Error texts are the facility's own (a key held elsewhere, a key the keyboard lacks).
    virtual Result<void> register_shortcut(const HotKeyChord& chord) = 0;
    virtual Result<void> unregister_shortcut(const HotKeyChord& chord) = 0;
    // The chord registered last, if any is registered.
    virtual std::optional<HotKeyChord> registered() const = 0;
    // Whether the desktop lets this facility bind a key for every window at all. Where it does
    // not (a Wayland desktop without a shortcut portal), the user binds the capture in the
    // desktop's own shortcut settings.
    virtual bool binds_global_keys() const { return true; }
};

} // namespace zorvi
