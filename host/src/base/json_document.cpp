/*
 * Refuses any text holding a NUL, then parses with nlohmann::json in non-throwing mode and turns a
 * discarded result into none.
 */
#include "base/json_document.h"

namespace zorvi {

std::optional<nlohmann::json> parse_json_document(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (doc.is_discarded()) {
        return std::nullopt;
    }
    return doc;
}

} // namespace zorvi
