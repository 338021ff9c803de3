#pragma once

#include <filesystem>
#include <span>
#include <system_error>

#include <sys/types.h>

namespace zorvi {

// Opens a file for writing that this call creates: whatever already sits at `path`, a symbolic
// link included, makes it fail with EEXIST and is left alone. `mode` is before the umask. The
// descriptor, or -1 with errno set.
int open_new_file(const std::filesystem::path& path, mode_t mode);

// Writes all of `bytes` to `path`, opened for writing with `flags` added: O_EXCL makes a new
// file (as open_new_file), O_TRUNC replaces the contents of one that is there. A file this call
// created and could not fill is removed again, so no truncated file is left behind. The
// system's error, or none.
std::error_code write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           int flags, mode_t mode = 0666);

} // namespace zorvi
