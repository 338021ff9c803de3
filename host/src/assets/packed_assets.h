#pragma once

#include "assets/packed_table.h"
#include "platform/asset_source.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// The asset provider over a packed table (by default the one built into the program). Nothing is
// cached: every get decodes its stream again into a new buffer.
class PackedAssets final : public AssetSource {
public:
    explicit PackedAssets(const PackedTable& table = packed_pages()) : m_table(table) {}

    // The decoded bytes of the entry for a request path ("/pin.html"); none when the path is not
    // in the table or its stream does not decode.
    std::optional<std::vector<uint8_t>> get(std::string_view path) const override;
    // The policy the packer made for the page (its inline scripts by their hashes); empty for
    // any other file.
    std::string security_policy(std::string_view path,
                                std::span<const uint8_t> bytes) const override;
    // The entries in stored order, with their compressed bytes.
    std::span<const PackedEntry> entries() const { return m_table.entries; }
    // The global hashes followed by the page's own ones.
    std::vector<std::string> script_hashes(std::string_view page_path) const;

private:
    const PackedTable& m_table;
};

// One whole raw Brotli stream decoded; none when it is malformed, cut short or followed by
// further bytes.
std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream);

} // namespace zorvi
