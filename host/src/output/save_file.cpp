#include "output/save_file.h"

#include "base/atomic_file.h"
#include "base/file_write.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace zorvi {
namespace {

std::string with_suffix(const std::string& name, unsigned n) {
    const std::string ext = ".png";
    const std::string suffix = "-" + std::to_string(n);
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
        return name.substr(0, name.size() - ext.size()) + suffix + ext;
    }
    return name + suffix;
}

} // namespace

Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            const std::string& name,
                                            std::span<const uint8_t> bytes) {
    // More captures than this within one second do not happen; the bound only keeps a folder
    // full of such names from holding the command forever.
    constexpr unsigned k_max_suffix = 1000;
    for (unsigned n = 1; n <= k_max_suffix; ++n) {
        std::filesystem::path path = folder / (n == 1 ? name : with_suffix(name, n));
        std::error_code ec = write_file(path, bytes, O_EXCL);
        if (!ec) {
            return path;
        }
        if (ec != std::errc::file_exists) {
            return Error(os_error_text(ec.value()));
        }
    }
    return Error(os_error_text(EEXIST));
}

} // namespace zorvi
