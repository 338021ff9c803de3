/*
 * Finds a command's row in one static table by exact name, checks the calling window, reads each
 * declared argument in order into CallArgs, then either replies with the synchronous body's result
 * or hands the call to the asynchronous body. A throw from any of these steps is caught and
 * answered with an error text naming the command. The same table gives each command's request-body
 * limit, either fixed or computed from the app state.
 */
#include "commands/dispatcher.h"

#include "capture/capture_commands.h"
#include "capture/overlays.h"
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

// Reads one argument of the row into `args`; the error is the reply.
std::optional<Error> read_arg(const CommandCall& call, const ArgSpec& spec, CallArgs& args) {
    // Each case appends to `args`, so a body reads its arguments by position in the row: for
    // ocr_region the row lists monitor, x, y, width, height, and so args.u32(4) is the height.
    switch (spec.type) {
    case ArgType::U32:
        if (auto r = take_u32(call, spec.key); r) {
            args.push_u32(*r);
            return std::nullopt;
        } else {
            return r.error();
        }
    case ArgType::F64:
        if (auto r = take_f64(call, spec.key); r) {
            args.push_f64(*r);
            return std::nullopt;
        } else {
            return r.error();
        }
    case ArgType::String:
        if (auto r = take_string(call, spec.key); r) {
            args.push_string(std::move(*r));
            return std::nullopt;
        } else {
            return r.error();
        }
    case ArgType::Json:
        if (auto r = take_json(call, spec.key); r) {
            args.push_json(std::move(*r));
            return std::nullopt;
        } else {
            return r.error();
        }
    }
    // Reached only for a type outside the four enumerators; nothing is read and no failure is
    // reported.
    return std::nullopt;
}

// Validates and runs; may throw from the body.
void run_row(const CommandRow& row, App& app, CommandCall& call) {
    // Checked before any argument, so a window-only command from a non-window webview gets this
    // text even when its arguments are also bad.
    if (row.needs_window && !call.caller_label) {
        call.responder->reply(Reply::error(not_a_window_text(row.name)));
        return;
    }
    CallArgs args;
    for (const auto& spec : row.args) {
        // The first argument that is missing or unreadable ends the call with its short text; the
        // arguments after it are never read.
        if (auto failure = read_arg(call, spec, args)) {
            call.responder->reply(Reply::error(failure->short_text()));
            return;
        }
    }
    // The call is moved into the body, which must reply later; `call` is not touched again here.
    if (row.async != nullptr) {
        row.async(app, std::move(call), args);
        return;
    }
    // A body of no arguments is still handed `args` and ignores them, because SyncBody calls its
    // Plain form without them.
    call.responder->reply(row.sync(app, call, args));
}

} // namespace

std::string not_a_window_text(std::string_view command) {
    return "command " + std::string(command) + " must be called from a window";
}

const CommandTable& command_table() {
    using A = ArgType;
    constexpr ReplyForm value = ReplyForm::Value;
    constexpr ReplyForm raw = ReplyForm::RawBytes;
    // Built once on the first call as a function-local static, so the returned reference stays
    // valid for the rest of the program.
    static const CommandTable table = {
        {"get_frame",
         {{"monitor", A::U32}},
         false,
         raw,
         [](App& app, const CommandCall&, const CallArgs& args) {
             return get_frame(app, args.u32(0));
         }},
        {"overlay_ready",
         {{"monitor", A::U32}, {"fetchMs", A::U32}, {"drawMs", A::U32}},
         false,
         value,
         [](App& app, const CommandCall&, const CallArgs& args) {
             // Replies null once the overlay of that monitor has been shown.
             show_overlay(app, args.u32(0), args.u32(1), args.u32(2));
             return Reply::null();
         }},
        {"finish_capture", {}, false, value, finish_capture, nullptr, 0, finish_capture_body_limit},
        {"cancel_capture", {}, false, value, cancel_capture},
        {"ocr_region",
         {{"monitor", A::U32}, {"x", A::U32}, {"y", A::U32}, {"width", A::U32}, {"height", A::U32}},
         false,
         value,
         nullptr,
         [](App& app, CommandCall call, const CallArgs& args) {
             // The braced list is built in the row's order: monitor, then x, y, width and height.
             ocr_region(app, std::move(call),
                        {args.u32(0), args.u32(1), args.u32(2), args.u32(3), args.u32(4)});
         }},
        // Recognised text the user may have edited; more than a page of the largest screen.
        {"set_clipboard_text",
         {{"text", A::String}},
         false,
         value,
         [](App& app, const CommandCall&, const CallArgs& args) {
             return set_clipboard_text(app, args.string(0));
         },
         nullptr,
         8 * 1024 * 1024},
        {"open_url",
         {{"url", A::String}},
         false,
         value,
         [](App& app, const CommandCall&, const CallArgs& args) {
             return open_url(app, args.string(0));
         }},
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
        {"pin_scale",
         {{"factor", A::F64}},
         true,
         value,
         [](App& app, const CommandCall& call, const CallArgs& args) {
             // This row sets needs_window, so run_row has already refused a call with no
             // caller_label before this dereference runs.
             return pin_scale(app, *call.caller_label, args.f64(0));
         }},
        {"pin_close", {}, true, value, pin_close},
        {"pin_copy", {}, true, value, pin_copy},
    };
    return table;
}

bool dispatch_with(const CommandTable& table, App& app, CommandCall call) {
    const CommandRow* row = nullptr;
    // A linear scan that stops at the first matching row; a later row with the same name is never
    // reached.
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
    // This covers argument reading as well as the body, so an exception from either one still gets
    // exactly one error reply through the saved responder.
    try {
        run_row(*row, app, call);
    } catch (const std::exception& e) {
        // For example "command get_frame failed: " followed by the exception's own text.
        responder->reply(Reply::error(std::string("command ") + std::string(row->name) +
                                      " failed: " + e.what()));
    } catch (...) {
        responder->reply(Reply::error("command " + std::string(row->name) + " failed"));
    }
    // True for every known name, whether the body replied, validation refused the call, or the
    // body threw.
    return true;
}

size_t request_body_limit(App& app, std::string_view command) {
    for (const auto& row : command_table()) {
        if (row.name == command) {
            // A computed limit takes precedence: finish_capture's depends on the open capture,
            // while set_config's is fixed at the config file cap plus 64 KiB.
            return row.body_limit_now != nullptr ? row.body_limit_now(app) : row.max_body;
        }
    }
    // An unknown name gets the small limit here, and dispatch later answers false for it.
    return k_small_body_limit;
}

bool dispatch_command(App& app, CommandCall call) {
    return dispatch_with(command_table(), app, std::move(call));
}

} // namespace zorvi
