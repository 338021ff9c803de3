#include "output/save_file.h"

#include "base/atomic_file.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <unistd.h>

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
    remove_stale_save_temporaries(folder);
    auto temp = write_temporary_beside(
        folder / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        0666);
    if (!temp) {
        return temp.error();
    }
    // More captures than this within one second do not happen; the bound only keeps a folder
    // full of such names from holding the command forever.
    constexpr unsigned k_max_suffix = 1000;
    for (unsigned n = 1; n <= k_max_suffix; ++n) {
        std::filesystem::path path = folder / (n == 1 ? name : with_suffix(name, n));
        const std::error_code ec = rename_no_replace(*temp, path);
        if (!ec) {
            return path;
        }
        if (ec != std::errc::file_exists) {
            ::unlink(temp->c_str());
            return Error(os_error_text(ec.value()));
        }
    }
    ::unlink(temp->c_str());
    return Error(os_error_text(EEXIST));
}

void remove_stale_save_temporaries(const std::filesystem::path& folder) {
    // Images are the only files the program writes into a save folder.
    remove_stale_temporaries(folder, [](std::string_view target) {
        return target.size() > 4 && target.substr(target.size() - 4) == ".png";
    });
}

} // namespace zorvi
