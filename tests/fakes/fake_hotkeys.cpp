#include "fakes/fake_hotkeys.h"

#include "base/hotkey_parse.h"

namespace zorvi {

Result<void> FakeHotKeys::register_shortcut(const std::string& text) {
    calls.push_back("register " + text);
    if (parses) {
        auto chord = parse_hotkey(text);
        if (!chord) {
            return chord.error();
        }
        if (taken.count(text) != 0) {
            return Error(chord_text(*chord) + " is already taken by another application");
        }
        active = text;
        return ok_result();
    }
    if (unparsable.count(text) != 0) {
        return Error("unknown key `" + text + "`");
    }
    if (taken.count(text) != 0) {
        return Error("the key is grabbed by another client");
    }
    active = text;
    return ok_result();
}

Result<void> FakeHotKeys::unregister_shortcut(const std::string& text) {
    calls.push_back("unregister " + text);
    if (unparsable.count(text) != 0) {
        return Error("unknown key `" + text + "`");
    }
    if (active != text) {
        return Error("not registered");
    }
    active.reset();
    return ok_result();
}

} // namespace zorvi
