/*
 * Keeps the login item's state in memory; each call is recorded first and changes the state only
 * when it succeeds.
 */
#include "fakes/fake_login_item.h"

namespace zorvi {

Result<void> FakeLoginItem::register_item() {
    calls.emplace_back("register");
    // A failure leaves `state` unchanged.
    if (fail_text) {
        return Error(*fail_text);
    }
    state = LoginItemStatus::Enabled;
    return ok_result();
}

Result<void> FakeLoginItem::unregister_item() {
    calls.emplace_back("unregister");
    if (fail_text) {
        return Error(*fail_text);
    }
    state = LoginItemStatus::NotEnabled;
    return ok_result();
}

} // namespace zorvi
