#pragma once

#include "base/ascii_case.h"
#include "base/byte_block.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvi {

// One reply to a page's command: null, compact JSON text, raw bytes, or an error text that
// rejects the page's promise with exactly that text.
struct Reply {
    enum class Kind { Null, Json, Bytes, Error };
    Kind kind = Kind::Null;
    std::string text;           // the JSON text or the error text
    std::vector<uint8_t> bytes; // the raw bytes, unless they are a shared block
    std::shared_ptr<const ByteBlock> block;

    static Reply null() { return {}; }
    static Reply json(std::string compact) { return {Kind::Json, std::move(compact), {}, {}}; }
    static Reply json_value(const nlohmann::json& v) { return json(v.dump()); }
    static Reply raw(std::vector<uint8_t> b) { return {Kind::Bytes, {}, std::move(b), {}}; }
    // Raw bytes that the reply shares instead of copying; null counts as no bytes.
    static Reply raw(std::shared_ptr<const ByteBlock> b) {
        return {Kind::Bytes, {}, {}, std::move(b)};
    }
    static Reply error(std::string text) { return {Kind::Error, std::move(text), {}, {}}; }

    std::span<const uint8_t> raw_bytes() const {
        return block ? block->bytes() : std::span<const uint8_t>(bytes);
    }
};

// The channel on which the one reply of a call goes back. It may be used from any thread; the
// shell carries the reply to the main thread itself. Replying twice is a no-op.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void reply(Reply reply) = 0;
};

// A command call as the bridge delivers it. The caller's label comes from the webview that made
// the request, never from anything the page sent.
struct CommandCall {
    std::string name;
    // The label of the calling window; none when the calling webview is not a window.
    std::optional<std::string> caller_label;
    // JSON arguments, or the raw body.
    std::variant<nlohmann::json, std::vector<uint8_t>> payload;
    // Request headers as sent, in order; names as the engine delivered them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<Responder> responder;
};

// The header value of a call by name, compared in ASCII letter case whatever the user's locale;
// none when absent.
inline const std::string* find_header(const CommandCall& call, std::string_view name) {
    for (const auto& [k, v] : call.headers) {
        if (ascii_equal_nocase(k, name)) {
            return &v;
        }
    }
    return nullptr;
}

// Answers whether the call was handled; a call that is not handled is rejected by the shell
// with "Command {} not found".
using CommandHandler = std::function<bool(CommandCall call)>;

} // namespace zorvi
