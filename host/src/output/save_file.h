#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zorvi {

// Writes `bytes` as a new file `name` in `folder`, never replacing a file: when the name is
// taken, "-2", "-3", … go before its ".png". The path written, or the system's text of the error
// ("Permission denied (os error 13)").
Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            const std::string& name,
                                            std::span<const uint8_t> bytes);

} // namespace zorvi
