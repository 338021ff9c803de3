#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zorvi {

// Ends the run on a broken property, so that libFuzzer keeps the input that broke it. The
// context (the text or command under test) is printed with its bytes escaped.
inline void require(bool ok, const char* what, std::string_view context = {}) {
    if (ok) {
        return;
    }
    std::fprintf(stderr, "property failed: %s", what);
    if (!context.empty()) {
        std::fputs(" (\"", stderr);
        for (unsigned char c : context) {
            if (c >= 32 && c < 127 && c != '\\' && c != '"') {
                std::fputc(c, stderr);
            } else {
                std::fprintf(stderr, "\\x%02x", c);
            }
        }
        std::fputs("\")", stderr);
    }
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace zorvi
