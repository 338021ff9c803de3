#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zorvi {

// Writes "[zorvi] " + text + "\n" to standard error in one write, so that lines from several
// threads never interleave.
void log_line(std::string_view text);

// Tests capture the lines instead of writing them; an empty sink restores standard error.
using LogSink = std::function<void(const std::string& line)>;
void set_log_sink(LogSink sink);

} // namespace zorvi
