#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zorvi {

// Writes `bytes` as a new file `name` in `folder`, never replacing a file: when the name is
// taken, "-2", "-3", … go before its ".png". The bytes go to a temporary file in the folder first
// and take their name only when they are complete, so a write that is cut off (the program
// killed, the disk full) never leaves a shortened image under a name. The path written, or the
// system's text of the error ("Permission denied (os error 13)").
Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            const std::string& name,
                                            std::span<const uint8_t> bytes);

// Removes what saves of images into `folder` left behind when they were cut off: our own
// temporary files whose writing process is gone. Start-up runs it for the save folder; every
// save runs it for the folder it writes to.
void remove_stale_save_temporaries(const std::filesystem::path& folder);

} // namespace zorvi
