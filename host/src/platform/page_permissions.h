#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace zorvi {

// The shell's built-in operations that pages of our own origin may call, in every window: those
// that ui/shell/bridge.js calls (events, and the pin window's close, focus and drag), each of
// which the shell carries out. A built-in operation is named "group:operation"; the program's
// own commands have no colon and are outside this table. Everything not listed (the global
// hot-key facility above all, which only the host registers) is refused.
inline constexpr std::string_view k_page_permissions[] = {
    "event:listen", "event:unlisten", "window:close", "window:focus", "window:start_dragging"};

// The groups of the shell's built-in operations; the global hot-key facility's group is one of
// them, although nothing in it is granted.
inline constexpr std::string_view k_operation_groups[] = {
    "app",       "event", "image",   "menu",   "path",
    "resources", "tray",  "webview", "window", "global_shortcut"};

// A name of the form "group:operation" with one of the shell's groups and an operation word of
// lower-case letters, digits and '_'. Any other name, one with a colon included, is left to the
// program's commands, which answer an unknown one with "Command {} not found".
inline bool is_builtin_operation(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view group = name.substr(0, colon);
    const std::string_view operation = name.substr(colon + 1);
    if (std::find(std::begin(k_operation_groups), std::end(k_operation_groups), group) ==
        std::end(k_operation_groups)) {
        return false;
    }
    return !operation.empty() && std::all_of(operation.begin(), operation.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

inline bool page_may_call(std::string_view operation) {
    return std::find(std::begin(k_page_permissions), std::end(k_page_permissions), operation) !=
           std::end(k_page_permissions);
}

} // namespace zorvi
