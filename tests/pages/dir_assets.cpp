/*
 * Serves files under one root for page tests: a request path is first checked by
 * is_contained_path, then mapped below the root and read whole. The security policy is the one the
 * program uses for its own served pages.
 */
#include "dir_assets.h"

#include "assets/page_policy.h"

#include <fstream>
#include <iterator>

namespace zorvi {
namespace {

// "/a/b.html" passes. "/", "//a", "/a/", "/./a" and "/a/../b" fail, because each holds an empty,
// "." or ".." segment.
bool is_contained_path(std::string_view path) {
    if (path.size() < 2 || path[0] != '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 1;
    // The <= makes a trailing slash produce a final empty segment, so "/a/" is rejected.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> DirAssetSource::get(std::string_view path) const {
    if (!is_contained_path(path)) {
        return std::nullopt;
    }
    // The leading '/' is dropped because joining an absolute path with / would replace m_root
    // instead of going below it.
    auto file = m_root / std::filesystem::path(std::string(path.substr(1)));
    std::error_code ec;
    // The error_code form turns stat failures into "not found" instead of an exception.
    if (!std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::string DirAssetSource::security_policy(std::string_view path,
                                            std::span<const uint8_t> bytes) const {
    return served_security_policy(path, bytes);
}

} // namespace zorvi
