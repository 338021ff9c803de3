#include "commands/small_commands.h"

#include "assets/identity.h"
#include "base/utf8.h"
#include "commands/error_text.h"
#include "config/config_file.h"
#include "output/clipboard_copy.h"
#include "output/save_path.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

namespace zorvi {

bool is_web_address(std::string_view url) {
    // An argument of a child process ends at its first NUL: such an address cannot be handed on
    // unchanged, and a cut one would be opened in its place.
    if (url.find('\0') != std::string_view::npos) {
        return false;
    }
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string app_info_json(std::string_view version, const std::filesystem::path& config_path,
                          const std::filesystem::path& default_save_dir, const char* home) {
    std::string home_text;
    if (home != nullptr && is_valid_utf8(home)) {
        home_text = home;
    }
    // ordered_json keeps the members in the order of insertion.
    nlohmann::ordered_json info;
    info["version"] = std::string(version);
    info["config_path"] = path_text(config_path);
    info["default_save_dir"] = path_text(default_save_dir);
    info["home"] = home_text;
    return info.dump();
}

Reply set_clipboard_text(App& app, const std::string& text) {
    if (auto copied = copy_text_to_clipboard(*app.platform.clipboard, text); !copied) {
        return Reply::error(error_text(copied.error()));
    }
    return Reply::null();
}

Reply open_url(App& app, const std::string& url) {
    if (!is_web_address(url)) {
        return Reply::error("只允许打开 http(s) 链接");
    }
    if (auto started = app.platform.opener->open(url); !started) {
        return Reply::error(error_text(started.error()));
    }
    return Reply::null();
}

Reply app_info(App& app, const CommandCall& call) {
    (void)app;
    (void)call;
    return Reply::json(app_info_json(identity::version_text, config_file_path(),
                                     default_save_folder(), std::getenv("HOME")));
}

Reply pick_folder(App& app, const CommandCall& call) {
    struct Wanted {
        std::filesystem::path start;
        std::string prompt;
        std::string cancel;
    };
    // The lock covers the reading only; the panel runs without it.
    Wanted wanted = app.state.config.with([](Config& config) {
        const bool zh = is_chinese(config);
        return Wanted{resolve_save_dir(config), zh ? "选择" : "Choose", zh ? "取消" : "Cancel"};
    });
    // Both buttons in the UI language, and the panel belongs to the window that asked.
    std::optional<std::string> chosen = app.platform.panels->pick_folder(
        panel_start_folder(wanted.start), wanted.prompt, wanted.cancel, call.caller_label);
    if (!chosen) {
        return Reply::null();
    }
    return Reply::json_value(nlohmann::json(lossy_utf8(*chosen)));
}

Reply screen_capture_status(App& app, const CommandCall& call) {
    (void)call;
    // Only asks; never prompts the user.
    return Reply::json(app.platform.screen->has_capture_access() ? "true" : "false");
}

Reply open_screen_capture_settings(App& app, const CommandCall& call) {
    (void)call;
    app.platform.opener->open_privacy_pane();
    return Reply::null();
}

} // namespace zorvi
