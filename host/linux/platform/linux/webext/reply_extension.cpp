// Runs inside each web process. It gives our pages a way to send a command to the host as a
// user message and to receive a raw-byte reply from the host's sealed memfd as an ArrayBuffer,
// so that a frame reaches the page without passing through the URI scheme's stream, and where
// the process allows it without being copied at all.
#include "base/stage_trace.h"
#include "bridge/bridge_protocol.h"

#include <JavaScriptCore/JSBase.h>
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <dlfcn.h>
#include <malloc.h>

#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace {

using zorvi::k_ipc_path;
using zorvi::k_origin;
using zorvi::k_request_message;

constexpr const char* k_global = "__zorviReplyChannel";
// Only while the stage trace is on (base/stage_trace.h): the pages' own stages, written by this
// process with the clock every process reads alike.
constexpr const char* k_trace_global = "__zorviTrace";
// The bridge's own requests to the IPC path end in "?ticket=" and a ticket for that one request,
// from a function that only the shell's page script holds (it takes it off the window before
// any page script runs). Every other request to that path is cancelled here, in the web process:
// the host reads each body it receives, and WebKitGTK's UI process crashes reading one that
// holds a Blob (webkit_uri_scheme_request_get_http_body resolves Blob references through a
// registry only the web and network processes have). The bridge itself sends bytes and text.
// Headers cannot carry the ticket: the engine gives none for a request of a custom scheme.
constexpr const char* k_ticket_global = "__zorviBridgeTicket";
constexpr const char* k_ticket_query = "?ticket=";
constexpr const char* k_tickets_key = "zorvi-tickets";
// Tickets handed out and not yet used; a bridge uses each at once, so few are ever pending.
constexpr size_t k_max_pending_tickets = 4096;

// The engine neither counts a buffer over outside memory towards its collections nor offers a
// public way to collect, so a dropped frame could stay mapped for many captures. Its synchronous
// collection is exported under this name; without it no buffer is laid over a mapping.
using CollectNow = void (*)(JSContextRef);

CollectNow collector() {
    static const auto found = reinterpret_cast<CollectNow>(
        dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
    return found;
}

// Whether a buffer may be laid over the memfd in this web process. The engine's primitive
// gigacage must be off: with it on, the engine ends the process instead ("Disabling Primitive
// gigacage is forbidden"). The host turns it off for its web processes, which only ever load
// our own pages.
bool outside_memory_allowed() {
    const char* enabled = g_getenv("GIGACAGE_ENABLED");
    return enabled != nullptr && std::strcmp(enabled, "0") == 0 && collector() != nullptr;
}

struct Mapping {
    void* data;
    size_t size;
};

// Mappings whose buffers the engine has not collected yet. Atomic, because the engine decides on
// which of its threads a collected buffer's destroy notify runs.
std::atomic<int> g_live_mappings{0};

// An ArrayBuffer over a private mapping of the memfd: the pages are the host's own, nothing is
// copied, and a page that writes into its buffer gets a copy of that page while the sealed memfd
// stays as it was. The engine unmaps it when it collects the buffer.
JSCValue* mapped_buffer(JSCContext* context, int fd, size_t size) {
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    // One call maps every page, where the page's first pass over the pixels would fault each.
    madvise(data, size, MADV_POPULATE_READ);
    auto* mapping = new Mapping{data, size};
    ++g_live_mappings;
    return jsc_value_new_array_buffer(
        context, data, size,
        [](gpointer p) {
            auto* m = static_cast<Mapping*>(p);
            munmap(m->data, m->size);
            delete m;
            --g_live_mappings;
        },
        mapping);
}

// The bytes read once into a buffer the engine allocated, for a process with the cage on.
JSCValue* copied_buffer(JSCContext* context, int fd, size_t size) {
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

// The bytes of a reply's memfd as an ArrayBuffer of the page, or null.
JSCValue* buffer_from(JSCContext* context, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        return nullptr;
    }
    const auto size = static_cast<size_t>(st.st_size);
    if (size > 0 && outside_memory_allowed()) {
        if (JSCValue* mapped = mapped_buffer(context, fd, size)) {
            return mapped;
        }
    }
    return copied_buffer(context, fd, size);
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
    zorvi::trace_stage("reply_in");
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
        zorvi::trace_stage("reply_ready", kind);
        call_back(p, kind, value);
        g_object_unref(value);
        g_object_unref(reply);
    }
    g_object_unref(p->callback);
    g_object_unref(p->context);
    delete p;
}

// The page that a bridge function of its script works for. A script can run on while its page
// goes (a timer of a pin that the window manager closed), so the functions hold it weakly.
GWeakRef* weak_page(WebKitWebPage* page) {
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, page);
    return ref;
}

void free_weak_page(gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    g_free(ref);
}

// The page of `data` (a weak_page) with a reference, or null once it has gone.
WebKitWebPage* page_of(gpointer data) {
    return static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
}

// send(command, jsonArguments, callback(kind, value)): kind is "null", "json" (value is the
// JSON text), "bytes" (value is an ArrayBuffer) or "error" (value is the error text). Once its
// page has gone nothing is sent, and nothing answers.
void send(GPtrArray* args, gpointer data) {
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
    WebKitWebPage* page = page_of(data);
    if (page == nullptr) {
        return;
    }
    char* name_text = jsc_value_to_string(name);
    char* json_text = jsc_value_to_string(json);
    WebKitUserMessage* message =
        webkit_user_message_new(k_request_message, g_variant_new("(ss)", name_text, json_text));
    g_free(name_text);
    g_free(json_text);
    auto* p = new Pending{JSC_CONTEXT(g_object_ref(jsc_value_get_context(callback))),
                          JSC_VALUE(g_object_ref(callback))};
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, p);
    g_object_unref(page);
}

// trace(stage[, detail]): one line of the stage trace.
void trace(GPtrArray* args, gpointer) {
    if (args->len < 1 || !jsc_value_is_string(static_cast<JSCValue*>(args->pdata[0]))) {
        return;
    }
    char* stage = jsc_value_to_string(static_cast<JSCValue*>(args->pdata[0]));
    char* detail =
        args->len > 1 ? jsc_value_to_string(static_cast<JSCValue*>(args->pdata[1])) : g_strdup("");
    zorvi::trace_stage(stage, detail);
    g_free(detail);
    g_free(stage);
}

// 128 random bits as hex, from the kernel.
std::string new_ticket() {
    unsigned char bytes[16] = {};
    size_t have = 0;
    while (have < sizeof bytes) {
        const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // No randomness is no ticket: the bridge's request is refused like any other,
            // rather than let through on a guessable one.
            return {};
        }
        have += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

using Tickets = std::set<std::string>;

Tickets* tickets_of(WebKitWebPage* page) {
    return static_cast<Tickets*>(g_object_get_data(G_OBJECT(page), k_tickets_key));
}

// The bridge's function: a new ticket for its next request, "" when none can be made.
gchar* hand_out_ticket(gpointer data) {
    WebKitWebPage* page = page_of(data);
    if (page == nullptr) {
        return g_strdup("");
    }
    Tickets* tickets = tickets_of(page);
    std::string ticket = new_ticket();
    if (tickets != nullptr && !ticket.empty()) {
        if (tickets->size() >= k_max_pending_tickets) {
            tickets->erase(tickets->begin());
        }
        tickets->insert(ticket);
    } else {
        ticket.clear();
    }
    g_object_unref(page);
    return g_strdup(ticket.c_str());
}

bool is_local_address(const char* uri) {
    // Addresses that name data the page already holds; nothing leaves the process for them.
    return g_str_has_prefix(uri, "data:") || g_str_has_prefix(uri, "blob:") ||
           g_str_has_prefix(uri, "about:");
}

// Every load of a page passes here before it leaves the web process. Our pages reach nothing
// but their own origin, and the IPC path only through the bridge. TRUE cancels the load.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr) {
        return TRUE;
    }
    if (!g_str_has_prefix(uri, k_origin)) {
        return is_local_address(uri) ? FALSE : TRUE;
    }
    // The path as the address writes it: the origin ends with its first slash.
    if (!g_str_has_prefix(uri + std::strlen(k_origin) - 1, k_ipc_path)) {
        return FALSE;
    }
    const std::string address = uri;
    const size_t query = address.rfind(k_ticket_query);
    Tickets* tickets = tickets_of(page);
    if (query == std::string::npos || tickets == nullptr) {
        return TRUE;
    }
    auto used = tickets->find(address.substr(query + std::strlen(k_ticket_query)));
    if (used == tickets->end()) {
        return TRUE;
    }
    tickets->erase(used);
    // The host has no use for it.
    webkit_uri_request_set_uri(request, address.substr(0, query).c_str());
    return FALSE;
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
    JSCValue* function = jsc_value_new_function_variadic(
        context, k_global, G_CALLBACK(send), weak_page(page), free_weak_page, G_TYPE_NONE);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, k_global, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          function);
    JSCValue* tickets =
        jsc_value_new_function(context, k_ticket_global, G_CALLBACK(hand_out_ticket),
                               weak_page(page), free_weak_page, G_TYPE_STRING, 0);
    jsc_value_object_define_property_data(global, k_ticket_global, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          tickets);
    g_object_unref(tickets);
    if (zorvi::trace_enabled()) {
        JSCValue* tracer = jsc_value_new_function_variadic(
            context, k_trace_global, G_CALLBACK(trace), nullptr, nullptr, G_TYPE_NONE);
        jsc_value_object_define_property_data(global, k_trace_global,
                                              JSC_VALUE_PROPERTY_CONFIGURABLE, tracer);
        g_object_unref(tracer);
    }
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

} // namespace

// A page that reloads (an overlay does when its capture ends) drops the buffers of the page
// before it. A collection right at the load can still find them reachable, so it is retried a
// few times, a moment apart, until nothing is mapped.
constexpr int k_collect_tries = 5;
constexpr unsigned k_collect_gap_ms = 20;

struct Collecting {
    WebKitWebPage* page;
    int tries_left;
};

gboolean collect_dropped(gpointer data) {
    auto* c = static_cast<Collecting*>(data);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The only way from a page to a context that the collector takes.
    WebKitFrame* frame = webkit_web_page_get_main_frame(c->page);
    collector()(webkit_frame_get_javascript_global_context(frame));
#pragma GCC diagnostic pop
    return g_live_mappings > 0 && --c->tries_left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void on_document_loaded(WebKitWebPage* page, gpointer) {
    if (g_live_mappings == 0) {
        return;
    }
    auto* c = new Collecting{WEBKIT_WEB_PAGE(g_object_ref(page)), k_collect_tries};
    g_timeout_add_full(G_PRIORITY_DEFAULT, k_collect_gap_ms, collect_dropped, c, [](gpointer p) {
        auto* done = static_cast<Collecting*>(p);
        g_object_unref(done->page);
        delete done;
    });
}

// The pages alive in this process. When one goes (a pin closed), what it held stays in the
// process: its script heap until the next collection, and the allocator's free memory, which
// neither the engine's memory pressure check nor time hands back in full (50 pins of 300 x 200
// opened and closed left 22-34 MB behind in the pins' process). Once pages have gone and the
// process is quiet, a collection on a page left and a trim of the C heap give it back.
std::set<WebKitWebPage*> g_pages;
guint g_give_back_source = 0;
constexpr unsigned k_give_back_delay_ms = 300;

// The engine's allocator hands its free memory back to the system with this, also exported.
using ReleaseFreeMemory = void (*)();

ReleaseFreeMemory free_memory_releaser() {
    static const auto found = reinterpret_cast<ReleaseFreeMemory>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));
    return found;
}

gboolean give_back(gpointer) {
    g_give_back_source = 0;
    if (collector() != nullptr && !g_pages.empty()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        WebKitFrame* frame = webkit_web_page_get_main_frame(*g_pages.begin());
        collector()(webkit_frame_get_javascript_global_context(frame));
#pragma GCC diagnostic pop
    }
    if (free_memory_releaser() != nullptr) {
        free_memory_releaser()();
    }
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void on_page_gone(gpointer, GObject* page) {
    g_pages.erase(reinterpret_cast<WebKitWebPage*>(page));
    if (g_give_back_source != 0) {
        g_source_remove(g_give_back_source);
    }
    g_give_back_source = g_timeout_add(k_give_back_delay_ms, give_back, nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_pages.insert(page);
    g_object_weak_ref(G_OBJECT(page), on_page_gone, nullptr);
    g_object_set_data_full(G_OBJECT(page), k_tickets_key, new Tickets(),
                           [](gpointer p) { delete static_cast<Tickets*>(p); });
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    zorvi::set_trace_process("web");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
