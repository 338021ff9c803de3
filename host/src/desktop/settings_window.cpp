/*
 * Opens or raises the single settings window known by k_settings_label and reports on it.
 * show_settings_window brings an existing window forward, or builds a fixed 680×500 window titled
 * in the configured language and centred on the capture's main display. open_settings_at_startup
 * calls it, then logs the window's outer size and visibility, each shown as unknown when the shell
 * cannot tell.
 */
#include "desktop/settings_window.h"

#include "base/log.h"

#include <cmath>

namespace zorvi {

std::optional<PointD> settings_position(Screen& screen, SizeD size) {
    const uint32_t main = screen.main_display();
    // A main display of 0 means none is known; returning nullopt leaves the placement to the
    // shell.
    if (main == 0) {
        return std::nullopt;
    }
    const ScreenBounds b = screen.display_bounds(main);
    if (!(b.width > 0 && b.height > 0)) {
        return std::nullopt;
    }
    // Centred and truncated toward zero: on a display at x 0 with width 1365, a 680-wide window
    // goes to trunc(342.5) = 342; a window wider than the display gets a negative offset, e.g.
    // (600 - 680) / 2 = -40.
    return PointD{b.x + std::trunc((b.width - size.width) / 2),
                  b.y + std::trunc((b.height - size.height) / 2)};
}

std::string settings_title(const Config& config) {
    return is_chinese(config) ? "Zorvi 设置" : "Zorvi Settings";
}

void show_settings_window(App& app) {
    Shell& shell = *app.platform.shell;
    if (shell.has_window(k_settings_label)) {
        // The shell focuses only a window that is visible and not minimised, hence this order.
        shell.activate_app();
        shell.show(k_settings_label);
        shell.unminimize(k_settings_label);
        shell.focus(k_settings_label);
        return;
    }
    // The title is read under the config mutex, which is released again before any window call.
    std::string title = app.state.config.with([](const Config& c) { return settings_title(c); });
    WindowDesc desc;
    desc.label = k_settings_label;
    desc.page = "settings.html";
    desc.title = std::move(title);
    desc.inner_size = {680, 500};
    desc.resizable = false;
    // The main display is the capture's (XRandR's primary), which GTK's own primary monitor need
    // not be; without one the shell centres the window itself.
    desc.position = settings_position(*app.platform.screen, desc.inner_size);
    // A failed build is only logged; no window exists afterwards, and settings_window then reports
    // none.
    if (auto r = shell.build_window(desc); !r) {
        log_line("打开设置失败：" + r.error().long_text());
        return;
    }
    // Built visible, so it is not shown again.
    shell.activate_app();
    shell.focus(k_settings_label);
}

std::optional<std::string> settings_window(App& app) {
    if (app.platform.shell->has_window(k_settings_label)) {
        return std::string(k_settings_label);
    }
    return std::nullopt;
}

SettingsProbe probe_settings_window(App& app, const std::string& label) {
    SettingsProbe probe;
    // Each part stays empty when the shell cannot report it, which probe_text prints as "unknown".
    if (auto size = app.platform.shell->outer_size(label)) {
        probe.outer_size = *size;
    }
    if (auto visible = app.platform.shell->is_visible(label)) {
        probe.visible = *visible;
    }
    return probe;
}

std::string probe_text(const std::optional<SettingsProbe>& probe) {
    if (!probe) {
        return "no window";
    }
    std::string size = probe->outer_size ? std::to_string(probe->outer_size->width) + "x" +
                                               std::to_string(probe->outer_size->height)
                                         : "unknown";
    std::string visible = probe->visible ? (*probe->visible ? "true" : "false") : "unknown";
    return "outer_size=" + size + " visible=" + visible;
}

void open_settings_at_startup(App& app) {
    show_settings_window(app);
    std::optional<SettingsProbe> probe;
    // The probe is taken only if a window exists after the show attempt, so a failed build logs
    // "no window".
    if (auto label = settings_window(app)) {
        probe = probe_settings_window(app, *label);
    }
    log_line("设置窗口：" + probe_text(probe));
}

} // namespace zorvi
