#pragma once

// What a request to the pages' origin asks for and how each answer goes back over HTTP: the
// scheme handler of the shell only turns the engine's request into a path and these answers
// into its response.
#include "platform/command.h"

#include <string>
#include <string_view>

namespace zorvi {

struct SchemeRoute {
    enum class Kind { Page, Command, NotPosted };
    Kind kind = Kind::Page;
    // The page's path, or the command's name.
    std::string target;
};

// `path`: the request's path as decoded bytes, without query or fragment; `method`: its HTTP
// method. Commands are posted to the IPC path, each under its own name; everything else is a
// page.
SchemeRoute route_scheme_path(std::string_view path, std::string_view method);

// The status line and content type of an answer.
struct ResponseHead {
    unsigned status;
    const char* reason;
    const char* content_type;
};

// A reply's head: a result with 200 (null as the JSON text "null"), an error text with 400.
ResponseHead reply_head(Reply::Kind kind);
// The JSON text of a null reply.
inline constexpr std::string_view k_null_reply_text = "null";

// A text answer for a request that reaches nothing.
struct TextAnswer {
    unsigned status;
    const char* reason;
    std::string text;
};
TextAnswer not_found_answer();
TextAnswer not_posted_answer();
// A request whose serving threw: `what` is the exception's text, if any.
TextAnswer failed_answer(const char* what);
// The content type of text answers.
inline constexpr const char* k_text_type = "text/plain; charset=utf-8";

// The content type a page file is served with, by its name's ending.
const char* content_type_of(std::string_view path);

} // namespace zorvi
