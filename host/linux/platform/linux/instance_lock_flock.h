#pragma once

#include "platform/instance_lock.h"

namespace zorvi {

// flock(2) on the file, kept open (and so held) until the process ends.
class InstanceLockFlock final : public InstanceLock {
public:
    InstanceLockFlock() = default;
    InstanceLockFlock(const InstanceLockFlock&) = delete;
    InstanceLockFlock& operator=(const InstanceLockFlock&) = delete;
    ~InstanceLockFlock() override;
    Result<bool> try_hold(const std::filesystem::path& file) override;

private:
    int m_fd = -1;
};

} // namespace zorvi
