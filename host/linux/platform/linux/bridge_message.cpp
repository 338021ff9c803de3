// The bridge's second transport: commands that the page script sends as a user message through
// our web process extension. A raw-byte reply travels as the descriptor of a sealed memfd: the
// block's own when it lives in one (a frame does, from its conversion on), else a copy's.
#include "base/log.h"
#include "bridge/bridge_protocol.h"
#include "bridge/posted_responder.h"
#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/memfd_block.h"
#include "platform/linux/shell_gtk_impl.h"
#include "platform/platform_failure.h"

#include <gio/gunixfdlist.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>

namespace zorvi {
namespace {

WebKitUserMessage* reply_message(const char* kind, const std::string& text) {
    return webkit_user_message_new(k_reply_message, g_variant_new("(ss)", kind, text.c_str()));
}

void send_message_reply(WebKitUserMessage* request, Reply reply) {
    WebKitUserMessage* message = nullptr;
    switch (reply.kind) {
    case Reply::Kind::Null:
        message = reply_message("null", "null");
        break;
    case Reply::Kind::Json:
        message = reply_message("json", reply.text);
        break;
    case Reply::Kind::Bytes: {
        const int own = reply.block ? reply.block->descriptor() : -1;
        int fd = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0) : sealed_memfd_copy(reply.raw_bytes());
        if (fd < 0) {
            message =
                reply_message("error", platform_failure_text(PlatformFailure::ReplyBytesNotShared,
                                                             {std::strerror(errno)}));
            break;
        }
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1); // takes the descriptor
        message = webkit_user_message_new_with_fd_list(k_reply_message,
                                                       g_variant_new("(ss)", "bytes", ""), fds);
        g_object_unref(fds);
        break;
    }
    case Reply::Kind::Error:
        message = reply_message("error", reply.text);
        break;
    }
    webkit_user_message_send_reply(request, message);
}

} // namespace

bool GtkShell::Impl::serve_message(WebKitWebView* view, WebKitUserMessage* message) {
    const char* kind = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (kind == nullptr || std::strcmp(kind, k_request_message) != 0 || params == nullptr ||
        !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) {
        return false;
    }
    const char* name = nullptr;
    const char* args = nullptr;
    g_variant_get(params, "(&s&s)", &name, &args);
    CommandCall call;
    call.name = name;
    if (auto* w = find_view(view)) {
        call.caller_label = w->desc.label;
    }
    call.headers = {{"Content-Type", "application/json"}};
    g_object_ref(message);
    call.responder =
        std::make_shared<PostedResponder>(call.name, invoke_on_main, [message](Reply reply) {
            send_message_reply(message, std::move(reply));
            g_object_unref(message);
        });
    // The message arrived whole; what its arguments would cost to parse and hold is not spent.
    const std::string_view text(args);
    if (const size_t limit = router.body_limit_of(call.name); text.size() > limit) {
        router.refuse_large_body(call, limit);
        return true;
    }
    router.dispatch_json(std::move(call), text);
    return true;
}

} // namespace zorvi
