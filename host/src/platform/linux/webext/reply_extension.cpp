// Runs inside each web process. It gives our pages a way to send a command to the host as a
// user message and to receive a raw-byte reply from the host's sealed memfd as an ArrayBuffer,
// so that a frame reaches the page without passing through the URI scheme's stream.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* k_origin = "zorvi://localhost/";
constexpr const char* k_request = "zorvi-invoke";
constexpr const char* k_global = "__zorviReplyChannel";

// The bytes of a reply's memfd in an ArrayBuffer of the page's own heap. An ArrayBuffer laid
// over the mapping itself would need the engine's primitive gigacage turned off, which the web
// process refuses (it aborts), so the bytes are read once into a buffer the engine allocated.
JSCValue* buffer_from(JSCContext* context, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        return nullptr;
    }
    const auto size = static_cast<size_t>(st.st_size);
    char* make = g_strdup_printf("new ArrayBuffer(%zu)", size);
    JSCValue* buffer = jsc_context_evaluate(context, make, -1);
    g_free(make);
    // A failed allocation leaves an exception, which must not reach the page as its own.
    jsc_context_clear_exception(context);
    if (buffer == nullptr || !jsc_value_is_array_buffer(buffer)) {
        g_clear_object(&buffer);
        return nullptr;
    }
    gsize have = 0;
    auto* data = static_cast<char*>(jsc_value_array_buffer_get_data(buffer, &have));
    size_t done = 0;
    while (have == size && done < size) {
        ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done != size) {
        g_object_unref(buffer);
        return nullptr;
    }
    return buffer;
}

struct Pending {
    JSCContext* context;
    JSCValue* callback;
};

void call_back(Pending* p, const char* kind, JSCValue* value) {
    JSCValue* kind_value = jsc_value_new_string(p->context, kind);
    JSCValue* result = jsc_value_function_call(p->callback, JSC_TYPE_VALUE, kind_value,
                                               JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (result != nullptr) {
        g_object_unref(result);
    }
    g_object_unref(kind_value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply == nullptr) {
        JSCValue* text = jsc_value_new_string(p->context, error ? error->message : "no reply");
        call_back(p, "error", text);
        g_object_unref(text);
        g_clear_error(&error);
    } else {
        GVariant* params = webkit_user_message_get_parameters(reply);
        const char* kind = "error";
        const char* text = "malformed reply";
        if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) {
            g_variant_get(params, "(&s&s)", &kind, &text);
        }
        JSCValue* value = nullptr;
        if (std::strcmp(kind, "bytes") == 0) {
            GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
            int fd = fds != nullptr ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
            if (fd >= 0) {
                value = buffer_from(p->context, fd);
                close(fd);
            }
            if (value == nullptr) {
                kind = "error";
                value = jsc_value_new_string(p->context, "reply bytes could not be received");
            }
        } else {
            value = jsc_value_new_string(p->context, text);
        }
        call_back(p, kind, value);
        g_object_unref(value);
        g_object_unref(reply);
    }
    g_object_unref(p->callback);
    g_object_unref(p->context);
    delete p;
}

// send(command, jsonArguments, callback(kind, value)): kind is "null", "json" (value is the
// JSON text), "bytes" (value is an ArrayBuffer) or "error" (value is the error text).
void send(GPtrArray* args, gpointer data) {
    auto* page = static_cast<WebKitWebPage*>(data);
    if (args->len != 3) {
        return;
    }
    auto* name = static_cast<JSCValue*>(args->pdata[0]);
    auto* json = static_cast<JSCValue*>(args->pdata[1]);
    auto* callback = static_cast<JSCValue*>(args->pdata[2]);
    if (!jsc_value_is_string(name) || !jsc_value_is_string(json) ||
        !jsc_value_is_function(callback)) {
        return;
    }
    char* name_text = jsc_value_to_string(name);
    char* json_text = jsc_value_to_string(json);
    WebKitUserMessage* message =
        webkit_user_message_new(k_request, g_variant_new("(ss)", name_text, json_text));
    g_free(name_text);
    g_free(json_text);
    auto* p = new Pending{JSC_CONTEXT(g_object_ref(jsc_value_get_context(callback))),
                          JSC_VALUE(g_object_ref(callback))};
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, p);
}

void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                       gpointer) {
    if (!webkit_frame_is_main_frame(frame)) {
        return;
    }
    const char* uri = webkit_frame_get_uri(frame);
    if (uri == nullptr || !g_str_has_prefix(uri, k_origin)) {
        return;
    }
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function_variadic(context, k_global, G_CALLBACK(send), page,
                                                         nullptr, G_TYPE_NONE);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, k_global, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_cleared), nullptr);
}
