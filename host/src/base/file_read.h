#pragma once

#include "base/result.h"

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace zorvi {

// The whole regular file at `path`, read through one descriptor so that what is checked is what
// is read. Anything else is refused without waiting on it: a folder with the text of EISDIR, a
// named pipe or a device with that of EINVAL, and a file of more than `max_bytes` (counted as
// read, since a growing file does not keep to its size) with that of EFBIG. Error texts are the
// system's own, as "No such file or directory".
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    size_t max_bytes = std::numeric_limits<size_t>::max());

} // namespace zorvi
