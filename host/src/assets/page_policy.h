#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// The text of each inline script of an HTML page (a script element without a src attribute),
// byte for byte as a script hash covers it, in document order. Comments are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

// The Content-Security-Policy of our pages: everything from our own origin only (no fetch,
// beacon, socket, image, font or frame elsewhere), scripts only from files of the origin and
// the inline scripts with these hashes ("'sha256-…'"), inline styles allowed, no plug-ins.
std::string page_security_policy(std::span<const std::string> inline_script_hashes);

// The policy a served file carries: a page's (a path ending in ".html") names its own inline
// scripts by their SHA-256 digests; any other file carries none (empty).
std::string served_security_policy(std::string_view path, std::span<const uint8_t> bytes);

} // namespace zorvi
