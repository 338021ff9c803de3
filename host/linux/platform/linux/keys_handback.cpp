/*
 * Picks the viewable window of ours, other than closing, with the highest nonzero focus_order.
 * Failing that, it picks the outside window if it is shown and is not closing; failing both, it
 * returns FollowPointer with window 0.
 */
#include "platform/linux/keys_handback.h"

namespace zorvi {

KeysHandback keys_after_close(unsigned long closing, const std::vector<OwnKeysWindow>& own,
                              std::optional<unsigned long> outside, bool outside_viewable) {
    const OwnKeysWindow* next = nullptr;
    for (const auto& w : own) {
        if (w.id != closing && w.viewable && w.focus_order > 0 &&
            (next == nullptr || w.focus_order > next->focus_order)) {
            next = &w;
        }
    }
    if (next != nullptr) {
        return {KeysTarget::OwnWindow, next->id};
    }
    if (outside && *outside != closing && outside_viewable) {
        return {KeysTarget::OutsideWindow, *outside};
    }
    return {KeysTarget::FollowPointer, 0};
}

} // namespace zorvi
