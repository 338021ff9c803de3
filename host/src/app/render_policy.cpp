/*
 * Decides how pages are drawn from the gathered render facts: whether they are composited on the
 * GPU, whether the DMA-BUF renderer is used, and whether GTK loads GL. Each choice is put with its
 * reason into one start-up line. An engine variable the user set decides first. Otherwise forced
 * software GL or a missing render node turns compositing off, and the GPU driver's name picks the
 * renderer.
 */
#include "app/render_policy.h"

#include <array>
#include <string_view>

namespace zorvi {
namespace {

// The kernel drivers whose DMA-BUF buffers the engine's renderer shows: Intel's and AMD's.
constexpr std::array<std::string_view, 4> k_dmabuf_drivers = {"i915", "xe", "amdgpu", "radeon"};

bool is_dmabuf_driver(const std::string& driver) {
    for (auto known : k_dmabuf_drivers) {
        if (driver == known) {
            return true;
        }
    }
    return false;
}

std::string driver_text(const std::string& driver) {
    // An empty driver name reads as unknown rather than as a blank label.
    return driver.empty() ? std::string("驱动未知") : "驱动 " + driver;
}

} // namespace

RenderPolicy choose_render_policy(const RenderFacts& facts) {
    RenderPolicy policy;
    if (facts.compositing) {
        policy.compositing = *facts.compositing;
        policy.compositing_reason = *facts.compositing ? "WEBKIT_FORCE_COMPOSITING_MODE"
                                                       : "WEBKIT_DISABLE_COMPOSITING_MODE";
    } else if (facts.software_gl) {
        policy.compositing = false;
        policy.compositing_reason = "LIBGL_ALWAYS_SOFTWARE";
    } else if (!facts.render_node) {
        policy.compositing = false;
        policy.compositing_reason = "没有 GPU 渲染节点";
    } else {
        policy.compositing = true;
        policy.compositing_reason = driver_text(facts.gpu_driver);
    }
    // Without compositing and without a user switch, dmabuf_renderer and renderer_reason keep
    // RenderPolicy's defaults, which render_policy_line never shows.
    if (facts.dmabuf_renderer) {
        policy.dmabuf_renderer = *facts.dmabuf_renderer;
        policy.renderer_reason = *facts.dmabuf_renderer ? "WEBKIT_FORCE_DMABUF_RENDERER"
                                                        : "WEBKIT_DISABLE_DMABUF_RENDERER";
    } else if (policy.compositing) {
        // "amdgpu" gives the DMA-BUF renderer; "nvidia" or an empty name does not.
        policy.dmabuf_renderer = is_dmabuf_driver(facts.gpu_driver);
        policy.renderer_reason = driver_text(facts.gpu_driver);
    }
    // Where nothing draws with GL, GTK need not load it either; its own switch stays the user's.
    policy.ui_gl = policy.compositing || facts.gdk_gl_set;
    return policy;
}

std::string render_policy_line(const RenderPolicy& policy) {
    if (!policy.compositing) {
        return "页面绘制：CPU，不合成（" + policy.compositing_reason + "）";
    }
    return "页面绘制：GPU 合成（" + policy.compositing_reason + "），" +
           (policy.dmabuf_renderer ? std::string("DMA-BUF 渲染器")
                                   : std::string("不用 DMA-BUF 渲染器")) +
           "（" + policy.renderer_reason + "）";
}

} // namespace zorvi
