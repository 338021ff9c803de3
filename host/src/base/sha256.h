#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvi {

// The SHA-256 digest of `bytes` (FIPS 180-4).
std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes);

// Standard base64 with padding (RFC 4648, section 4).
std::string base64(std::span<const uint8_t> bytes);

// The form a content-security policy names a script by: "'sha256-" + base64 digest + "'".
std::string script_hash_source(std::string_view script);

} // namespace zorvi
