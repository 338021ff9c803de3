#pragma once

// Helpers for the build-time generators: file reading and bytes as C++ string literals.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace zorvi::tools {

inline std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Printable ASCII stays as it is, everything else becomes a three-digit octal escape, which can
// never run into a following digit. Long data is split into adjacent literals, one per line.
inline void write_literal(std::ostream& out, std::span<const uint8_t> bytes) {
    constexpr std::size_t line_length = 96;
    std::size_t column = 0;
    out << "\n        \"";
    for (uint8_t byte : bytes) {
        if (column >= line_length) {
            out << "\"\n        \"";
            column = 0;
        }
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
            out << static_cast<char>(byte);
            column += 1;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out << escape;
            column += 4;
        }
    }
    out << "\"";
}

// Writes through a temporary name so that an interrupted run leaves no half-written source.
inline bool write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

} // namespace zorvi::tools
