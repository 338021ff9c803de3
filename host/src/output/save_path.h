#pragma once

#include "platform/panels.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvi {

// The modal save panel with `name` in its name field, starting in `folder`; the chosen path as
// the panel reports it, or none when the user cancels. Main thread only.
std::optional<std::string> ask_save_path(Panels& panels, const std::string& name,
                                         const std::filesystem::path& folder);

// A folder as the starting place of a panel: its text with invalid UTF-8 replaced by U+FFFD;
// none when there is no text to start from.
std::optional<std::string> panel_start_folder(const std::filesystem::path& folder);

} // namespace zorvi
