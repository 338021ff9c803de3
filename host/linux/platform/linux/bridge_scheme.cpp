// The bridge half of the GTK shell: one custom scheme serves the pages and carries every
// command as a POST to /__ipc/<name>, with its reply as status, headers and body. What a request
// asks for and what each answer is the bridge's routing decides (bridge/); this file translates
// between it and the engine's requests.
#include "base/log.h"
#include "bridge/bridge_protocol.h"
#include "bridge/bridge_router.h"
#include "bridge/posted_responder.h"
#include "bridge/scheme_routes.h"
#include "platform/linux/bridge_body.h"
#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/shell_gtk_impl.h"

#include <libsoup/soup.h>

#include <cstring>

namespace zorvi {
namespace {

// Builds the engine's response from `body`: the memory stream draws its bytes from `body`, and the
// length it announces is the byte count of `body`. Every answer carries `Cache-Control: no-store`,
// and a Content-Security-Policy is added only when `policy` is non-empty. The caller keeps its own
// reference to `body` and drops it afterwards, as each caller in this file does.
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
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (!policy.empty()) {
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Copies the answer's text into fresh bytes, so nothing here depends on how long `answer` lives.
void finish_answer(WebKitURISchemeRequest* request, const TextAnswer& answer) {
    GBytes* body = g_bytes_new(answer.text.data(), answer.text.size());
    finish(request, answer.status, answer.reason, k_text_type, body);
    g_bytes_unref(body);
}

// Moves the vector to the heap and lends its buffer to GBytes without copying. The free function
// deletes the vector when the last reference to the bytes goes.
GBytes* bytes_of(std::vector<uint8_t> data) {
    auto* owned = new std::vector<uint8_t>(std::move(data));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
}

// The stream reads the shared block itself, which stays alive until the engine is done with it.
GBytes* bytes_of(std::shared_ptr<const ByteBlock> block) {
    auto* owned = new std::shared_ptr<const ByteBlock>(std::move(block));
    // The view is taken through the heap copy of the pointer, so it stays valid for as long as
    // that copy lives.
    const auto bytes = (*owned)->bytes();
    return g_bytes_new_with_free_func(
        bytes.data(), bytes.size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const ByteBlock>*>(p); }, owned);
}

// Status, reason and content type come from `reply_head` for the kind, and only the body is chosen
// here. A Null reply sends the fixed null text, and Json and Error send their text. A Bytes reply
// lends the shared block when there is one, else the moved vector.
void send_reply(WebKitURISchemeRequest* request, Reply reply) {
    const ResponseHead head = reply_head(reply.kind);
    GBytes* body = nullptr;
    switch (reply.kind) {
    case Reply::Kind::Null:
        body = g_bytes_new(k_null_reply_text.data(), k_null_reply_text.size());
        break;
    case Reply::Kind::Json:
    case Reply::Kind::Error:
        body = g_bytes_new(reply.text.data(), reply.text.size());
        break;
    case Reply::Kind::Bytes:
        body = reply.block ? bytes_of(std::move(reply.block)) : bytes_of(std::move(reply.bytes));
        break;
    }
    finish(request, head.status, head.reason, head.content_type, body);
    g_bytes_unref(body);
}

// Collects the request's headers as name and value pairs in the order libsoup gives them; a
// request without headers yields an empty list.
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

// An exception escaping `serve` becomes a failed text answer, with its message when it is a
// `std::exception` and with none otherwise.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<GtkShell::Impl*>(data);
    try {
        impl->serve(request);
    } catch (const std::exception& e) {
        finish_answer(request, failed_answer(e.what()));
    } catch (...) {
        finish_answer(request, failed_answer(nullptr));
    }
}

} // namespace

// `this` is the user data of every scheme request, and the null destroy notify means the context
// never frees it. The scheme is also marked secure.
void GtkShell::Impl::register_scheme() {
    webkit_web_context_register_uri_scheme(context, "zorvi", on_scheme_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "zorvi");
}

void GtkShell::Impl::serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !g_str_has_prefix(uri, k_origin)) {
        finish_answer(request, not_found_answer());
        return;
    }
    // The path as sent, without query or fragment, still percent-encoded.
    std::string raw(uri + std::strlen(k_origin) - 1);
    // Query and fragment are cut at the first `?` or `#`; with neither present, `find_first_of`
    // gives npos and the whole string is kept.
    raw = raw.substr(0, raw.find_first_of("?#"));
    // Decoded as bytes: a %00 stays in the name (a command name holding one is "not found" by
    // the dispatcher, with its name), where a C string would cut it off or refuse it.
    GBytes* decoded =
        g_uri_unescape_bytes(raw.c_str(), static_cast<gssize>(raw.size()), nullptr, nullptr);
    // `g_uri_unescape_bytes` gives null for a malformed escape, and such a path is answered as not
    // found.
    if (decoded == nullptr) {
        finish_answer(request, not_found_answer());
        return;
    }
    gsize decoded_size = 0;
    const auto* decoded_data = static_cast<const char*>(g_bytes_get_data(decoded, &decoded_size));
    // Decoding an empty path can give null data with size 0, and the empty string stands in for
    // it.
    std::string path(decoded_data != nullptr ? decoded_data : "", decoded_size);
    g_bytes_unref(decoded);

    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A request without a method is routed as if its method were empty. A command goes on to
    // `serve_ipc`, and only a page falls through to the lookup below.
    SchemeRoute route = route_scheme_path(path, method != nullptr ? method : "");
    switch (route.kind) {
    case SchemeRoute::Kind::NotPosted:
        finish_answer(request, not_posted_answer());
        return;
    case SchemeRoute::Kind::Command:
        serve_ipc(request, std::move(route.target));
        return;
    case SchemeRoute::Kind::Page:
        break;
    }
    auto bytes = pages.get(path);
    if (!bytes) {
        finish_answer(request, not_found_answer());
        return;
    }
    // The policy is worked out from the page bytes before they are moved into `body`; swapping
    // these two steps would hand it a moved-from value.
    const std::string policy = pages.security_policy(path, *bytes);
    GBytes* body = bytes_of(std::move(*bytes));
    finish(request, 200, "OK", content_type_of(path), body, policy);
    g_bytes_unref(body);
}

// The request is referenced here and released only in the responder's callback, after the reply is
// sent, so it lives as long as any reply is pending. The caller's label is set only when the view
// belongs to a window the shell knows.
void GtkShell::Impl::serve_ipc(WebKitURISchemeRequest* request, std::string name) {
    CommandCall call;
    call.name = name;
    if (auto* w = find_view(webkit_uri_scheme_request_get_web_view(request))) {
        call.caller_label = w->desc.label;
    }
    call.headers = read_headers(request);
    const bool as_json = has_json_body(call);
    g_object_ref(request);
    call.responder =
        std::make_shared<PostedResponder>(name, invoke_on_main, [request](Reply reply) {
            send_reply(request, std::move(reply));
            g_object_unref(request);
        });
    // The limit is per command name. The same value goes to the reader and is kept for the
    // refusal, so a refused body names the limit that stopped it.
    const size_t limit = router.body_limit_of(name);
    read_request_body(
        webkit_uri_scheme_request_get_http_body(request), limit, as_json,
        [this, alive = alive, call = std::move(call), limit, as_json](RequestBody body) mutable {
            // The reply still goes out through the responder when the shell has
            // gone; nothing else may touch it then.
            if (!*alive) {
                return;
            }
            switch (body.kind) {
            case RequestBody::Kind::TooLarge:
                router.refuse_large_body(call, limit);
                return;
            case RequestBody::Kind::Failed:
                router.refuse_unread_body(call, body.error);
                return;
            case RequestBody::Kind::Complete:
                break;
            }
            // A JSON call passes on the parsed arguments, which are empty when the body was not
            // one JSON document, and the router deals with that case. Any other call carries the
            // raw bytes as its payload.
            if (as_json) {
                router.dispatch_args(std::move(call), std::move(body.json));
                return;
            }
            call.payload = std::move(body.bytes);
            router.dispatch(std::move(call));
        });
}

// Reports only whether the shell can find a window with that label.
bool ShellBridgeWindows::has_window(std::string_view label) {
    return m_impl.find(label) != nullptr;
}

void ShellBridgeWindows::close_window(std::string_view label) {
    m_impl.self->close(label);
}

void ShellBridgeWindows::focus_window(std::string_view label) {
    // An unknown label is ignored.
    if (ShellWindow* w = m_impl.find(label)) {
        m_impl.focus_window(*w);
    }
}

bool ShellBridgeWindows::start_dragging(std::string_view label) {
    ShellWindow* w = m_impl.find(label);
    // A drag starts only on a known window that has a recorded valid press. The false result tells
    // the caller that no move began.
    if (w == nullptr || !w->press.valid) {
        return false;
    }
    m_impl.begin_move(*w);
    return true;
}

} // namespace zorvi
