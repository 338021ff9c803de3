#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvi {

// Where the shell finds the pages: the packed table in the program, or a folder in tests.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The bytes for a request path ("/overlay.html"), freshly made; none when unknown.
    virtual std::optional<std::vector<uint8_t>> get(std::string_view path) const = 0;
};

} // namespace zorvi
