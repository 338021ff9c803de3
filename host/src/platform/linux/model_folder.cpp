/*
 * Finds the running program's folder by reading the /proc/self/exe link; none when that read
 * fails.
 */
#include "platform/linux/model_folder.h"

#include <system_error>

namespace zorvi {

std::optional<std::filesystem::path> model_folder() {
    std::error_code err;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", err);
    if (err) {
        return std::nullopt;
    }
    return exe.parent_path();
}

} // namespace zorvi
