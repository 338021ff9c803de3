/*
 * Carries a page call from its transport to an answer: dispatch_json turns the body into JSON
 * arguments, dispatch_args stores them as the payload, and dispatch sends built-in operations to
 * run_builtin and every other name to the installed handler. Each path replies through the call's
 * responder, also when the handler throws or declines the name. The body limits and their error
 * texts are shared with the transports, which refuse large or unreadable bodies before
 * dispatching.
 */
#include "bridge/bridge_router.h"

#include "base/json_document.h"
#include "platform/page_permissions.h"

#include <algorithm>
#include <cstdint>

namespace zorvi {

bool is_event_name(std::string_view name) {
    // Only ASCII letters, digits and - / : _ pass, and an empty name fails.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::string body_too_large_text(std::string_view command, size_t limit) {
    return "the body of command " + std::string(command) + " is larger than " +
           std::to_string(limit) + " bytes";
}

bool has_json_body(const CommandCall& call) {
    const std::string* type = find_header(call, "Content-Type");
    return type != nullptr && std::string_view(*type).starts_with("application/json");
}

size_t BridgeRouter::body_limit_of(std::string_view name) const {
    // The shell's own operations take an event name at most.
    if (is_builtin_operation(name)) {
        return k_builtin_body_limit;
    }
    // Without a limit function every body is read, SIZE_MAX standing for no limit.
    return m_body_limit ? m_body_limit(name) : SIZE_MAX;
}

void BridgeRouter::refuse_large_body(const CommandCall& call, size_t limit) const {
    call.responder->reply(Reply::error(body_too_large_text(call.name, limit)));
}

void BridgeRouter::refuse_unread_body(const CommandCall& call, std::string_view error) const {
    call.responder->reply(Reply::error("the body of command " + call.name +
                                       " could not be read: " + std::string(error)));
}

void BridgeRouter::dispatch_json(CommandCall call, std::string_view body) {
    // An empty body counts as an empty object, so a command without arguments needs no body.
    dispatch_args(std::move(call), body.empty() ? std::optional(nlohmann::json::object())
                                                : parse_json_document(body));
}

void BridgeRouter::dispatch_args(CommandCall call, std::optional<nlohmann::json> args) {
    if (!args) {
        call.responder->reply(Reply::error("invalid JSON arguments for command " + call.name));
        return;
    }
    call.payload = std::move(*args);
    dispatch(std::move(call));
}

void BridgeRouter::dispatch(CommandCall call) {
    if (is_builtin_operation(call.name)) {
        run_builtin(std::move(call));
        return;
    }
    // The name and responder are kept before the call is moved into the handler, so the error
    // replies below can still use them.
    const std::string name = call.name;
    auto responder = call.responder;
    bool handled = false;
    try {
        // False means the handler does not know the command; true means it took the call and no
        // reply is sent here.
        handled = m_handler && m_handler(std::move(call));
    } catch (const std::exception& e) {
        responder->reply(Reply::error("command " + name + " failed: " + e.what()));
        return;
    } catch (...) {
        responder->reply(Reply::error("command " + name + " failed"));
        return;
    }
    if (!handled) {
        responder->reply(Reply::error("Command " + name + " not found"));
    }
}

void BridgeRouter::run_builtin(CommandCall call) {
    auto& responder = *call.responder;
    const std::string& name = call.name;
    if (!page_may_call(name)) {
        responder.reply(Reply::error("shell operation " + name + " is not allowed"));
        return;
    }
    // A caller counts only when its label still names an open window.
    const bool has_caller = call.caller_label && m_windows.has_window(*call.caller_label);
    if (name == "event:listen" || name == "event:unlisten") {
        // Events are delivered by the page script itself; the host only vouches for the name.
        const auto* args = std::get_if<nlohmann::json>(&call.payload);
        const nlohmann::json* event = nullptr;
        // args is const, and operator[] on a const JSON object needs the key to be present, hence
        // the contains check.
        if (args != nullptr && args->is_object() && args->contains("event")) {
            event = &(*args)["event"];
        }
        if (event == nullptr || !event->is_string() || !is_event_name(event->get<std::string>())) {
            responder.reply(Reply::error("shell operation " + name + " needs an event name"));
            return;
        }
        responder.reply(Reply::null());
        return;
    }
    // These act only on the calling window, never on one named in the arguments.
    if (name == "window:close" || name == "window:focus" || name == "window:start_dragging") {
        if (!has_caller) {
            responder.reply(Reply::error("shell operation " + name + " needs a calling window"));
            return;
        }
        const std::string& caller = *call.caller_label;
        if (name == "window:close") {
            m_windows.close_window(caller);
        } else if (name == "window:focus") {
            m_windows.focus_window(caller);
        } else if (!m_windows.start_dragging(caller)) {
            responder.reply(Reply::error("no primary press to start dragging from"));
            return;
        }
        responder.reply(Reply::null());
        return;
    }
    // A granted built-in name that no branch above handles ends here.
    responder.reply(Reply::error("shell operation " + name + " is not available"));
}

} // namespace zorvi
