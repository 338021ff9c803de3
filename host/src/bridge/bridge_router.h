#pragma once

// Where every call of a page ends, whichever transport of the shell carried it: the JSON
// arguments parsed, the grants of the shell's own operations checked, and the call handed to the
// program's commands or carried out on the calling window. The transports only translate.
#include "platform/command.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvi {

// Event names are plain words joined by '-', '/', ':' or '_', so that they cannot change the
// dispatch script they are written into.
bool is_event_name(std::string_view name);

// The shell's own operations (events, the calling window) take no more than an event name.
inline constexpr size_t k_builtin_body_limit = 64 * 1024;

// The error for a request body over its command's limit; both transports give it.
std::string body_too_large_text(std::string_view command, size_t limit);

// Whether the call's body holds JSON arguments: its Content-Type header (the name in any letter
// case) starts with "application/json". Any other body is raw bytes.
bool has_json_body(const CommandCall& call);

// The shell's windows as its own operations reach them: by the label of the calling window.
class BridgeWindows {
public:
    virtual ~BridgeWindows() = default;
    virtual bool has_window(std::string_view label) = 0;
    virtual void close_window(std::string_view label) = 0;
    virtual void focus_window(std::string_view label) = 0;
    // Starts the user's move of the window from its last primary press; false when it has none.
    virtual bool start_dragging(std::string_view label) = 0;
};

// Routes the calls of the shell's pages. Main thread only.
class BridgeRouter {
public:
    explicit BridgeRouter(BridgeWindows& windows) : m_windows(windows) {}

    void set_handler(CommandHandler handler) { m_handler = std::move(handler); }
    // The most bytes a command's request body may hold; none: every body is read.
    void set_body_limit(std::function<size_t(std::string_view command)> limit) {
        m_body_limit = std::move(limit);
    }

    // The limit the body of the command `name` is held to.
    size_t body_limit_of(std::string_view name) const;
    // A body one byte over `limit`, or one that could not be read (`error`), answers its call.
    void refuse_large_body(const CommandCall& call, size_t limit) const;
    void refuse_unread_body(const CommandCall& call, std::string_view error) const;

    // Both transports end here: JSON arguments are parsed, then the call is routed.
    void dispatch_json(CommandCall call, std::string_view body);
    // JSON arguments already parsed; none when they were not one JSON document.
    void dispatch_args(CommandCall call, std::optional<nlohmann::json> args);
    void dispatch(CommandCall call);

private:
    void run_builtin(CommandCall call);

    BridgeWindows& m_windows;
    CommandHandler m_handler;
    std::function<size_t(std::string_view command)> m_body_limit;
};

} // namespace zorvi
