#pragma once

#include <optional>
#include <string>

namespace zorvi {

// What decides how the pages are drawn, as the machine and the user's environment say it.
struct RenderFacts {
    // A GPU render node the engine can draw with (/dev/dri/renderD*, NVIDIA's /dev/nvidia0).
    bool render_node = false;
    // The kernel driver of that GPU ("i915", "amdgpu", "nvidia", ...); empty when unknown.
    std::string gpu_driver;
    // Software GL forced for every program (LIBGL_ALWAYS_SOFTWARE).
    bool software_gl = false;
    // The engine's own switches where the user set them: compositing forced on
    // (WEBKIT_FORCE_COMPOSITING_MODE) or off (WEBKIT_DISABLE_COMPOSITING_MODE), and its DMA-BUF
    // renderer forced on (WEBKIT_FORCE_DMABUF_RENDERER) or off (WEBKIT_DISABLE_DMABUF_RENDERER).
    std::optional<bool> compositing;
    std::optional<bool> dmabuf_renderer;
    // GDK's own GL switch (GDK_GL) is the user's.
    bool gdk_gl_set = false;
};

// How the pages are drawn.
struct RenderPolicy {
    // Accelerated compositing with GL; without it the engine draws on the CPU.
    bool compositing = false;
    // With compositing: frames reach the window through the engine's DMA-BUF renderer, or
    // through its path without it (WEBKIT_DISABLE_DMABUF_RENDERER).
    bool dmabuf_renderer = false;
    // GTK may load GL in the UI process; false where nothing draws with GL.
    bool ui_gl = true;
    // Which facts decided, for the log line.
    std::string compositing_reason;
    std::string renderer_reason;
};

} // namespace zorvi
