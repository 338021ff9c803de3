#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace zorvi {

// "Zorvi_%Y-%m-%d_%H.%M.%S.png" of a broken-down time; the year has at least four digits.
std::string file_name_for(const std::tm& local);

// The saved-file name for `now` in local time, to the second. Two calls in one second give the
// same name.
std::string
default_file_name(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace zorvi
