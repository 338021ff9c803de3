#include "output/file_name.h"

#include <cstdio>

namespace zorvi {

std::string file_name_for(const std::tm& local) {
    // Formatted by hand rather than with strftime: glibc does not pad %Y below four digits.
    char out[64];
    std::snprintf(out, sizeof out, "Zorvi_%04d-%02d-%02d_%02d.%02d.%02d.png", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return out;
}

std::string default_file_name(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return file_name_for(local);
}

} // namespace zorvi
