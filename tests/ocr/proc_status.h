#pragma once
// The process's own figures from /proc/self/status, for memory bounds and the benchmark.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace zorvi {

// KiB of a field of /proc/self/status ("VmRSS:", "VmHWM:", "RssAnon:"), -1 when absent.
inline long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(key));
        }
    }
    return -1;
}

} // namespace zorvi
