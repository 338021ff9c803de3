/*
 * Decides what a request to the origin asks for and which HTTP head or text each answer carries.
 * route_scheme_path tells commands from pages, reply_head maps a reply kind to a status and
 * content type, and content_type_of picks a page's type by its ending.
 */
#include "bridge/scheme_routes.h"

#include "bridge/bridge_protocol.h"

#include <cstring>

namespace zorvi {

SchemeRoute route_scheme_path(std::string_view path, std::string_view method) {
    const std::string_view k_ipc_prefix = k_ipc_path;
    // A prefix match: "/__ipc/save" posted gives the command "save", and "/__ipc/" alone gives an
    // empty command name.
    if (path.substr(0, k_ipc_prefix.size()) == k_ipc_prefix) {
        if (method != "POST") {
            return {SchemeRoute::Kind::NotPosted, {}};
        }
        return {SchemeRoute::Kind::Command, std::string(path.substr(k_ipc_prefix.size()))};
    }
    return {SchemeRoute::Kind::Page, std::string(path)};
}

ResponseHead reply_head(Reply::Kind kind) {
    switch (kind) {
    case Reply::Kind::Null:
    case Reply::Kind::Json:
        return {200, "OK", "application/json"};
    case Reply::Kind::Bytes:
        return {200, "OK", "application/octet-stream"};
    case Reply::Kind::Error:
        // Errors leave the switch for the 400 plain-text head below.
        break;
    }
    return {400, "Bad Request", k_text_type};
}

TextAnswer not_found_answer() {
    return {404, "Not Found", "not found"};
}

TextAnswer not_posted_answer() {
    return {405, "Method Not Allowed", "commands are sent with POST"};
}

TextAnswer failed_answer(const char* what) {
    return {500, "Internal Server Error", what != nullptr ? what : "internal error"};
}

const char* content_type_of(std::string_view path) {
    struct Type {
        const char* suffix;
        const char* type;
    };
    static const Type types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
    };
    // Endings are compared with exact letter case in table order, so "a.JS" is served as
    // octet-stream.
    for (const auto& t : types) {
        const size_t n = std::strlen(t.suffix);
        if (path.size() >= n && path.substr(path.size() - n) == t.suffix) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

} // namespace zorvi
