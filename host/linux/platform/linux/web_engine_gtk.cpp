#include "platform/linux/web_engine_gtk.h"

#include "base/program_files.h"
#include "bridge/bridge_protocol.h"
#include "platform/linux/own_env.h"

#include <cstring>

namespace zorvi {
namespace {

bool is_own_origin(const char* uri) {
    return uri != nullptr && g_str_has_prefix(uri, k_origin);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (is_own_origin(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// The engine's own menu offers Reload and navigation, which would throw away what the user
// made on a page; the pages build the menus they need themselves.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

// Memory a web process may hold of its own before it starts giving back its caches (at a third
// of it) and what it can spare (at half of it); it is never killed for it. Every reload of an
// overlay page leaves about 0.2 MB of the engine's memory behind that only such a release hands
// back, so the limit sits just above what an idle overlay holds: the check after a capture
// returns what the capture left, where a higher limit let it pile up capture after capture.
constexpr unsigned k_memory_limit_mb = 64;
constexpr double k_memory_poll_s = 5.0;

bool env_set(const char* name) {
    const char* value = g_getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The engine's own switches, as the render policy chosen at start-up (app/render_policy) set
// them or the user did: a page is composited unless compositing is off.
WebKitHardwareAccelerationPolicy compositing_policy() {
    if (env_set("WEBKIT_FORCE_COMPOSITING_MODE")) {
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    }
    if (env_set("WEBKIT_DISABLE_COMPOSITING_MODE")) {
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    }
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

} // namespace

WebKitUserScript* start_script(const std::string& source) {
    return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// The context of every window: they only show our own pages, which need no cache of earlier
// documents, and a web process that holds more than it needs gives its caches back early.
WebKitWebContext* new_web_context() {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, k_memory_limit_mb);
    webkit_memory_pressure_settings_set_poll_interval(pressure, k_memory_poll_s);
    // Only network processes started after this take it.
    webkit_website_data_manager_set_memory_pressure_settings(pressure);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

// A view for `desc`. A window of a process group shares the web process of a live window of its
// group: a pin then costs its page and image, not a process of its own.
WebKitWebView* new_view(const std::vector<std::unique_ptr<ShellWindow>>& windows,
                        WebKitWebContext* context, const WindowDesc& desc,
                        WebKitUserContentManager* scripts) {
    WebKitWebView* related = nullptr;
    if (!desc.process_group.empty()) {
        for (const auto& other : windows) {
            if (other->view != nullptr && !other->close_pending &&
                other->desc.process_group == desc.process_group) {
                related = other->view;
                break;
            }
        }
    }
    auto* view = WEBKIT_WEB_VIEW(
        related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                          webkit_web_view_get_settings(related),
                                          "user-content-manager", scripts, nullptr)
                           : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", scripts, nullptr));
    // A related view takes its group's settings, which carry the policy already: set on a
    // related view's own settings after it was made, the policy left its page unpainted.
    if (related == nullptr) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         compositing_policy());
    }
    return view;
}

void connect_page_guards(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

void allow_mapped_replies() {
    set_own_env("GIGACAGE_ENABLED", "0");
}

std::string web_extensions_dir() {
    return this_program_files().web_extensions.string();
}

} // namespace zorvi
