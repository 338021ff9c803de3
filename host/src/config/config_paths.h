#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorvi {

// What the path helpers look at, gathered once so that the fall-backs can be decided (and
// tested) without touching the process environment. Unset variables are empty optionals.
struct PathInputs {
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;
    std::optional<std::string> tmpdir;
    // The home directory of the account record; none when there is no record.
    std::optional<std::string> account_home;
};

// The environment and account record of this process.
PathInputs current_path_inputs();

std::filesystem::path config_file_path_for(const PathInputs& in);
std::filesystem::path default_save_folder_for(const PathInputs& in);

} // namespace zorvi
