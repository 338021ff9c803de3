/*
 * Holds at most one registered chord, named by its canonical text. Register and unregister record
 * each call before deciding, and registered() parses the stored text back into a chord.
 */
#include "fakes/fake_hotkeys.h"

namespace zorvi {

Result<void> FakeHotKeys::register_shortcut(const HotKeyChord& chord) {
    const std::string text = chord_text(chord);
    calls.push_back("register " + text);
    // A refused chord leaves any earlier chord registered.
    if (taken.count(text) != 0) {
        return Error(text + " is already taken by another application");
    }
    // Replaces any previous chord: only one is held at a time.
    active = text;
    return ok_result();
}

Result<void> FakeHotKeys::unregister_shortcut(const HotKeyChord& chord) {
    const std::string text = chord_text(chord);
    calls.push_back("unregister " + text);
    // Fails unless this exact chord is the one held, so an unregister that does not match leaves
    // `active` untouched.
    if (active != text) {
        return Error(text + " is not registered");
    }
    active.reset();
    return ok_result();
}

std::optional<HotKeyChord> FakeHotKeys::registered() const {
    if (!active) {
        return std::nullopt;
    }
    auto chord = parse_hotkey(*active);
    return chord ? std::optional<HotKeyChord>(*chord) : std::nullopt;
}

void FakeHotKeys::hold(const std::string& text) {
    auto chord = parse_hotkey(text);
    // Stores the canonical text of the parsed chord; a text that does not parse clears `active`.
    active = chord ? std::optional<std::string>(chord_text(*chord)) : std::nullopt;
}

} // namespace zorvi
