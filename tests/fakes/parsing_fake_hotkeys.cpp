/*
 * Records each register and unregister call before checking it, keeps registered texts in active
 * in order, and passes fired key events to the stored handler, doing nothing when none is set.
 */
#include "fakes/parsing_fake_hotkeys.h"

#include "base/hotkey_parse.h"

#include <algorithm>

namespace zorvi {

void ParsingFakeHotKeys::set_handler(std::function<void(KeyState)> h) {
    handler = std::move(h);
}

Result<void> ParsingFakeHotKeys::register_shortcut(const std::string& text) {
    calls.push_back("register " + text);
    auto chord = parse_hotkey(text);
    if (!chord) {
        return chord.error();
    }
    // The raw text is matched against taken, but the message names the chord as chord_text prints
    // it.
    if (taken.count(text) != 0) {
        return Error(chord_text(*chord) + " is already taken by another application");
    }
    active.push_back(text);
    return ok_result();
}

Result<void> ParsingFakeHotKeys::unregister_shortcut(const std::string& text) {
    calls.push_back("unregister " + text);
    auto it = std::find(active.begin(), active.end(), text);
    if (it == active.end()) {
        return Error("hot key \"" + text + "\" is not registered");
    }
    active.erase(it);
    return ok_result();
}

std::optional<std::string> ParsingFakeHotKeys::registered() const {
    if (active.empty()) {
        return std::nullopt;
    }
    // The most recent registration that is still active.
    return active.back();
}

void ParsingFakeHotKeys::fire(KeyState state) {
    if (handler) {
        handler(state);
    }
}

} // namespace zorvi
