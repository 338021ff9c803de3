#pragma once

// What the shell and its web process extension (platform/linux/webext/) must agree on. Both sides
// take these names from here; no GTK type appears, so the extension's module can include it as it
// is.
namespace zorvi {

// The one origin every page is served from; the IPC path and every page live under it.
inline constexpr const char* k_origin = "zorvi://localhost/";
// Commands are posted to this path of the origin, each under its own name.
inline constexpr const char* k_ipc_path = "/__ipc/";
// The user message a page's command travels in, and the one its reply comes back in.
inline constexpr const char* k_request_message = "zorvi-invoke";
inline constexpr const char* k_reply_message = "zorvi-reply";

} // namespace zorvi
