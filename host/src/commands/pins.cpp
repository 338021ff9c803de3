#include "commands/pins.h"

#include "commands/error_text.h"
#include "output/clipboard_copy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace zorvi {
namespace {

constexpr const char* k_no_pin = "贴图不存在";
constexpr double k_min_width = 40.0;
constexpr double k_max_width = 8000.0;

Reply shell_error(const Error& error) {
    return Reply::error(error_text(error));
}

uint32_t big_endian_u32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The image's own size from its IHDR chunk; nothing for bytes that do not start like a PNG.
std::optional<SizeD> png_pixel_size(const std::vector<uint8_t>& png) {
    static constexpr std::array<uint8_t, 8> k_signature{137, 80, 78, 71, 13, 10, 26, 10};
    if (png.size() < 24 || !std::equal(k_signature.begin(), k_signature.end(), png.begin()) ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const uint32_t width = big_endian_u32(png.data() + 16);
    const uint32_t height = big_endian_u32(png.data() + 20);
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    return SizeD{static_cast<double>(width), static_cast<double>(height)};
}

// The image size of the pin `label`, and the places of pins that no longer have an image go.
std::optional<SizeD> pin_image_size(App& app, const std::string& label) {
    std::optional<SizeD> size;
    std::set<std::string> live;
    app.state.pins.with([&](auto& pins) {
        for (const auto& [name, png] : pins) {
            live.insert(name);
            if (name == label) {
                size = png_pixel_size(png);
            }
        }
    });
    app.state.pin_places.with([&](auto& places) {
        std::erase_if(places, [&](const auto& entry) { return live.count(entry.first) == 0; });
    });
    return size;
}

// The window counts as where the last zoom put it when each value is within the shell's
// whole-pixel rounding of it; a drag or another program's resize starts afresh from the window.
bool is_where_we_put_it(const PinPlace& place, const PinPlace& window) {
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1.0; };
    return near(place.x, window.x) && near(place.y, window.y) && near(place.width, window.width) &&
           near(place.height, window.height);
}

// Shows a live pin that is still hidden; main thread.
void show_pin(App& app, const std::string& label) {
    const bool live = app.state.pins.with([&](auto& pins) { return pins.count(label) == 1; });
    Shell& shell = *app.platform.shell;
    if (!live || !shell.has_window(label)) {
        return;
    }
    if (auto visible = shell.is_visible(label); visible && !*visible) {
        shell.show(label);
    }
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
    desc.visible = false;
    desc.decorations = false;
    desc.transparent = true;
    desc.always_on_top = true;
    desc.all_workspaces = true;
    desc.skip_taskbar = true;
    desc.shadow = true;
    desc.process_group = "pin";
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
    if (auto built = app.platform.shell->build_window(pin_window(label, x, y, width, height));
        !built) {
        return built;
    }
    if (app.pool != nullptr) {
        App* handle = &app;
        app.pool->submit_after(k_pin_show_fallback, [handle, label] {
            handle->platform.shell->post([handle, label] { show_pin(*handle, label); });
        });
    }
    return ok_result();
}

Reply pin_ready(App& app, const CommandCall& call) {
    if (call.caller_label) {
        show_pin(app, *call.caller_label);
    }
    return Reply::null();
}

Reply get_pin(App& app, const CommandCall& call) {
    if (!call.caller_label) {
        return Reply::error(k_no_pin);
    }
    auto bytes = app.state.pins.with([&](auto& pins) -> std::optional<std::vector<uint8_t>> {
        auto it = pins.find(*call.caller_label);
        if (it == pins.end()) {
            return std::nullopt;
        }
        return it->second;
    });
    if (!bytes) {
        return Reply::error(k_no_pin);
    }
    return Reply::raw(std::move(*bytes));
}

Reply pin_copy(App& app, const CommandCall& call) {
    if (!call.caller_label) {
        return Reply::error(k_no_pin);
    }
    return app.state.pins.with([&](auto& pins) {
        auto it = pins.find(*call.caller_label);
        if (it == pins.end()) {
            return Reply::error(k_no_pin);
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

Reply pin_scale(App& app, const std::string& label, double factor) {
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

    const PinPlace window{static_cast<double>(outer->x) / s, static_cast<double>(outer->y) / s,
                          static_cast<double>(inner->width) / s,
                          static_cast<double>(inner->height) / s};
    const std::optional<SizeD> image = pin_image_size(app, label);
    const std::optional<PinPlace> last =
        app.state.pin_places.with([&](auto& places) -> std::optional<PinPlace> {
            auto it = places.find(label);
            return it == places.end() ? std::nullopt : std::optional<PinPlace>(it->second);
        });
    const PinPlace from = last && is_where_we_put_it(*last, window) ? *last : window;

    double wanted = from.width * factor;
    // The page asks for one image pixel per screen pixel with the factor taken from the width it
    // sees, the window's whole-pixel width: that request gets the image's size exactly.
    if (image) {
        const double natural = image->width / s;
        if (std::fabs(window.width * factor - natural) <= 1e-9 * natural) {
            wanted = natural;
        }
    }
    const double nw = std::min(std::max(wanted, k_min_width), k_max_width);
    // The height follows the image's proportions, not the window's rounded ones; a window of no
    // width has no aspect ratio to keep, so its height stays.
    double nh = from.height;
    if (image) {
        nh = nw * image->height / image->width;
    } else if (from.width > 0) {
        nh = nw / from.width * from.height;
    }

    if (auto sized = shell.set_size(label, SizeD{nw, nh}); !sized) {
        return shell_error(sized.error());
    }
    const PinPlace placed{from.x + (from.width - nw) * 0.5, from.y + (from.height - nh) * 0.5, nw,
                          nh};
    auto moved = shell.set_position(label, PointD{placed.x, placed.y});
    app.state.pin_places.with([&](auto& places) {
        if (moved) {
            places[label] = placed;
        } else {
            places.erase(label);
        }
    });
    if (!moved) {
        return shell_error(moved.error());
    }
    return Reply::null();
}

} // namespace zorvi
