#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// Where the shell finds the pages: the packed table in the program, or a folder in tests.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The bytes for a request path ("/overlay.html"), freshly made; none when unknown.
    virtual std::optional<std::vector<uint8_t>> get(std::string_view path) const = 0;
    // The Content-Security-Policy that `bytes`, the answer of get for `path`, are served with;
    // empty for a file that carries none.
    virtual std::string security_policy(std::string_view path,
                                        std::span<const uint8_t> bytes) const = 0;
};

} // namespace zorvi
