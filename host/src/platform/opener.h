#pragma once

#include "base/result.h"

#include <string>

namespace zorvi {

// Hands addresses to the system's default handlers. Any thread may call it.
class Opener {
public:
    virtual ~Opener() = default;

    // Starts the system's opener as a child process with `address` as its one argument, never
    // through a shell, sharing our standard streams. It does not wait for the child. The error
    // is the system's text when the child cannot be started.
    virtual Result<void> open(const std::string& address) = 0;

    // Opens the system's screen-recording privacy settings where the system has such a page.
    // Never fails visibly.
    virtual void open_privacy_pane() = 0;
};

} // namespace zorvi
