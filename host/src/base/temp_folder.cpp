/*
 * temp_folder reads TMPDIR anew on each call and hands it to temp_folder_for, which falls back to
 * /tmp when the value is unset or empty.
 */
#include "base/temp_folder.h"

#include <cstdlib>

namespace zorvi {

std::filesystem::path temp_folder_for(std::optional<std::string_view> tmpdir) {
    return tmpdir && !tmpdir->empty() ? std::filesystem::path(*tmpdir)
                                      : std::filesystem::path("/tmp");
}

std::filesystem::path temp_folder() {
    const char* value = std::getenv("TMPDIR");
    return temp_folder_for(value ? std::optional<std::string_view>(value) : std::nullopt);
}

} // namespace zorvi
