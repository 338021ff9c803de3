// The bridge half of the GTK shell: one custom scheme serves the pages and carries every
// command as a POST to /__ipc/<name>, with its reply as status, headers and body.
#include "base/json_document.h"
#include "base/log.h"
#include "platform/linux/bridge_body.h"
#include "platform/linux/bridge_calls_gtk.h"
#include "platform/linux/bridge_protocol.h"
#include "platform/linux/shell_gtk_impl.h"
#include "platform/page_permissions.h"

#include <libsoup/soup.h>

#include <cstring>

namespace zorvi {
namespace {

// Wraps `body` in a memory stream for the response. The stream keeps its own reference to the
// bytes, so every caller here releases its reference right after this returns, and this function
// drops the response and stream it created.
void finish(WebKitURISchemeRequest* request, unsigned status, const char* reason,
            const char* content_type, GBytes* body, const std::string& policy = {}) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    // Only headers set this way are visible to the page's fetch.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    // no-store keeps every reply, pages and command results alike, out of the engine's cache, so
    // each fetch comes back through serve.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // Only page responses pass a policy; command replies and errors carry no
    // Content-Security-Policy header.
    if (!policy.empty()) {
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, unsigned status, const char* reason,
                 const std::string& text) {
    GBytes* body = g_bytes_new(text.data(), text.size());
    finish(request, status, reason, "text/plain; charset=utf-8", body);
    g_bytes_unref(body);
}

// Moves the vector to the heap so the GBytes uses its storage without a copy; the free function
// deletes it when the last reference is dropped.
GBytes* bytes_of(std::vector<uint8_t> data) {
    auto* owned = new std::vector<uint8_t>(std::move(data));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
}

// The stream reads the shared block itself, which stays alive until the engine is done with it.
GBytes* bytes_of(std::shared_ptr<const ByteBlock> block) {
    auto* owned = new std::shared_ptr<const ByteBlock>(std::move(block));
    const auto bytes = (*owned)->bytes();
    return g_bytes_new_with_free_func(
        bytes.data(), bytes.size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const ByteBlock>*>(p); }, owned);
}

// Maps a reply onto HTTP. Null is sent as the JSON text "null", Json and Bytes are sent with 200,
// and Error is sent with 400 and its message as plain text, so the page can tell failure by the
// status alone.
void send_reply(WebKitURISchemeRequest* request, Reply reply) {
    switch (reply.kind) {
    case Reply::Kind::Null:
        reply.text = "null";
        [[fallthrough]];
    case Reply::Kind::Json: {
        GBytes* body = g_bytes_new(reply.text.data(), reply.text.size());
        finish(request, 200, "OK", "application/json", body);
        g_bytes_unref(body);
        break;
    }
    case Reply::Kind::Bytes: {
        // A shared block takes precedence over `bytes` when both could be present.
        GBytes* body =
            reply.block ? bytes_of(std::move(reply.block)) : bytes_of(std::move(reply.bytes));
        finish(request, 200, "OK", "application/octet-stream", body);
        g_bytes_unref(body);
        break;
    }
    case Reply::Kind::Error:
        finish_text(request, 400, "Bad Request", reply.text);
        break;
    }
}

// Matching is by case-sensitive suffix. For example, "/index.html" gives text/html, "/A.PNG" and
// "/data.bin" give application/octet-stream, and "/x.json" does not end in ".js", so it gets
// application/json.
std::string content_type_of(std::string_view path) {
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
    for (const auto& t : types) {
        const size_t n = std::strlen(t.suffix);
        if (path.size() >= n && path.substr(path.size() - n) == t.suffix) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

// Copies the headers in the engine's order, with repeated names kept as separate pairs. The result
// is empty when the engine gives no header set.
std::vector<std::pair<std::string, std::string>> read_headers(WebKitURISchemeRequest* request) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            h,
            [](const char* name, const char* value, gpointer data) {
                static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                    name, value);
            },
            &headers);
    }
    return headers;
}

// The comparison ignores ASCII case and the first match wins. Returns a pointer into
// `call.headers`, which is valid only while the call is not moved or changed.
const std::string* header_value(const CommandCall& call, const char* name) {
    for (const auto& [k, v] : call.headers) {
        if (g_ascii_strcasecmp(k.c_str(), name) == 0) {
            return &v;
        }
    }
    return nullptr;
}

// Any exception from serve is turned into a 500 with its message here, so none unwinds through the
// engine's C callback.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<GtkShell::Impl*>(data);
    try {
        impl->serve(request);
    } catch (const std::exception& e) {
        finish_text(request, 500, "Internal Server Error", e.what());
    } catch (...) {
        finish_text(request, 500, "Internal Server Error", "internal error");
    }
}

} // namespace

void GtkShell::Impl::register_scheme() {
    // The Impl is registered without a destroy function, so the context never frees it. Marking
    // the scheme secure makes the engine treat its pages as secure origins.
    webkit_web_context_register_uri_scheme(context, "zorvi", on_scheme_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "zorvi");
}

void GtkShell::Impl::serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only URIs under k_origin are served; anything else, including a null URI, gets 404.
    if (uri == nullptr || !g_str_has_prefix(uri, k_origin)) {
        finish_text(request, 404, "Not Found", "not found");
        return;
    }
    // The path as sent, without query or fragment, still percent-encoded.
    std::string raw(uri + std::strlen(k_origin) - 1);
    // Cuts at the first '?' or '#'. When there is neither, find_first_of returns npos and the
    // whole string is kept.
    raw = raw.substr(0, raw.find_first_of("?#"));
    // Decoded as bytes: a %00 stays in the name (a command name holding one is "not found" by
    // the dispatcher, with its name), where a C string would cut it off or refuse it.
    GBytes* decoded =
        g_uri_unescape_bytes(raw.c_str(), static_cast<gssize>(raw.size()), nullptr, nullptr);
    // An invalid escape such as "%zz" makes the decoder return null, which is answered as not
    // found.
    if (decoded == nullptr) {
        finish_text(request, 404, "Not Found", "not found");
        return;
    }
    gsize decoded_size = 0;
    const auto* decoded_data = static_cast<const char*>(g_bytes_get_data(decoded, &decoded_size));
    // A zero-length decode may give null data, which is read as an empty path.
    std::string path(decoded_data != nullptr ? decoded_data : "", decoded_size);
    g_bytes_unref(decoded);

    if (g_str_has_prefix(path.c_str(), k_ipc_path)) {
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        // Any method other than POST on a command path gets 405 before the body is touched.
        if (method == nullptr || std::strcmp(method, "POST") != 0) {
            finish_text(request, 405, "Method Not Allowed", "commands are sent with POST");
            return;
        }
        // The command name is what follows the prefix; for example, "/__ipc/save" gives "save".
        serve_ipc(request, path.substr(std::strlen(k_ipc_path)));
        return;
    }
    auto bytes = pages.get(path);
    if (!bytes) {
        finish_text(request, 404, "Not Found", "not found");
        return;
    }
    const std::string type = content_type_of(path);
    // The policy is computed from the bytes before they are moved into the GBytes below; swapping
    // these two lines would hand the policy an emptied value.
    const std::string policy = pages.security_policy(path, *bytes);
    GBytes* body = bytes_of(std::move(*bytes));
    finish(request, 200, "OK", type.c_str(), body, policy);
    g_bytes_unref(body);
}

// Gathers the name, the calling window's label and the headers, then reads the body
// asynchronously. The request is kept referenced until the responder's send runs on the main
// thread.
void GtkShell::Impl::serve_ipc(WebKitURISchemeRequest* request, std::string name) {
    CommandCall call;
    call.name = name;
    if (auto* w = find_view(webkit_uri_scheme_request_get_web_view(request))) {
        call.caller_label = w->desc.label;
    }
    call.headers = read_headers(request);
    const std::string* type = header_value(call, "Content-Type");
    // Only a Content-Type starting with application/json makes the body a parsed argument object;
    // any other body is passed as raw bytes.
    const bool as_json = type != nullptr && g_str_has_prefix(type->c_str(), "application/json");
    // This reference is released inside the send lambda. The responder sends exactly once, either
    // through reply or from its destructor, so the request is unreferenced exactly once.
    g_object_ref(request);
    call.responder = std::make_shared<MainThreadResponder>(name, [request](Reply reply) {
        send_reply(request, std::move(reply));
        g_object_unref(request);
    });
    // The limit is chosen by name before reading, so an oversized body comes back as TooLarge
    // instead of being dispatched.
    const size_t limit = body_limit_of(name);
    read_request_body(
        webkit_uri_scheme_request_get_http_body(request), limit, as_json,
        [this, alive = alive, call = std::move(call), limit, as_json](RequestBody body) mutable {
            // The reply still goes out through the responder when the shell has
            // gone; nothing else may touch it then.
            if (!*alive) {
                // Returning drops `call`; if that was the last copy of its responder, the
                // responder's destructor sends the "ended without a reply" error.
                return;
            }
            switch (body.kind) {
            case RequestBody::Kind::TooLarge:
                call.responder->reply(Reply::error(body_too_large_text(call.name, limit)));
                return;
            case RequestBody::Kind::Failed:
                call.responder->reply(Reply::error("the body of command " + call.name +
                                                   " could not be read: " + body.error));
                return;
            case RequestBody::Kind::Complete:
                break;
            }
            if (as_json) {
                // A body that failed to parse arrives as an empty optional, and dispatch_args
                // answers it with an error.
                dispatch_args(std::move(call), std::move(body.json));
                return;
            }
            call.payload = std::move(body.bytes);
            dispatch(std::move(call));
        });
}

// Shell operations get a fixed 64 KiB limit. Other commands get the configured callback's limit,
// or no limit (SIZE_MAX) when no callback is set.
size_t GtkShell::Impl::body_limit_of(std::string_view name) const {
    // The shell's own operations take an event name at most.
    if (is_builtin_operation(name)) {
        return k_builtin_body_limit;
    }
    return body_limit ? body_limit(name) : SIZE_MAX;
}

// For example, ("save", 65536) gives "the body of command save is larger than 65536 bytes".
std::string body_too_large_text(std::string_view command, size_t limit) {
    return "the body of command " + std::string(command) + " is larger than " +
           std::to_string(limit) + " bytes";
}

void GtkShell::Impl::dispatch_json(CommandCall call, std::string_view body) {
    // An empty body counts as {}, so a command with no arguments may send nothing. Otherwise the
    // body is parsed, and invalid JSON gives an empty optional.
    dispatch_args(std::move(call), body.empty() ? std::optional(nlohmann::json::object())
                                                : parse_json_document(body));
}

void GtkShell::Impl::dispatch_args(CommandCall call, std::optional<nlohmann::json> args) {
    if (!args) {
        call.responder->reply(Reply::error("invalid JSON arguments for command " + call.name));
        return;
    }
    call.payload = std::move(*args);
    dispatch(std::move(call));
}

// Shell operations never reach `handler`. The name and the responder are copied before the call is
// moved into the handler, so an error can still be answered afterwards.
void GtkShell::Impl::dispatch(CommandCall call) {
    if (is_builtin_operation(call.name)) {
        run_builtin(std::move(call));
        return;
    }
    const std::string name = call.name;
    auto responder = call.responder;
    bool handled = false;
    try {
        // An empty handler, or one that returns false for an unknown name, leads to "not found".
        handled = handler && handler(std::move(call));
    } catch (const std::exception& e) {
        // The handler may have replied already before throwing; the responder ignores every reply
        // after the first, so this one is then dropped.
        responder->reply(Reply::error("command " + name + " failed: " + e.what()));
        return;
    } catch (...) {
        responder->reply(Reply::error("command " + name + " failed"));
        return;
    }
    if (!handled) {
        responder->reply(Reply::error("Command " + name + " not found"));
    }
}

void GtkShell::Impl::run_builtin(CommandCall call) {
    auto& responder = *call.responder;
    const std::string& name = call.name;
    // The permission check runs before anything else, so a refused operation has no effect at all.
    if (!page_may_call(name)) {
        responder.reply(Reply::error("shell operation " + name + " is not allowed"));
        return;
    }
    // The label was captured when the request arrived. The window may have closed since then, and
    // find then gives nullptr.
    ShellWindow* caller = call.caller_label ? find(*call.caller_label) : nullptr;
    if (name == "event:listen" || name == "event:unlisten") {
        // Events are delivered by the page script itself; the host only vouches for the name.
        const auto* args = std::get_if<nlohmann::json>(&call.payload);
        const nlohmann::json* event = nullptr;
        // Accepts only an object whose "event" is a string that passes is_event_name. For example,
        // {"event":"file-drop"} passes, while {"event":"a b"} or a missing key is refused.
        if (args != nullptr && args->is_object() && args->contains("event")) {
            event = &(*args)["event"];
        }
        if (event == nullptr || !event->is_string() || !is_event_name(event->get<std::string>())) {
            responder.reply(Reply::error("shell operation " + name + " needs an event name"));
            return;
        }
        // Nothing is recorded on the host side; the null reply only confirms that the name is
        // acceptable.
        responder.reply(Reply::null());
        return;
    }
    if (name == "window:close" || name == "window:focus" || name == "window:start_dragging") {
        if (caller == nullptr) {
            responder.reply(Reply::error("shell operation " + name + " needs a calling window"));
            return;
        }
        if (name == "window:close") {
            self->close(caller->desc.label);
        } else if (name == "window:focus") {
            focus_window(*caller);
        } else if (caller->press.valid) {
            begin_move(*caller);
        } else {
            responder.reply(Reply::error("no primary press to start dragging from"));
            return;
        }
        responder.reply(Reply::null());
        return;
    }
    // A shell operation that the permission check allows but that no branch above handles is
    // answered here.
    responder.reply(Reply::error("shell operation " + name + " is not available"));
}

} // namespace zorvi
