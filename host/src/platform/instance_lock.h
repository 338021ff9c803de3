#pragma once

#include "base/result.h"

#include <filesystem>

namespace zorvi {

// A lock on a file that one process at a time holds, released by the system when the holder
// ends, however it ends.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // true: this process holds the lock now, for the rest of its life; false: another process
    // holds it. An error when the file cannot be opened or locked at all, and when what is there
    // is not a regular file of this process's user: a file another user made could be locked
    // by them for ever, and is never taken for ours.
    virtual Result<bool> try_hold(const std::filesystem::path& file) = 0;
};

} // namespace zorvi
