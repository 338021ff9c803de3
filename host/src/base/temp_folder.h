#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorvi {

// The temporary folder for a value of TMPDIR: the value when it is set and not empty, else
// "/tmp". An empty value would make every path in it relative to the working folder.
std::filesystem::path temp_folder_for(std::optional<std::string_view> tmpdir);

// The temporary folder as the environment gives it now.
std::filesystem::path temp_folder();

} // namespace zorvi
