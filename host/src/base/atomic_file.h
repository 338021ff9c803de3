#pragma once

#include "base/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace zorvi {

// The system's text of an errno value, as "No space left on device (os error 28)".
std::string os_error_text(int err);

// Replaces the file at `path` with `bytes` without ever leaving it half written: the bytes go to
// a new file in the same folder, are synced and then renamed over the old one. A symbolic link at
// `path` is written through to the regular file it ends at and stays a link; a link that leads
// nowhere is replaced itself. Whatever else sits there is never renamed over: a folder fails with
// the text of EISDIR, a device, a named pipe or a socket with "{path}: not a regular file". The
// new file has mode 0666 before the umask, or the old file's mode. On any failure the temporary
// file is removed and `path` is as it was. Temporary files of earlier writes to the same file
// whose process is gone (killed before its rename) are removed first.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// replace_file for a name in a folder that others can write to, such as the temporary folder:
// whatever sits at `path`, a symbolic link included, is replaced itself and never followed or
// opened, and the new file is readable by its owner only (mode 0600).
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to a new file beside `target` (in its folder, named after it, created
// exclusively with `mode` before the umask), syncs and closes it. The caller moves it into place
// or removes it. A failure leaves no file behind.
Result<std::filesystem::path> write_temporary_beside(const std::filesystem::path& target,
                                                     std::string_view bytes, mode_t mode);

// Renames `from` to `to` unless something already sits at `to`, a dangling link included: then
// the error is EEXIST and nothing moves.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// The file that a write to `path` is meant for: the end of its chain of symbolic links, so that
// a linked file stays linked; `path` itself when it is no link or a link that leads nowhere.
std::filesystem::path write_target(const std::filesystem::path& path);

// Removes the temporary files that write_temporary_beside left in `folder` for a target named
// as `is_target` accepts, when their writer is gone: killed before its rename, or stopped by a
// power cut. Only regular files of this user whose writing process no longer runs go; a live
// writer's (another instance saving right now) and every other name stay.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& is_target);

} // namespace zorvi
