#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvi {

// Writes all of `bytes` at the descriptor's offset, going on after interrupted writes. 0, or the
// errno of the failure (EIO for a write that took nothing).
int write_all(int fd, std::span<const uint8_t> bytes);
int write_all(int fd, std::string_view bytes);

// Fills `dest` from the descriptor's offset, going on after interrupted reads. 0, or the errno
// of the failure (EIO when the file ends first).
int read_exact(int fd, std::span<uint8_t> dest);

} // namespace zorvi
