#pragma once

#include "base/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace zorvi {

// Collects the log lines (with their "[zorvi] " prefix and line feed) while it lives.
class LogCapture {
public:
    LogCapture() {
        set_log_sink([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~LogCapture() { set_log_sink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace zorvi
