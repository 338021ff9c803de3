/*
 * Makes xdg-desktop-portal requests and waits for each one's answer. call_portal picks a unique
 * handle token and subscribes to the Response signal on the request path the portal derives from
 * the bus name and token. It then makes the method call and iterates a private main context until
 * on_response fills a Waiting or a timer fires. PortalResponse carries the code and owns the
 * result dictionary, and is handed out only by move.
 */
#include "platform/linux/portal_request.h"

#include "platform/platform_failure.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace zorvi {
namespace {

constexpr const char* k_portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";

std::string take_error(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return text;
}

// The request object's path that the portal derives from our unique name and the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
    // For unique name ":1.42" and token "zorvi100_1" the path ends in "/request/1_42/zorvi100_1":
    // the leading colon is dropped and each dot becomes an underscore.
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender.front() == ':') {
        sender.erase(0, 1);
    }
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(k_portal_path) + "/request/" + sender + "/" + token;
}

// Shared by on_response and wait_response through the private context; answered is what ends the
// wait loop.
struct Waiting {
    bool answered = false;
    PortalResponse response;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    // Only the first well-typed Response counts, so a later or malformed one cannot overwrite
    // results already taken.
    if (waiting->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    waiting->answered = true;
    // The @ form yields a new reference to the a{sv} dictionary, which PortalResponse's destructor
    // releases.
    g_variant_get(parameters, "(u@a{sv})", &waiting->response.code, &waiting->response.results);
}

gboolean on_timeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

PortalResponse::PortalResponse(PortalResponse&& other) noexcept
    : code(other.code), results(other.results) {
    // The moved-from response stops owning the dictionary, so only one destructor unrefs it.
    other.results = nullptr;
}

PortalResponse::~PortalResponse() {
    if (results != nullptr) {
        g_variant_unref(results);
    }
}

std::string PortalResponse::text(const char* key) const {
    if (results == nullptr) {
        return {};
    }
    GVariant* value = g_variant_lookup_value(results, key, nullptr);
    if (value == nullptr) {
        return {};
    }
    std::string out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        out = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    return out;
}

Result<GDBusConnection*> session_bus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        return Error(take_error(error));
    }
    return bus;
}

bool portal_has(GDBusConnection* bus, const char* interface) {
    // Any failed reply within five seconds answers false, a missing portal or interface included.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, k_portal_name, k_portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

namespace {

// Waits on `context` for the response, or until `timeout` has passed.
Result<PortalResponse> wait_response(GMainContext* context, Waiting& waiting,
                                     std::chrono::milliseconds timeout, const std::string& what) {
    bool timed_out = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, on_timeout, &timed_out, nullptr);
    g_source_attach(timer, context);
    while (!waiting.answered && !timed_out) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!waiting.answered) {
        return platform_error(PlatformFailure::NoAnswerInTime, {what});
    }
    return std::move(waiting.response);
}

} // namespace

Result<PortalResponse> call_portal(GDBusConnection* bus, const char* interface, const char* method,
                                   const std::function<GVariant*(const char* token)>& arguments,
                                   std::chrono::milliseconds timeout) {
    static std::atomic<unsigned> counter{0};
    // For process 1234 the second call's token is "zorvi1234_2": the atomic counter keeps tokens
    // apart within the process, and the pid keeps them apart across processes.
    const std::string token = "zorvi" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    GMainContext* context = g_main_context_new();
    // Made thread default before subscribing, so the subscription's callbacks belong to this
    // context rather than to the program's main loop.
    g_main_context_push_thread_default(context);
    Waiting waiting;
    // Subscribed on our context: the signal is delivered there, and only there. The match rule
    // goes to the bus before the call does, so the bus applies it before the portal can answer.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, k_portal_name, "org.freedesktop.portal.Request", "Response",
        request_path(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting,
        nullptr);
    GError* error = nullptr;
    // The call's own D-Bus timeout is capped at 60000 ms, while the wait for Response afterwards
    // uses the full timeout.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, k_portal_name, k_portal_path, interface, method, arguments(token.c_str()),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(std::min<long long>(timeout.count(), 60000)), nullptr, &error);
    auto result = [&]() -> Result<PortalResponse> {
        if (reply == nullptr) {
            return Error(take_error(error));
        }
        g_variant_unref(reply);
        return wait_response(context, waiting, timeout, std::string(interface) + "." + method);
    }();
    // Unsubscribed before the context is drained and freed, because on_response holds a pointer to
    // the stack-local Waiting.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    // Whatever is still queued on our context goes with it.
    while (g_main_context_pending(context)) {
        g_main_context_iteration(context, FALSE);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

} // namespace zorvi
