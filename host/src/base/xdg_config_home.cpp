/*
 * An absolute XDG_CONFIG_HOME wins, else home/.config; for XDG_CONFIG_HOME "cfg" and home "/h" the
 * result is "/h/.config".
 */
#include "base/xdg_config_home.h"

namespace zorvi {

std::optional<std::filesystem::path>
xdg_config_home_for(const std::optional<std::string>& xdg_config_home,
                    const std::optional<std::filesystem::path>& home) {
    if (xdg_config_home && std::filesystem::path(*xdg_config_home).is_absolute()) {
        return std::filesystem::path(*xdg_config_home);
    }
    if (home) {
        return *home / ".config";
    }
    return std::nullopt;
}

} // namespace zorvi
