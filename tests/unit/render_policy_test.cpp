/*
 * Checks choose_render_policy and render_policy_line against a table of machines and user
 * settings. RenderFacts describes the machine, meaning its render node, GPU driver and software
 * GL, along with the user's own switches. The policy holds three choices: compositing, the DMA-BUF
 * renderer and GL in the UI process. The line states each choice with the driver or setting that
 * caused it.
 */
#include "app/render_policy.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

// A machine with a GPU render node and the given driver name, everything else left at its
// defaults.
RenderFacts gpu(const char* driver) {
    RenderFacts f;
    f.render_node = true;
    f.gpu_driver = driver;
    return f;
}

TEST(RenderPolicy, EachMachineAndEachUserSwitchGivesItsPolicyAndLine) {
    struct Row {
        const char* name;
        RenderFacts facts;
        bool compositing;
        bool dmabuf;
        bool ui_gl;
        const char* line;
    };
    // A default RenderFacts stands for a machine without a render node and with no user switch
    // set.
    RenderFacts no_gpu;
    RenderFacts software = gpu("i915");
    software.software_gl = true;
    RenderFacts forced_on = no_gpu;
    forced_on.compositing = true;
    RenderFacts forced_off = gpu("amdgpu");
    forced_off.compositing = false;
    RenderFacts nvidia_forced_dmabuf = gpu("nvidia");
    nvidia_forced_dmabuf.dmabuf_renderer = true;
    RenderFacts intel_no_dmabuf = gpu("i915");
    intel_no_dmabuf.dmabuf_renderer = false;
    RenderFacts no_gpu_own_gdk_gl = no_gpu;
    no_gpu_own_gdk_gl.gdk_gl_set = true;
    // Without a render node, or with software GL, there is neither compositing nor the DMA-BUF
    // renderer nor UI GL. With a node, compositing is on, and the DMA-BUF renderer only for i915
    // and amdgpu. A user switch for compositing or for the renderer overrides the machine and is
    // named as the cause. ui_gl follows compositing unless the user has set GDK_GL.
    const Row rows[] = {
        {"no render node: the CPU, and no GL in the UI process", no_gpu, false, false, false,
         "页面绘制：CPU，不合成（没有 GPU 渲染节点）"},
        {"software GL forced", software, false, false, false,
         "页面绘制：CPU，不合成（LIBGL_ALWAYS_SOFTWARE）"},
        {"Intel: composited with the DMA-BUF renderer", gpu("i915"), true, true, true,
         "页面绘制：GPU 合成（驱动 i915），DMA-BUF 渲染器（驱动 i915）"},
        {"AMD", gpu("amdgpu"), true, true, true,
         "页面绘制：GPU 合成（驱动 amdgpu），DMA-BUF 渲染器（驱动 amdgpu）"},
        {"NVIDIA's driver: composited without the DMA-BUF renderer", gpu("nvidia"), true, false,
         true, "页面绘制：GPU 合成（驱动 nvidia），不用 DMA-BUF 渲染器（驱动 nvidia）"},
        {"a driver not known to show its buffers", gpu("virtio_gpu"), true, false, true,
         "页面绘制：GPU 合成（驱动 virtio_gpu），不用 DMA-BUF 渲染器（驱动 virtio_gpu）"},
        {"an unknown driver", gpu(""), true, false, true,
         "页面绘制：GPU 合成（驱动未知），不用 DMA-BUF 渲染器（驱动未知）"},
        {"the user's compositing wins without a GPU", forced_on, true, false, true,
         "页面绘制：GPU 合成（WEBKIT_FORCE_COMPOSITING_MODE），不用 DMA-BUF 渲染器（驱动未知）"},
        {"the user's compositing off wins with a GPU", forced_off, false, false, false,
         "页面绘制：CPU，不合成（WEBKIT_DISABLE_COMPOSITING_MODE）"},
        {"the user's DMA-BUF renderer wins on NVIDIA", nvidia_forced_dmabuf, true, true, true,
         "页面绘制：GPU 合成（驱动 nvidia），DMA-BUF 渲染器（WEBKIT_FORCE_DMABUF_RENDERER）"},
        {"the user's renderer off wins on Intel", intel_no_dmabuf, true, false, true,
         "页面绘制：GPU 合成（驱动 i915），不用 DMA-BUF 渲染器（WEBKIT_DISABLE_DMABUF_RENDERER）"},
        {"the user's own GDK_GL stays", no_gpu_own_gdk_gl, false, false, true,
         "页面绘制：CPU，不合成（没有 GPU 渲染节点）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderPolicy policy = choose_render_policy(row.facts);
        EXPECT_EQ(policy.compositing, row.compositing);
        EXPECT_EQ(policy.dmabuf_renderer, row.dmabuf);
        EXPECT_EQ(policy.ui_gl, row.ui_gl);
        EXPECT_EQ(render_policy_line(policy), row.line);
    }
}

} // namespace
} // namespace zorvi
