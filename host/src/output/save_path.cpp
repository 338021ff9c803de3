/*
 * Opens the save panel starting in a folder given as its UTF-8 text, or with no start folder when
 * that text is empty.
 */
#include "output/save_path.h"

#include "base/utf8.h"

namespace zorvi {

std::optional<std::string> panel_start_folder(const std::filesystem::path& folder) {
    std::string text = path_text(folder);
    // An empty path offers the panel no starting place.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ask_save_path(Panels& panels, const std::string& name,
                                         const std::filesystem::path& folder) {
    return panels.ask_save_path(name, panel_start_folder(folder));
}

} // namespace zorvi
