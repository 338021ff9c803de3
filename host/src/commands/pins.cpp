#include "commands/pins.h"

#include "commands/args.h"
#include "commands/error_text.h"
#include "output/clipboard_copy.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorvi {
namespace {

constexpr const char* kNoPin = "贴图不存在";
constexpr double kMinWidth = 40.0;
constexpr double kMaxWidth = 8000.0;

Reply shell_error(const Error& error) {
    return Reply::error(error_text(error));
}

} // namespace

std::string pin_label(uint32_t number) {
    return "pin-" + std::to_string(number);
}

WindowDesc pin_window(const std::string& label, double x, double y, double width, double height) {
    WindowDesc desc;
    desc.label = label;
    desc.page = "pin.html";
    desc.title = "Zorvi 贴图";
    desc.inner_size = {std::isfinite(width) ? width : 1.0, std::isfinite(height) ? height : 1.0};
    if (std::isfinite(x) && std::isfinite(y)) {
        desc.position = PointD{x, y};
    }
    desc.kind = WindowKind::Toplevel;
    desc.resizable = false;
    desc.visible = true;
    desc.decorations = false;
    desc.transparent = true;
    desc.always_on_top = true;
    desc.all_workspaces = true;
    desc.skip_taskbar = true;
    desc.shadow = true;
    return desc;
}

Result<void> open_pin_window(App& app, std::vector<uint8_t> png, double x, double y, double width,
                             double height) {
    // The number is used up even when the build below fails.
    const std::string label = app.state.pin_seq.with([](uint32_t& seq) {
        ++seq;
        return pin_label(seq);
    });
    app.state.pins.with([&](auto& pins) { pins[label] = std::move(png); });
    // The page drags the window by its whole background (a drag-region marker covering it), and
    // the shell's keep-above and sticky flags are this platform's floating level; there is no
    // native window setting left to apply after the build.
    return app.platform.shell->build_window(pin_window(label, x, y, width, height));
}

Reply get_pin(App& app, const CommandCall& call) {
    if (!call.caller_label) {
        return Reply::error(kNoPin);
    }
    auto bytes = app.state.pins.with([&](auto& pins) -> std::optional<std::vector<uint8_t>> {
        auto it = pins.find(*call.caller_label);
        if (it == pins.end()) {
            return std::nullopt;
        }
        return it->second;
    });
    if (!bytes) {
        return Reply::error(kNoPin);
    }
    return Reply::raw(std::move(*bytes));
}

Reply pin_copy(App& app, const CommandCall& call) {
    if (!call.caller_label) {
        return Reply::error(kNoPin);
    }
    return app.state.pins.with([&](auto& pins) {
        auto it = pins.find(*call.caller_label);
        if (it == pins.end()) {
            return Reply::error(kNoPin);
        }
        if (auto copied = copy_png_to_clipboard(*app.platform.clipboard, it->second); !copied) {
            return Reply::error(error_text(copied.error()));
        }
        return Reply::null();
    });
}

Reply pin_close(App& app, const CommandCall& call) {
    if (!call.caller_label) {
        return Reply::null();
    }
    app.state.pins.with([&](auto& pins) { pins.erase(*call.caller_label); });
    app.platform.shell->close(*call.caller_label);
    return Reply::null();
}

void watch_closed_pins(App& app) {
    App* handle = &app;
    app.platform.shell->set_closed_handler([handle](const std::string& label) {
        handle->state.pins.with([&](auto& pins) { pins.erase(label); });
    });
}

Reply pin_scale(App& app, const CommandCall& call) {
    auto factor = take_f64(call, "factor");
    if (!factor) {
        return Reply::error(error_text(factor.error()));
    }
    if (!call.caller_label) {
        return Reply::error("the calling webview is not a window");
    }
    const std::string& label = *call.caller_label;
    Shell& shell = *app.platform.shell;

    auto reported_scale = shell.scale_factor(label);
    if (!reported_scale) {
        return shell_error(reported_scale.error());
    }
    auto inner = shell.inner_size(label);
    if (!inner) {
        return shell_error(inner.error());
    }
    auto outer = shell.outer_position(label);
    if (!outer) {
        return shell_error(outer.error());
    }
    // The arithmetic divides by the scale; a scale that is not a positive normal number would
    // send infinities to the window, so such a window is treated as unscaled.
    const double s = std::isnormal(*reported_scale) && *reported_scale > 0 ? *reported_scale : 1.0;

    const double lw = static_cast<double>(inner->width) / s;
    const double lh = static_cast<double>(inner->height) / s;
    const double nw = std::min(std::max(lw * *factor, kMinWidth), kMaxWidth);
    // A window of no width has no aspect ratio to keep; its height stays.
    const double nh = lw > 0 ? nw / lw * lh : lh;

    if (auto sized = shell.set_size(label, SizeD{nw, nh}); !sized) {
        return shell_error(sized.error());
    }
    const PointD centred{static_cast<double>(outer->x) / s + (lw - nw) * 0.5,
                         static_cast<double>(outer->y) / s + (lh - nh) * 0.5};
    if (auto moved = shell.set_position(label, centred); !moved) {
        return shell_error(moved.error());
    }
    return Reply::null();
}

} // namespace zorvi
