#pragma once

// Reading the body of a command's request on the scheme transport: bounded, and off the main
// thread once it is more than a few reads, so that one page's large body never holds up the
// commands of every other window.
#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

struct RequestBody {
    enum class Kind {
        // All of it, within the limit.
        Complete,
        // More than the limit: reading stopped one byte past it.
        TooLarge,
        // The stream failed part way; `error` says how.
        Failed,
    };
    Kind kind = Kind::Complete;
    // The body, for a complete one not read as JSON.
    std::vector<uint8_t> bytes;
    // For a complete one read as JSON: the document (an empty body is the empty object), or
    // none when it is not one JSON document.
    std::optional<nlohmann::json> json;
    std::string error;
};

// Reads `stream` (taken; null is an empty body) up to `limit` bytes and hands the outcome to
// `done` on the main thread: at once when the body ends within the first few reads, else after
// the rest has been read, and parsed as JSON when `as_json`, on a worker thread. Main thread.
void read_request_body(GInputStream* stream, size_t limit, bool as_json,
                       std::function<void(RequestBody)> done);

} // namespace zorvi
