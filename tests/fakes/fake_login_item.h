#pragma once

#include "platform/login_item.h"

#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// A login item held in memory. Register and unregister fail with `fail_text` while it is set
// (an empty text is a failure without a description).
class FakeLoginItem : public LoginItem {
public:
    LoginItemStatus status() override { return state; }
    Result<void> register_item() override;
    Result<void> unregister_item() override;

    LoginItemStatus state = LoginItemStatus::NotEnabled;
    std::optional<std::string> fail_text;
    // "register", "unregister", in call order.
    std::vector<std::string> calls;
};

} // namespace zorvi
