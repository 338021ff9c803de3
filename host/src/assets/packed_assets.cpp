/*
 * Serves assets from a packed table of Brotli streams keyed by request path. Each lookup scans the
 * table linearly, and the first entry whose path matches is decoded whole by brotli_decode.
 * Security policies and script hashes come from parallel lists in the same table, also matched by
 * page path.
 */
#include "assets/packed_assets.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace zorvi {

// The decoder reads the whole input in one call; output grows until the stream ends.
std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    size_t available_in = stream.size();
    const uint8_t* next_in = stream.data();
    size_t produced = 0;
    // The first guess is four times the input, at least 4096 bytes: a 100-byte stream starts with
    // 4096 bytes and a 2000-byte one with 8000.
    out.resize(std::max<size_t>(stream.size() * 4, 4096));
    for (;;) {
        size_t available_out = out.size() - produced;
        uint8_t* next_out = out.data() + produced;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The position is kept as an offset, not a pointer, because the resize below may move the
        // buffer.
        produced = static_cast<size_t>(next_out - out.data());
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // A stream that ends before the input does is rejected rather than truncated.
            if (available_in != 0) {
                return std::nullopt;
            }
            out.resize(produced);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            // Doubling keeps the number of decoder calls logarithmic in the output size.
            out.resize(out.size() * 2);
            continue;
        }
        // An error, or input that ends before the stream does.
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> PackedAssets::get(std::string_view path) const {
    for (const PackedEntry& entry : m_table.entries) {
        if (entry.path == path) {
            return brotli_decode(entry.stream);
        }
    }
    return std::nullopt;
}

// The policy is looked up by path alone: the first matching page entry wins, and any path without
// one gets an empty policy.
std::string PackedAssets::security_policy(std::string_view path,
                                          std::span<const uint8_t> bytes) const {
    (void)bytes;
    for (const PagePolicy& page : m_table.page_policies) {
        if (page.page_path == path) {
            return std::string(page.policy);
        }
    }
    return {};
}

// Every page entry with this path adds its hashes, so repeated entries all contribute, after the
// global ones.
std::vector<std::string> PackedAssets::script_hashes(std::string_view page_path) const {
    std::vector<std::string> hashes(m_table.global_script_hashes.begin(),
                                    m_table.global_script_hashes.end());
    for (const PageScriptHashes& page : m_table.page_script_hashes) {
        if (page.page_path == page_path) {
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
        }
    }
    return hashes;
}

} // namespace zorvi
