#pragma once

#include "platform/asset_source.h"

#include <filesystem>

namespace zorvi {

// Serves the files of one folder: the request path "/a/b.html" is the file a/b.html in it.
// Paths that could leave the folder ("..", ".", empty segments, backslashes) find nothing.
class DirAssetSource : public AssetSource {
public:
    explicit DirAssetSource(std::filesystem::path root) : m_root(std::move(root)) {}
    std::optional<std::vector<uint8_t>> get(std::string_view path) const override;
    // As the program's pages carry it, so that a test page runs under the same rules.
    std::string security_policy(std::string_view path,
                                std::span<const uint8_t> bytes) const override;

private:
    std::filesystem::path m_root;
};

} // namespace zorvi
