#pragma once

#include "platform/login_item.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvi {

// The login item as an XDG autostart entry, app.zorvi.desktop in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The environment is read at every call.
class LoginItemXdg final : public LoginItem {
public:
    // Without a path the entry starts the running executable (/proc/self/exe).
    explicit LoginItemXdg(std::optional<std::filesystem::path> executable = std::nullopt);

    LoginItemStatus status() override;
    Result<void> register_item() override;
    Result<void> unregister_item() override;

    // None when neither XDG_CONFIG_HOME nor HOME names an absolute folder.
    static std::optional<std::filesystem::path> entry_path();
    // The entry's bytes, or the system's text of why the path cannot be written into one.
    static Result<std::string> entry_text(const std::filesystem::path& executable);

private:
    std::optional<std::filesystem::path> m_executable;
};

} // namespace zorvi
