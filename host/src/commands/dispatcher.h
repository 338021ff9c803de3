#pragma once

#include "context/app.h"
#include "ipc/args.h"
#include "platform/command.h"

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvi {

enum class ArgType { U32, F64, String, Json };

struct ArgSpec {
    const char* key;
    ArgType type;
};

// A synchronous body runs on the main thread and returns its one reply. One that takes arguments
// is given them as the dispatcher read them from the row (`CallArgs`); a body of no arguments
// takes the call alone.
class SyncBody {
public:
    using Plain = Reply (*)(App& app, const CommandCall& call);
    using WithArgs = Reply (*)(App& app, const CommandCall& call, const CallArgs& args);

    SyncBody() = default;
    SyncBody(std::nullptr_t) {}
    template <typename F>
    requires std::is_convertible_v<F, Plain> SyncBody(F body) : m_plain(body) {}
    template <typename F>
    requires(std::is_convertible_v<F, WithArgs> && !std::is_convertible_v<F, Plain>)
        SyncBody(F body)
        : m_with_args(body) {}

    explicit operator bool() const { return m_plain != nullptr || m_with_args != nullptr; }
    Reply operator()(App& app, const CommandCall& call, const CallArgs& args) const {
        return m_with_args != nullptr ? m_with_args(app, call, args) : m_plain(app, call);
    }

private:
    Plain m_plain = nullptr;
    WithArgs m_with_args = nullptr;
};
// An asynchronous body is called on the main thread with the arguments the dispatcher read, owns
// the call and replies later through call.responder, normally from a task on app.pool.
using AsyncBody = void (*)(App& app, CommandCall call, const CallArgs& args);

// What a command's success replies with. The page script sends the commands of raw bytes by the
// shared-memory transport when it has one (RAW_REPLIES in ui/shell/bridge.js lists the same).
enum class ReplyForm { Value, RawBytes };

// JSON arguments of a few numbers or short texts never come near this.
inline constexpr size_t k_small_body_limit = 64 * 1024;

// A limit that depends on the state, such as the size of the open capture.
using BodyLimit = size_t (*)(App& app);

// One command of the page contract. Exactly one of `sync` and `async` is set.
struct CommandRow {
    std::string_view name;
    // Taken in this order after the calling-window check; the first failure is the reply.
    std::vector<ArgSpec> args;
    // The pin commands find their image by the calling window's label.
    bool needs_window = false;
    // Null or JSON, or raw bytes; a failure is an error text either way.
    ReplyForm reply = ReplyForm::Value;
    SyncBody sync = nullptr;
    AsyncBody async = nullptr;
    // The most bytes its request body may hold, JSON arguments or raw bytes; `body_limit_now`,
    // when set, decides instead.
    size_t max_body = k_small_body_limit;
    BodyLimit body_limit_now = nullptr;
};

using CommandTable = std::vector<CommandRow>;

// The program's own commands.
const CommandTable& command_table();

// Picks the row whose name equals the call's name byte for byte, validates the inputs, runs the
// body and replies exactly once. Answers false, without replying, for a name of no row.
bool dispatch_with(const CommandTable& table, App& app, CommandCall call);

// The application's command handler: dispatch_with over command_table().
bool dispatch_command(App& app, CommandCall call);

// The most bytes the request body of `command` may hold, by its row; k_small_body_limit for a
// name of no row. The bridge refuses a longer body before reading it whole.
size_t request_body_limit(App& app, std::string_view command);

// The reply text when a window-only command comes from a webview that is not a window.
std::string not_a_window_text(std::string_view command);

} // namespace zorvi
