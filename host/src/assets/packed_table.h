#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvi {

// One page file as the build packed it: its request path ("/pin.html") and its raw Brotli stream.
struct PackedEntry {
    std::string_view path;
    std::span<const uint8_t> stream;
};

struct PageScriptHashes {
    std::string_view page_path;
    std::span<const std::string_view> hashes;
};

// The Content-Security-Policy a page is served with, made by the packer from its inline scripts.
struct PagePolicy {
    std::string_view page_path;
    std::string_view policy;
};

// The packed pages with the hashes a content-security policy would list ("'sha256-…'").
struct PackedTable {
    std::span<const PackedEntry> entries;
    std::span<const std::string_view> global_script_hashes;
    std::span<const PageScriptHashes> page_script_hashes;
    // Last, with a default, so that a table written without policies still reads as complete.
    std::span<const PagePolicy> page_policies = {};
};

// A script of the window shell itself, injected into every page; kept as plain text.
struct ShellScript {
    std::string_view name;
    std::string_view text;
};

// Read-only data generated at build time from the ui folder; lives for the whole run.
const PackedTable& packed_pages();
std::span<const ShellScript> packed_shell_scripts();

} // namespace zorvi
