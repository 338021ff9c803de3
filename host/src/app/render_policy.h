#pragma once

#include "platform/render_facts.h"

#include <string>

namespace zorvi {

// How the pages are drawn on this machine. Without a GPU (no render node, or software GL forced)
// the engine's GL is Mesa's software rasteriser, through which a full-screen page trails the
// pointer by several frames: the pages are drawn on the CPU, and GTK loads no GL in the UI
// process either. With a GPU they are composited; the engine's DMA-BUF renderer, which
// applications of this engine report as showing blank or white windows on NVIDIA's proprietary
// driver and on some Mesa stacks, is used only on the drivers it is known to work on, and the
// engine's path without it elsewhere. The user's own engine switches win over each guess.
RenderPolicy choose_render_policy(const RenderFacts& facts);

// The start-up line that says how the pages are drawn and why.
std::string render_policy_line(const RenderPolicy& policy);

} // namespace zorvi
