#include "commands/dispatcher.h"

#include "capture/capture_commands.h"
#include "commands/config_commands.h"
#include "commands/finish_capture.h"
#include "commands/pins.h"
#include "commands/small_commands.h"
#include "config/config_file.h"
#include "desktop/capture_hotkey.h"
#include "ipc/args.h"
#include "ocr/ocr_frame_region.h"

#include <exception>

namespace zorvi {
namespace {

std::optional<Error> check_arg(const CommandCall& call, const ArgSpec& spec) {
    switch (spec.type) {
    case ArgType::U32:
        if (auto r = take_u32(call, spec.key); !r) {
            return r.error();
        }
        break;
    case ArgType::F64:
        if (auto r = take_f64(call, spec.key); !r) {
            return r.error();
        }
        break;
    case ArgType::String:
        if (auto r = take_string(call, spec.key); !r) {
            return r.error();
        }
        break;
    case ArgType::Json:
        if (auto r = take_json(call, spec.key); !r) {
            return r.error();
        }
        break;
    }
    return std::nullopt;
}

// Validates and runs; may throw from the body.
void run_row(const CommandRow& row, App& app, CommandCall& call) {
    if (row.needs_window && !call.caller_label) {
        call.responder->reply(Reply::error(not_a_window_text(row.name)));
        return;
    }
    for (const auto& spec : row.args) {
        if (auto failure = check_arg(call, spec)) {
            call.responder->reply(Reply::error(failure->short_text()));
            return;
        }
    }
    if (row.async != nullptr) {
        row.async(app, std::move(call));
        return;
    }
    call.responder->reply(row.sync(app, call));
}

} // namespace

std::string not_a_window_text(std::string_view command) {
    return "command " + std::string(command) + " must be called from a window";
}

const CommandTable& command_table() {
    using A = ArgType;
    constexpr ReplyForm value = ReplyForm::Value;
    constexpr ReplyForm raw = ReplyForm::RawBytes;
    static const CommandTable table = {
        {"get_frame", {{"monitor", A::U32}}, false, raw, get_frame},
        {"overlay_ready",
         {{"monitor", A::U32}, {"fetchMs", A::U32}, {"drawMs", A::U32}},
         false,
         value,
         overlay_ready},
        {"finish_capture", {}, false, value, finish_capture, nullptr, 0, finish_capture_body_limit},
        {"cancel_capture", {}, false, value, cancel_capture},
        {"ocr_region",
         {{"monitor", A::U32}, {"x", A::U32}, {"y", A::U32}, {"width", A::U32}, {"height", A::U32}},
         false,
         value,
         nullptr,
         ocr_region},
        // Recognised text the user may have edited; more than a page of the largest screen.
        {"set_clipboard_text",
         {{"text", A::String}},
         false,
         value,
         set_clipboard_text,
         nullptr,
         8 * 1024 * 1024},
        {"open_url", {{"url", A::String}}, false, value, open_url},
        {"get_config", {}, false, value, get_config},
        // Reads its record itself: even an absent one is reported as an unreadable argument.
        {"set_config", {}, false, value, set_config, nullptr, k_config_file_max_bytes + 64 * 1024},
        {"app_info", {}, false, value, app_info},
        {"hotkey_support", {}, false, value, hotkey_support},
        {"pick_folder", {}, false, value, pick_folder},
        {"screen_capture_status", {}, false, value, screen_capture_status},
        {"open_screen_capture_settings", {}, false, value, open_screen_capture_settings},
        {"get_pin", {}, true, raw, get_pin},
        {"pin_ready", {}, true, value, pin_ready},
        {"pin_scale", {{"factor", A::F64}}, true, value, pin_scale},
        {"pin_close", {}, true, value, pin_close},
        {"pin_copy", {}, true, value, pin_copy},
    };
    return table;
}

bool dispatch_with(const CommandTable& table, App& app, CommandCall call) {
    const CommandRow* row = nullptr;
    for (const auto& candidate : table) {
        if (candidate.name == call.name) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr) {
        return false;
    }
    // Kept aside: an asynchronous body takes the call, and a throw must still be answered.
    auto responder = call.responder;
    try {
        run_row(*row, app, call);
    } catch (const std::exception& e) {
        responder->reply(Reply::error(std::string("command ") + std::string(row->name) +
                                      " failed: " + e.what()));
    } catch (...) {
        responder->reply(Reply::error("command " + std::string(row->name) + " failed"));
    }
    return true;
}

size_t request_body_limit(App& app, std::string_view command) {
    for (const auto& row : command_table()) {
        if (row.name == command) {
            return row.body_limit_now != nullptr ? row.body_limit_now(app) : row.max_body;
        }
    }
    return k_small_body_limit;
}

bool dispatch_command(App& app, CommandCall call) {
    return dispatch_with(command_table(), app, std::move(call));
}

} // namespace zorvi
