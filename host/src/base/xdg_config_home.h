#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorvi {

// The user's configuration folder by the XDG base-directory rules: the value of
// XDG_CONFIG_HOME when it is an absolute path (a relative or empty one is invalid and ignored),
// else .config in `home`; none without either. Which home counts is the caller's choice.
std::optional<std::filesystem::path>
xdg_config_home_for(const std::optional<std::string>& xdg_config_home,
                    const std::optional<std::filesystem::path>& home);

} // namespace zorvi
