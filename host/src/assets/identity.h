#pragma once

#include <cstdint>
#include <string_view>

// Who the program is: the one place the shell, app_info, the configuration folder and the
// property list take these from.
namespace zorvi::identity {

struct SemanticVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
};

inline constexpr std::string_view product_name = "Zorvi";
inline constexpr std::string_view version_text = "0.1.0";
inline constexpr SemanticVersion version = {0, 1, 0};
// Names the per-user configuration folder that holds "config.json".
inline constexpr std::string_view bundle_identifier = "app.zorvi.desktop";
inline constexpr std::string_view description = "Zorvi: Mac 免费截图与快捷入口工具";
inline constexpr std::string_view package_name = "zorvi";

} // namespace zorvi::identity
