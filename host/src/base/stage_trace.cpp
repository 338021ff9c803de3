#include "base/stage_trace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvi {
namespace {

constexpr const char* k_trace_variable = "ZORVI_TRACE";
// A stage or detail longer than this is cut: a line stays one write of a small size, which
// O_APPEND keeps whole among the lines of the other processes.
constexpr size_t k_max_field = 160;

struct TraceFile {
    int fd = -1;
    std::string process = "ui";
};

TraceFile& trace_file() {
    static TraceFile file = [] {
        TraceFile f;
        const char* path = std::getenv(k_trace_variable);
        if (path != nullptr && *path != '\0') {
            f.fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        }
        return f;
    }();
    return file;
}

// Keeps a field on its line and in its column: line breaks and blanks become '_'.
void append_field(std::string& line, std::string_view text, bool blanks_allowed) {
    for (char ch : text.substr(0, k_max_field)) {
        const bool breaks = ch == '\n' || ch == '\r' || (!blanks_allowed && ch == ' ');
        line += breaks || static_cast<unsigned char>(ch) < 0x20 ? '_' : ch;
    }
}

} // namespace

bool trace_enabled() {
    return trace_file().fd >= 0;
}

void set_trace_process(std::string_view name) {
    trace_file().process = std::string(name);
}

void trace_stage(std::string_view stage, std::string_view detail) {
    TraceFile& file = trace_file();
    if (file.fd < 0) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char head[64];
    std::snprintf(head, sizeof head, "%lld ",
                  static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
    std::string line = head;
    line += file.process;
    line += ' ';
    line += std::to_string(::getpid());
    line += ' ';
    append_field(line, stage, false);
    if (!detail.empty()) {
        line += ' ';
        append_field(line, detail, true);
    }
    line += '\n';
    // One write: the line is whole or not there; a trace never holds the program up.
    (void)!::write(file.fd, line.data(), line.size());
}

} // namespace zorvi
