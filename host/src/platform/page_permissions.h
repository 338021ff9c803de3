#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace zorvi {

// The shell's built-in operations that pages of our own origin may call, in every window. A
// built-in operation is named "group:operation"; the program's own commands have no colon and
// are outside this table. Everything not listed (the global hot-key facility above all, which
// only the host registers) is refused.
inline constexpr std::string_view k_page_permissions[] = {
    // application
    "app:name", "app:version", "app:identifier", "app:shell_version", "app:bundle_type",
    "app:supports_multiple_windows", "app:add_listener", "app:remove_listener",
    // events
    "event:listen", "event:unlisten", "event:emit", "event:emit_to",
    // images
    "image:new", "image:from_bytes", "image:from_path", "image:rgba", "image:size",
    // menus
    "menu:new", "menu:append", "menu:prepend", "menu:insert", "menu:remove", "menu:remove_at",
    "menu:items", "menu:get", "menu:popup", "menu:create_default", "menu:set_as_app_menu",
    "menu:set_as_window_menu", "menu:text", "menu:set_text", "menu:is_enabled", "menu:set_enabled",
    "menu:set_accelerator", "menu:is_checked", "menu:set_checked", "menu:set_icon",
    // paths
    "path:resolve", "path:resolve_directory", "path:normalize", "path:join", "path:dirname",
    "path:basename", "path:extname", "path:is_absolute",
    // resources
    "resources:close",
    // status item
    "tray:new", "tray:get_by_id", "tray:remove_by_id", "tray:set_icon", "tray:set_menu",
    "tray:set_tooltip", "tray:set_title", "tray:set_visible", "tray:set_temp_dir_path",
    "tray:set_icon_as_template", "tray:set_show_menu_on_left_click",
    // webviews
    "webview:list", "webview:position", "webview:size", "webview:toggle_devtools",
    // windows: the read-only queries and the drag-region script's maximise toggle
    "window:list", "window:title", "window:theme", "window:scale_factor", "window:inner_position",
    "window:outer_position", "window:inner_size", "window:outer_size", "window:current_monitor",
    "window:primary_monitor", "window:monitor_from_point", "window:available_monitors",
    "window:cursor_position", "window:is_fullscreen", "window:is_minimized", "window:is_maximized",
    "window:is_focused", "window:is_decorated", "window:is_resizable", "window:is_maximizable",
    "window:is_minimizable", "window:is_closable", "window:is_visible", "window:is_enabled",
    "window:is_always_on_top", "window:toggle_maximize",
    // window operations beyond the defaults
    "window:close", "window:focus", "window:start_dragging"};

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
