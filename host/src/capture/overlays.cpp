/*
 * Manages the per-display overlay windows that show a capture. Each window is labelled
 * overlay_label(id), built hidden from overlay_window, and found again by its label prefix.
 * prepare_overlays builds or reuses the windows against the layout stored in
 * app.state.overlay_layout, and show_overlay reveals one when its page is ready.
 * hide_overlay_windows and reset_overlay_pages end a capture on screen. The self-test geometry log
 * reads the same stored layout.
 */
#include "capture/overlays.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/stage_trace.h"
#include "capture/displays.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace zorvi {
namespace {

constexpr std::string_view k_overlay_prefix = "overlay-";

// Any window whose label starts with the prefix counts, so the loops below also reach the overlays
// of displays that are no longer listed.
bool is_overlay_label(std::string_view label) {
    return label.starts_with(k_overlay_prefix);
}

// The geometry line's forms: "(x, y)", "(width, height)", the scale in shortest form, and
// "none" for a value that could not be read.
template <typename T, typename F> std::string form_or_none(const Result<T>& r, F form) {
    return r ? form(*r) : std::string("none");
}

std::string scale_text(double scale) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", scale);
    return buf;
}

// Looks the display up in the stored layout under its lock, then asks the shell for the window's
// outer position, outer size and scale. Each of these can fail on its own and is then logged as
// none.
void log_geometry(App& app, uint32_t monitor, const std::string& label) {
    Shell& shell = *app.platform.shell;
    const std::optional<Display> display =
        app.state.overlay_layout.with([&](std::vector<Display>& layout) -> std::optional<Display> {
            for (const auto& d : layout) {
                if (d.id == monitor) {
                    return d;
                }
            }
            return std::nullopt;
        });
    const auto position = shell.outer_position(label);
    const auto size = shell.outer_size(label);
    const auto scale = shell.scale_factor(label);
    const std::string position_text = form_or_none(position, [](const PointI& p) {
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    });
    const std::string size_text = form_or_none(size, [](const SizeU& s) {
        return "(" + std::to_string(s.width) + ", " + std::to_string(s.height) + ")";
    });
    const std::string scale_form = form_or_none(scale, scale_text);
    log_line("叠层窗口 位置 " + position_text + " 大小 " + size_text + " 缩放 " + scale_form +
             "；显示器 " + (display ? debug_form(*display) : std::string("none")));
}

} // namespace

std::string overlay_label(uint32_t display_id) {
    return std::string(k_overlay_prefix) + std::to_string(display_id);
}

WindowDesc overlay_window(const Display& d) {
    WindowDesc w;
    w.label = overlay_label(d.id);
    w.page = "overlay.html";
    w.title = "Zorvi";
    w.inner_size = {static_cast<double>(d.width), static_cast<double>(d.height)};
    w.position = PointD{static_cast<double>(d.x), static_cast<double>(d.y)};
    w.kind = WindowKind::Overlay;
    w.resizable = false;
    // Built hidden, so pre-building at start-up or before a capture shows nothing until
    // show_overlay runs.
    w.visible = false;
    w.decorations = false;
    w.transparent = true;
    w.always_on_top = true;
    w.all_workspaces = true;
    w.skip_taskbar = true;
    w.shadow = false;
    w.init_script = "window.__ZORVI_MONITOR__ = " + std::to_string(d.id) + ";";
    return w;
}

Result<size_t> prepare_overlays(App& app, const std::vector<Display>& displays) {
    Shell& shell = *app.platform.shell;
    // Reuse needs both conditions. Every listed display must still have a window, and the stored
    // layout must equal the new list field by field and in order, so a moved or resized display
    // forces a rebuild.
    const bool reuse = app.state.overlay_layout.with([&](std::vector<Display>& layout) {
        for (const auto& d : displays) {
            if (!shell.has_window(overlay_label(d.id))) {
                return false;
            }
        }
        return layout == displays;
    });
    if (reuse) {
        return displays.size();
    }
    const MonoTime started = mono_now();
    for (const auto& label : shell.window_labels()) {
        if (is_overlay_label(label)) {
            shell.close(label);
        }
    }
    // A successor is refused while its predecessor still holds the label, so the closes are
    // carried out before the first build.
    shell.flush_closes();
    for (const auto& d : displays) {
        // A failed build returns at once and leaves the stored layout as it was. Windows built so
        // far stay, and the next call with the same list rebuilds because one of its windows is
        // missing.
        if (auto built = shell.build_window(overlay_window(d)); !built) {
            return built.error();
        }
    }
    // Stored only after every build succeeded, so the layout names only displays that have
    // windows.
    app.state.overlay_layout.set(displays);
    log_line("预建叠层窗口 " + std::to_string(displays.size()) + " 个，用时 " +
             std::to_string(elapsed_ms(started)) + "ms");
    return displays.size();
}

void show_overlay(App& app, uint32_t monitor, uint32_t fetch_ms, uint32_t draw_ms) {
    Shell& shell = *app.platform.shell;
    const std::string label = overlay_label(monitor);
    trace_stage("ready", label);
    // A display whose window is gone is not shown, but the timing log and the hooks below still
    // run.
    if (shell.has_window(label)) {
        shell.show(label);
        shell.activate_app();
        shell.focus(label);
        if (selftest_enabled()) {
            log_geometry(app, monitor, label);
        }
    }
    // The time since the capture started is read under the session lock; when there is no session,
    // as after a cancel, nothing is logged.
    app.state.session.with([&](std::optional<CaptureSession>& session) {
        if (session) {
            log_line("叠层可见 (display " + std::to_string(monitor) + ")：热键后 " +
                     std::to_string(elapsed_ms(session->started)) + "ms（IPC 取帧 " +
                     std::to_string(fetch_ms) + "ms，解码绘制 " + std::to_string(draw_ms) + "ms）");
        }
    });
    // Both hooks are optional and are called only when they are set.
    if (app.overlay_shown) {
        app.overlay_shown(app);
    }
    if (selftest_enabled() && app.selftest_loop) {
        app.selftest_loop(app, monitor);
    }
}

void hide_overlay_windows(App& app) {
    Shell& shell = *app.platform.shell;
    for (const auto& label : shell.window_labels()) {
        if (is_overlay_label(label)) {
            shell.hide(label);
        }
    }
}

void reset_overlay_pages(App& app) {
    Shell& shell = *app.platform.shell;
    for (const auto& label : shell.window_labels()) {
        if (is_overlay_label(label)) {
            shell.emit_to(label, "zorvi://reset", "null");
        }
    }
}

// The windows are hidden before the pages are reset, the same order cancel_capture follows with
// its own step in between.
void hide_overlays(App& app) {
    hide_overlay_windows(app);
    reset_overlay_pages(app);
}

void prebuild_overlays_at_startup(App& app) {
    auto displays = list_displays(*app.platform.screen);
    // A listing failure is carried into n as its error, so a single log line reports a failure of
    // either step.
    auto n = displays ? prepare_overlays(app, *displays) : Result<size_t>(displays.error());
    if (n) {
        log_line("已预建 " + std::to_string(*n) + " 个叠层窗口");
    } else {
        log_line("预建叠层失败：" + n.error().short_text());
    }
}

} // namespace zorvi
