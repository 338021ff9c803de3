/*
 * Formats a log line and hands it to the test sink when one is set, otherwise writes it to
 * standard error. The sink and its mutex are function-local statics shared by both functions.
 */
#include "base/log.h"

#include <mutex>
#include <unistd.h>

namespace zorvi {
namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

LogSink& sink() {
    static LogSink s;
    return s;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A failed or empty write drops the rest of the line, and the failure is not reported to
        // the caller.
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

void log_line(std::string_view text) {
    std::string line = "[zorvi] ";
    line += text;
    line += '\n';
    {
        std::lock_guard lock(sink_mutex());
        // The sink runs with the lock held, so a sink must not call log_line or set_log_sink
        // itself.
        if (sink()) {
            sink()(line);
            return;
        }
    }
    write_all(STDERR_FILENO, line);
}

void set_log_sink(LogSink s) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(s);
}

} // namespace zorvi
