#include "platform/linux/render_env.h"

#include "platform/linux/own_env.h"

#include <glib.h>

#include <cstring>
#include <string>

namespace zorvi {
namespace {

// An engine switch counts as the user's when present with a value other than "0" (the engine
// reads "0" as off).
bool switch_on(const char* name) {
    const char* value = g_getenv(name);
    return user_set(name) && value != nullptr && std::strcmp(value, "0") != 0;
}

// A switch that forces a part on, and one that turns it off; "0" in the second says "not off".
std::optional<bool> user_switch(const char* on, const char* off) {
    if (switch_on(on)) {
        return true;
    }
    if (user_set(off)) {
        return !switch_on(off);
    }
    return std::nullopt;
}

// The first render node under /dev/dri, or "" when there is none.
std::string render_node_name() {
    std::string found;
    if (GDir* dir = g_dir_open("/dev/dri", 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            if (g_str_has_prefix(name, "renderD") && (found.empty() || name < found)) {
                found = name;
            }
        }
        g_dir_close(dir);
    }
    return found;
}

// The kernel driver behind a render node: the last part of its device's driver link.
std::string driver_of(const std::string& node) {
    const std::string link = "/sys/class/drm/" + node + "/device/driver";
    gchar* target = g_file_read_link(link.c_str(), nullptr);
    if (target == nullptr) {
        return {};
    }
    gchar* name = g_path_get_basename(target);
    std::string driver = name;
    g_free(name);
    g_free(target);
    return driver;
}

} // namespace

RenderFacts gather_render_facts() {
    RenderFacts facts;
    const std::string node = render_node_name();
    // NVIDIA's proprietary driver may offer its own device nodes without a DRM render node.
    const bool nvidia = g_file_test("/dev/nvidia0", G_FILE_TEST_EXISTS) ||
                        g_file_test("/proc/driver/nvidia/version", G_FILE_TEST_EXISTS);
    facts.render_node = !node.empty() || nvidia;
    facts.gpu_driver = !node.empty() ? driver_of(node) : std::string();
    if (nvidia && (facts.gpu_driver.empty() || facts.gpu_driver.starts_with("nvidia"))) {
        facts.gpu_driver = "nvidia";
    }
    facts.software_gl = switch_on("LIBGL_ALWAYS_SOFTWARE");
    facts.compositing =
        user_switch("WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_DISABLE_COMPOSITING_MODE");
    facts.dmabuf_renderer =
        user_switch("WEBKIT_FORCE_DMABUF_RENDERER", "WEBKIT_DISABLE_DMABUF_RENDERER");
    facts.gdk_gl_set = user_set("GDK_GL");
    return facts;
}

void apply_render_policy(const RenderPolicy& policy) {
    if (!policy.compositing) {
        set_own_env("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    } else if (!policy.dmabuf_renderer) {
        set_own_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    }
    if (!policy.ui_gl) {
        set_own_env("GDK_GL", "disable");
    }
}

} // namespace zorvi
