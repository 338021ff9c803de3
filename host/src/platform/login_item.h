#pragma once

#include "base/result.h"

namespace zorvi {

enum class LoginItemStatus {
    Enabled,
    // Not registered, or registered but switched off.
    NotEnabled,
    // The system offers no way to register one.
    Unavailable,
};

// The system's registration of this program as started at login. Failures carry the system's
// own text of the error as their message.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Read live from the system every time: the user may change it outside the program.
    virtual LoginItemStatus status() = 0;
    virtual Result<void> register_item() = 0;
    virtual Result<void> unregister_item() = 0;
};

} // namespace zorvi
