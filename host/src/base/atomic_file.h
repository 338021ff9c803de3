#pragma once

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvi {

// The system's text of an errno value, as "No space left on device (os error 28)".
std::string os_error_text(int err);

// Replaces the file at `path` with `bytes` without ever leaving it half written: the bytes go to
// a new file in the same folder (mode 0666 before the umask, or the old file's mode), are synced
// and then renamed over `path`. A symbolic link at `path` is written through, not replaced. On
// any failure the temporary file is removed and `path` is as it was. Temporary files of earlier
// writes to `path` whose process is gone (killed before its rename) are removed first.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// replace_file for a name in a folder that others can write to, such as the temporary folder:
// whatever sits at `path`, a symbolic link included, is replaced itself and never followed or
// opened, and the new file is readable by its owner only (mode 0600).
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace zorvi
