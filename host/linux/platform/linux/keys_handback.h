#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvi {

// A window of ours that could take the keys when the one that has them goes away.
struct OwnKeysWindow {
    unsigned long id = 0;
    // When it last had the keys, in a count that only grows; 0 when it never had them.
    uint64_t focus_order = 0;
    // Shown on the screen now: only such a window can take the keys.
    bool viewable = false;
};

enum class KeysTarget {
    // Another window of ours, as the next window of an application becomes its key window.
    OwnWindow,
    // The window outside the program that had the keys before ours took them.
    OutsideWindow,
    // No window in particular: the keys follow the pointer until the window manager (if there
    // is one) gives them to the window it chooses, so that they are never nowhere.
    FollowPointer,
};

struct KeysHandback {
    KeysTarget target = KeysTarget::FollowPointer;
    unsigned long window = 0;
};

// Where the keys go when the window of ours that has them, `closing`, is hidden or closed: the
// window of ours that had them most recently, else the outside window that had them before ours
// (when it is still shown), else the pointer's window. `own` may hold `closing` itself.
KeysHandback keys_after_close(unsigned long closing, const std::vector<OwnKeysWindow>& own,
                              std::optional<unsigned long> outside, bool outside_viewable);

} // namespace zorvi
