#pragma once

// The engine's set-up: the one web context, the views and their settings, the scripts injected
// at document start, and what the web processes are started with.
#include "platform/linux/shell_window_gtk.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvi {

// The context of every window (memory pressure and cache model set).
WebKitWebContext* new_web_context();

// A view for `desc`, sharing the web process of a live window of its process group.
WebKitWebView* new_view(const std::vector<std::unique_ptr<ShellWindow>>& windows,
                        WebKitWebContext* context, const WindowDesc& desc,
                        WebKitUserContentManager* scripts);

// A script that runs in the top frame before the page's own scripts.
WebKitUserScript* start_script(const std::string& source);

// Keeps `view` on our own origin: no navigation elsewhere, no new windows, no engine menu.
void connect_page_guards(WebKitWebView* view);

// Where the web process extension is loaded from: this program's folder of it
// (base/program_files), the build tree's or the installed one.
std::string web_extensions_dir();

} // namespace zorvi
