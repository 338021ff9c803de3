/*
 * Tests the router that turns a named call from a page into either one of the shell's own window
 * and event operations or a call to the program's command handler, along with the helpers around
 * it. A fake window set records what the router asked of each window. The fixture installs a
 * handler that logs every name it receives, answers get_config, and throws for two test names.
 * Each routed call carries a fresh recording responder, and the fixture checks that exactly one
 * reply comes back. Further tests cover body limits, event-name and content-type checks, how
 * scheme paths split into commands and pages, the status and type of each answer, and a responder
 * that posts its single reply to a task queue.
 */
#include "bridge/bridge_router.h"
#include "bridge/posted_responder.h"
#include "bridge/scheme_routes.h"

#include "fakes/recording_responder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// The shell's windows as the router sees them: which labels exist, which have a press to drag
// from, and what was done to them.
struct FakeWindows : BridgeWindows {
    // Only "pin-1" exists, so a caller labelled "pin-2", or no caller at all, counts as no window
    // of the shell.
    std::vector<std::string> labels = {"pin-1"};
    // Whether a primary press is held; false makes start_dragging refuse, which the router turns
    // into an error reply.
    bool pressed = true;
    // Each action is stored as "verb label", so a test compares the whole sequence of actions as
    // strings.
    std::vector<std::string> done;

    bool has_window(std::string_view label) override {
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    }
    void close_window(std::string_view label) override {
        done.push_back("close " + std::string(label));
    }
    void focus_window(std::string_view label) override {
        done.push_back("focus " + std::string(label));
    }
    // A refused drag records nothing, so its row expects done to stay empty.
    bool start_dragging(std::string_view label) override {
        if (!pressed) {
            return false;
        }
        done.push_back("drag " + std::string(label));
        return true;
    }
};

// Fixture whose router reaches a fake window set and a handler that records every name passed to
// it.
struct Router : ::testing::Test {
    FakeWindows windows;
    // Declared after windows because members initialise in declaration order, so windows already
    // exists when the router is built with it.
    BridgeRouter router{windows};
    // Names that reached the handler, in order; tests compare it to prove which names never got
    // past the router.
    std::vector<std::string> handled;

    void SetUp() override {
        // The handler's boolean says whether it took the call; for any other name it returns
        // false, and the router then answers that the command is not found (the "nope" row).
        router.set_handler([this](CommandCall call) {
            handled.push_back(call.name);
            if (call.name == "get_config") {
                call.responder->reply(Reply::json("{}"));
                return true;
            }
            // The router puts a std::exception's text after "failed: " in its error reply, as the
            // "throws" row expects.
            if (call.name == "throws") {
                throw std::runtime_error("disk full");
            }
            if (call.name == "throws_other") {
                // A thrown value that is not a std::exception gives the same error without any
                // reason text.
                throw 7;
            }
            return false;
        });
    }

    // The one reply of `call`, routed with the JSON body `body`.
    Reply route(std::string name, std::string_view body,
                std::optional<std::string> caller = std::string("pin-1")) {
        // A new recorder for each call, so count() reflects only this call's replies.
        auto responder = std::make_shared<RecordingResponder>();
        CommandCall call;
        call.name = std::move(name);
        call.caller_label = std::move(caller);
        call.responder = responder;
        router.dispatch_json(std::move(call), body);
        // Every routed call must be answered exactly once; a missing reply or a second one fails
        // here.
        EXPECT_EQ(responder->count(), 1u);
        // Returns an error reply when nothing was recorded, so the comparison fails visibly
        // instead of reading an empty vector.
        return responder->replies.empty() ? Reply::error("no reply") : responder->replies.front();
    }
};

// What a reply says, as one text: "null", the JSON text, or "error: " and its text.
std::string said(const Reply& reply) {
    // Bytes collapse to "bytes" because no test here compares their content; Error breaks out to
    // the shared prefix below.
    switch (reply.kind) {
    case Reply::Kind::Null:
        return "null";
    case Reply::Kind::Json:
        return reply.text;
    case Reply::Kind::Bytes:
        return "bytes";
    case Reply::Kind::Error:
        break;
    }
    return "error: " + reply.text;
}

// Shell operations act on the calling window only; a missing or unknown caller, a bad event name,
// or a name outside the allowed set is refused, and none of them reaches the handler.
TEST_F(Router, GrantsThePagesOwnOperationsOnTheCallingWindowOnly) {
    struct Row {
        const char* name;
        const char* body;
        std::optional<std::string> caller;
        bool pressed;
        const char* reply;
        const char* done; // what the window was asked to do; "" for nothing
    };
    // The rows share one router and one window set; pressed and done are reset before each row so
    // that every row starts fresh.
    const Row rows[] = {
        {"window:close", "", "pin-1", true, "null", "close pin-1"},
        {"window:focus", "{}", "pin-1", true, "null", "focus pin-1"},
        {"window:start_dragging", "", "pin-1", true, "null", "drag pin-1"},
        {"window:start_dragging", "", "pin-1", false,
         "error: no primary press to start dragging from", ""},
        // A caller that is no window of the shell (gone, or not a window at all).
        {"window:close", "", std::nullopt, true,
         "error: shell operation window:close needs a calling window", ""},
        {"window:focus", "", "pin-2", true,
         "error: shell operation window:focus needs a calling window", ""},
        {"event:listen", R"({"event":"capture-ready"})", "pin-1", true, "null", ""},
        {"event:unlisten", R"({"event":"a/b:c_d-e"})", std::nullopt, true, "null", ""},
        {"event:listen", R"({"event":"x');alert(1)//"})", "pin-1", true,
         "error: shell operation event:listen needs an event name", ""},
        {"event:listen", R"({"event":7})", "pin-1", true,
         "error: shell operation event:listen needs an event name", ""},
        {"event:listen", "", "pin-1", true,
         "error: shell operation event:listen needs an event name", ""},
        // Operations of the shell that no page of ours calls are refused, whoever asks.
        {"window:set_size", "{}", "pin-1", true,
         "error: shell operation window:set_size is not allowed", ""},
        {"global_shortcut:register", "{}", "pin-1", true,
         "error: shell operation global_shortcut:register is not allowed", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.body);
        // The row decides whether a press is held before its own call is routed.
        windows.pressed = row.pressed;
        windows.done.clear();
        EXPECT_EQ(said(route(row.name, row.body, row.caller)), row.reply);
        // A row's empty done string stands for no action, expected as an empty vector rather than
        // one empty entry.
        EXPECT_EQ(windows.done, std::string(row.done).empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{row.done});
    }
    // None of them reached the program's commands.
    EXPECT_TRUE(handled.empty());
}

// Every name that is not an allowed shell operation goes to the handler, and the router wraps
// not-found, throwing and malformed-body cases in error replies.
TEST_F(Router, HandsEveryOtherNameToTheCommandsWithItsArguments) {
    struct Row {
        const char* name;
        const char* body;
        const char* reply;
    };
    // The bodies "{" and "{} {}" are refused before the handler runs; an empty body still reaches
    // it.
    const Row rows[] = {
        {"get_config", "", "{}"},
        {"get_config", R"({"a":1})", "{}"},
        {"nope", "{}", "error: Command nope not found"},
        // A colon alone does not make a name the shell's.
        {"get_frame:monitor", "{}", "error: Command get_frame:monitor not found"},
        {"throws", "{}", "error: command throws failed: disk full"},
        {"throws_other", "{}", "error: command throws_other failed"},
        {"get_config", "{", "error: invalid JSON arguments for command get_config"},
        {"get_config", "{} {}", "error: invalid JSON arguments for command get_config"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.body);
        EXPECT_EQ(said(route(row.name, row.body)), row.reply);
    }
    // Six names, not eight: the two rows with unparsable bodies never reached the handler.
    EXPECT_EQ(handled, (std::vector<std::string>{"get_config", "get_config", "nope",
                                                 "get_frame:monitor", "throws", "throws_other"}));
}

// Replaces the fixture's handler so the parsed arguments of one call can be captured.
TEST_F(Router, AnEmptyBodyIsAnEmptyObjectOfArguments) {
    nlohmann::json seen;
    router.set_handler([&](CommandCall call) {
        // The payload holds parsed JSON here; std::get would throw if it held another alternative.
        seen = std::get<nlohmann::json>(call.payload);
        call.responder->reply(Reply::null());
        return true;
    });
    EXPECT_EQ(said(route("get_config", "")), "null");
    EXPECT_EQ(seen, nlohmann::json::object());
}

// Without set_handler, the router still answers each call once, with the not-found text.
TEST(RouterWithoutHandler, AnswersEveryCommandNotFound) {
    FakeWindows windows;
    BridgeRouter router(windows);
    auto responder = std::make_shared<RecordingResponder>();
    // dispatch takes a call whose arguments are already JSON, whereas dispatch_json parses a body
    // text.
    router.dispatch(json_call("get_config", nlohmann::json::object(), responder));
    ASSERT_EQ(responder->count(), 1u);
    EXPECT_EQ(responder->replies[0].text, "Command get_config not found");
}

TEST_F(Router, HoldsEachBodyToItsCommandsLimit) {
    // Before set_body_limit, a command body may be of any size.
    EXPECT_EQ(router.body_limit_of("get_config"), SIZE_MAX);
    // The callback receives each command name; here it gives 10 for pin_create and 20 for every
    // other name.
    router.set_body_limit([](std::string_view name) { return name == "pin_create" ? 10u : 20u; });
    EXPECT_EQ(router.body_limit_of("pin_create"), 10u);
    EXPECT_EQ(router.body_limit_of("get_config"), 20u);
    // The shell's own operations take an event name at most, whatever the commands' limits.
    EXPECT_EQ(router.body_limit_of("event:listen"), 65536u);
    EXPECT_EQ(router.body_limit_of("window:set_size"), 65536u);

    auto responder = std::make_shared<RecordingResponder>();
    auto call = json_call("pin_create", {}, responder);
    // Both refusals answer through the call's responder, so the two errors land in the one
    // recorder, in call order.
    router.refuse_large_body(call, 10);
    router.refuse_unread_body(json_call("get_config", {}, responder), "stream closed");
    ASSERT_EQ(responder->count(), 2u);
    EXPECT_EQ(responder->replies[0].text, "the body of command pin_create is larger than 10 bytes");
    EXPECT_EQ(responder->replies[1].text,
              "the body of command get_config could not be read: stream closed");
}

// The passing rows use only letters, digits and the marks / : _ -; an empty name, spaces, quotes,
// parentheses, backslashes, dots, newlines and non-ASCII bytes are all refused.
TEST(BridgeNames, EventNamesAreWordsThatCannotChangeAScript) {
    struct Row {
        const char* name;
        bool ok;
    };
    const Row rows[] = {
        {"capture-ready", true}, {"a/b:c_d-E9", true}, {"", false},      {"a b", false},
        {"a\"b", false},         {"a'b", false},       {"a);x(", false}, {"a\\b", false},
        {"caf\xc3\xa9", false},  {"a.b", false},       {"a\nb", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_event_name(row.name), row.ok);
    }
}

// The header name matches in any case and may carry a parameter after a semicolon, but the media
// type must be lowercase and the header name exact.
TEST(BridgeNames, AJsonBodyIsToldByItsContentType) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> headers;
        bool json;
    };
    const Row rows[] = {
        {{{"Content-Type", "application/json"}}, true},
        {{{"content-type", "application/json; charset=utf-8"}}, true},
        {{{"X-Width", "3"}, {"CONTENT-TYPE", "application/json"}}, true},
        {{{"Content-Type", "application/octet-stream"}}, false},
        {{{"Content-Type", "Application/JSON"}}, false},
        {{{"Content-Types", "application/json"}}, false},
        {{}, false},
    };
    // Traced by index, because these rows carry no name.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        CommandCall call;
        call.headers = rows[i].headers;
        EXPECT_EQ(has_json_body(call), rows[i].json);
    }
}

// Only an uppercase POST under "/__ipc/" makes a command, whose target is the rest of the path,
// even when that is empty. Other methods there are NotPosted, and "/__ipc" without the slash is a
// page.
TEST(SchemeRoutes, CommandsArePostedToTheIpcPathAndEverythingElseIsAPage) {
    struct Row {
        const char* path;
        const char* method;
        SchemeRoute::Kind kind;
        const char* target;
    };
    const Row rows[] = {
        {"/__ipc/get_frame", "POST", SchemeRoute::Kind::Command, "get_frame"},
        {"/__ipc/event:listen", "POST", SchemeRoute::Kind::Command, "event:listen"},
        {"/__ipc/", "POST", SchemeRoute::Kind::Command, ""},
        {"/__ipc/get_frame", "GET", SchemeRoute::Kind::NotPosted, ""},
        {"/__ipc/get_frame", "", SchemeRoute::Kind::NotPosted, ""},
        {"/__ipc/get_frame", "post", SchemeRoute::Kind::NotPosted, ""},
        {"/overlay.html", "GET", SchemeRoute::Kind::Page, "/overlay.html"},
        {"/__ipc", "POST", SchemeRoute::Kind::Page, "/__ipc"},
        {"/shell/bridge.js", "POST", SchemeRoute::Kind::Page, "/shell/bridge.js"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        const SchemeRoute route = route_scheme_path(row.path, row.method);
        EXPECT_EQ(route.kind, row.kind);
        EXPECT_EQ(route.target, row.target);
    }
    // A name with a NUL in it stays whole, for the commands to refuse by its name.
    const std::string nul("/__ipc/get\0frame", 16);
    // The explicit lengths keep the NUL inside both strings; constructing from a const char* would
    // stop at it.
    EXPECT_EQ(route_scheme_path(nul, "POST").target, std::string("get\0frame", 9));
}

// Replies map to 200, or to 400 for errors, each with its content type; fixed answers cover 404,
// 405 and 500.
TEST(SchemeRoutes, AnswersGoBackWithTheirStatusAndType) {
    struct Row {
        Reply::Kind kind;
        unsigned status;
        const char* type;
    };
    const Row rows[] = {
        {Reply::Kind::Null, 200, "application/json"},
        {Reply::Kind::Json, 200, "application/json"},
        {Reply::Kind::Bytes, 200, "application/octet-stream"},
        {Reply::Kind::Error, 400, "text/plain; charset=utf-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        const ResponseHead head = reply_head(row.kind);
        EXPECT_EQ(head.status, row.status);
        EXPECT_STREQ(head.content_type, row.type);
    }
    EXPECT_EQ(not_found_answer().status, 404u);
    EXPECT_EQ(not_found_answer().text, "not found");
    EXPECT_EQ(not_posted_answer().status, 405u);
    EXPECT_EQ(not_posted_answer().text, "commands are sent with POST");
    EXPECT_EQ(failed_answer("bad_alloc").status, 500u);
    EXPECT_EQ(failed_answer("bad_alloc").text, "bad_alloc");
    // A null reason falls back to a fixed text.
    EXPECT_EQ(failed_answer(nullptr).text, "internal error");

    struct Type {
        const char* path;
        const char* type;
    };
    const Type types[] = {
        {"/overlay.html", "text/html; charset=utf-8"},
        {"/overlay/state.js", "text/javascript; charset=utf-8"},
        {"/pin/style.css", "text/css; charset=utf-8"},
        {"/i18n.json", "application/json"},
        {"/icons/pen.svg", "image/svg+xml"},
        {"/icon.png", "image/png"},
        {"/notes.txt", "application/octet-stream"},
        {"/html", "application/octet-stream"},
    };
    // The type is chosen by extension; an unknown extension such as .txt, or a path with no dot,
    // gets octet-stream.
    for (const auto& t : types) {
        SCOPED_TRACE(t.path);
        EXPECT_STREQ(content_type_of(t.path), t.type);
    }
}

// Tasks the test runs when it chooses, as the shell's main loop runs what is posted to it.
struct PostedTasks {
    // Tasks queued by post(), waiting until run() is called.
    std::vector<std::function<void()>> tasks;
    // The returned function captures this, so PostedTasks must outlive every responder that holds
    // it.
    PostedResponder::Post post() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void run() {
        // Moving the queue out first means tasks posted while these run wait for the next run()
        // call, and the loop walks a vector that cannot grow under it.
        auto now = std::move(tasks);
        for (auto& task : now) {
            task();
        }
    }
};

TEST(PostedResponder, SendsTheOneReplyOnThePostedThread) {
    PostedTasks main;
    std::vector<std::string> sent;
    auto responder = std::make_shared<PostedResponder>(
        "get_config", main.post(), [&](Reply reply) { sent.push_back(said(reply)); });
    responder->reply(Reply::json("[1]"));
    // A second reply is ignored; only the first is sent.
    responder->reply(Reply::error("late"));
    // Nothing is sent until the posted task runs, and only the first reply is.
    EXPECT_TRUE(sent.empty());
    main.run();
    EXPECT_EQ(sent, std::vector<std::string>{"[1]"});
    // Dropping a responder that has already replied posts nothing more, unlike the next test,
    // where it never replied.
    responder.reset();
    main.run();
    EXPECT_EQ(sent, std::vector<std::string>{"[1]"});
}

// The call and its responder die at the closing brace without a reply; destruction posts a
// fallback error that names the command.
TEST(PostedResponder, ACallDroppedWithoutAReplyIsAnswered) {
    PostedTasks main;
    std::vector<std::string> sent;
    {
        auto responder = std::make_shared<PostedResponder>(
            "pin_create", main.post(), [&](Reply reply) { sent.push_back(said(reply)); });
        CommandCall call;
        call.responder = responder;
    }
    // The fallback is sent only when the posted task runs, as with ordinary replies.
    main.run();
    EXPECT_EQ(sent, std::vector<std::string>{"error: command pin_create ended without a reply"});
}

} // namespace
} // namespace zorvi
