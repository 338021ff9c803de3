#pragma once

#include "context/app.h"
#include "platform/command.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvi {

// Bodies of the page commands that need no capture. Each runs on the main thread and returns
// its one reply.

// `text`: string. Null, or "打开剪贴板失败" / "写入剪贴板失败".
Reply set_clipboard_text(App& app, const std::string& text);
// `url`: string. Null, "只允许打开 http(s) 链接", or the system's text when the opener cannot
// start.
Reply open_url(App& app, const std::string& url);
// {"version","config_path","default_save_dir","home"} in that order.
Reply app_info(App& app, const CommandCall& call);
// The chosen folder as a JSON string, or null.
Reply pick_folder(App& app, const CommandCall& call);
// A JSON boolean: whether the program may record the screen.
Reply screen_capture_status(App& app, const CommandCall& call);
// Null, whatever happens.
Reply open_screen_capture_settings(App& app, const CommandCall& call);

// Whether `url` starts, byte for byte, with "http://" or "https://".
bool is_web_address(std::string_view url);

// The compact JSON of app_info. `home` is the raw value of HOME, null when it is not set.
std::string app_info_json(std::string_view version, const std::filesystem::path& config_path,
                          const std::filesystem::path& default_save_dir, const char* home);

} // namespace zorvi
