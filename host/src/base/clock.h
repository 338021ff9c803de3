#pragma once

#include <chrono>
#include <cstdint>

namespace zorvi {

using MonoTime = std::chrono::steady_clock::time_point;

inline MonoTime mono_now() {
    return std::chrono::steady_clock::now();
}

// Whole milliseconds from `since` to `now`, fraction cut off; 0 when the clock reads earlier.
inline uint64_t elapsed_ms(MonoTime since, MonoTime now = mono_now()) {
    if (now < since) {
        return 0;
    }
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

} // namespace zorvi
