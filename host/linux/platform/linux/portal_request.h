#pragma once

#include "base/result.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

namespace zorvi {

// The answer of an xdg-desktop-portal request (its Response signal).
struct PortalResponse {
    uint32_t code = 2;           // 0 success, 1 cancelled by the user, 2 ended some other way
    GVariant* results = nullptr; // a{sv}, owned
    PortalResponse() = default;
    PortalResponse(PortalResponse&& other) noexcept;
    PortalResponse& operator=(PortalResponse&&) = delete;
    PortalResponse(const PortalResponse&) = delete;
    ~PortalResponse();
    // The text result `key` (a string or an object path), or empty.
    std::string text(const char* key) const;
};

// Calls `method` of `interface` on the portal and waits at most `timeout` for the response of
// its request. `arguments` builds the call's parameters around the handle token it is given,
// which must go into the options as "handle_token". The Response signal is subscribed to before
// the call, so that it cannot be missed, and is waited for on a main context of our own, so that
// no other event of the program runs meanwhile. An error when the portal or its interface is
// missing, the call fails, or nothing answers in time.
Result<PortalResponse> call_portal(GDBusConnection* bus, const char* interface, const char* method,
                                   const std::function<GVariant*(const char* token)>& arguments,
                                   std::chrono::milliseconds timeout);

// The session bus (a reference the caller owns), or the reason there is none.
Result<GDBusConnection*> session_bus();

// Whether the portal offers `interface` at all: its "version" property can be read.
bool portal_has(GDBusConnection* bus, const char* interface);

} // namespace zorvi
