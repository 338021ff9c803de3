/*
 * Exercises the command dispatcher from name lookup to reply. It covers exact-name matching, the
 * full real command table, argument validation and its error texts, and per-command request body
 * limits. It also covers the window-caller rule, turning thrown exceptions into error replies, and
 * bodies that answer later from the worker pool. The fixture wires the fake platform into an App
 * and routes every call through a RecordingResponder, so each test can count and read the replies.
 * A small private table, run through dispatch_with, shows what validation lets through to a body.
 * One test also holds the page script's RAW_REPLIES list to the table rows that reply with raw
 * bytes.
 */
#include "commands/dispatcher.h"
#include "config/config_file.h"
#include "fakes/fake_platform.h"
#include "fakes/recording_responder.h"
#include "ipc/args.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

namespace zorvi {
namespace {

// Members are built in declaration order, so fakes exists before shell binds to it and before app
// is built; the constructor body then wires the finished app to the fakes.
struct DispatcherTest : ::testing::Test {
    DispatcherTest() { fakes.wire(app); }

    // Dispatches over the real table and returns whether it was handled.
    bool dispatch(std::string name, nlohmann::json args,
                  std::optional<std::string> caller = std::string("overlay-1")) {
        // The default caller label lets window-only commands pass the caller check; tests pass
        // std::nullopt to see that check refuse.
        return dispatch_command(
            app, json_call(std::move(name), std::move(args), responder, std::move(caller)));
    }

    FakePlatform fakes;
    // A reference into fakes, valid only because fakes is declared, and so built, before it.
    FakeShell& shell = fakes.shell;
    App app;
    // Held by shared_ptr because the call carries the responder: an asynchronous body moves the
    // call into a pool task and replies from there after dispatch has returned.
    std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();
};

TEST_F(DispatcherTest, NamesMatchOnlyByteForByte) {
    // Each near miss differs from a real name by case, a blank, a missing or extra character, a
    // hyphen, a newline or a digit; the empty name is included.
    const char* near_misses[] = {"Get_config",  "GET_CONFIG", "get_configs", "get_config ",
                                 " get_config", "get_confi",  "get-config",  "",
                                 "get_pin\n",   "pin_scale2"};
    for (const char* name : near_misses) {
        SCOPED_TRACE(name);
        // A name that matches no row makes dispatch return false.
        EXPECT_FALSE(dispatch(name, nlohmann::json::object()));
    }
    // A name with an embedded NUL after a real name is not that name either.
    EXPECT_FALSE(dispatch(std::string("get_config\0x", 12), nlohmann::json::object()));
    // Unknown names get no reply at all; the false return is their only trace.
    EXPECT_EQ(responder->count(), 0u);
}

// With empty arguments every command still counts as handled and replies exactly once, whether
// that reply is a value or an argument error.
TEST_F(DispatcherTest, EveryCommandNameIsHandledAndRepliedOnce) {
    const char* names[] = {"get_frame",
                           "overlay_ready",
                           "finish_capture",
                           "cancel_capture",
                           "ocr_region",
                           "set_clipboard_text",
                           "open_url",
                           "get_config",
                           "set_config",
                           "app_info",
                           "hotkey_support",
                           "pick_folder",
                           "screen_capture_status",
                           "open_screen_capture_settings",
                           "get_pin",
                           "pin_ready",
                           "pin_scale",
                           "pin_close",
                           "pin_copy"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A fresh responder per name keeps each count to that one command.
        auto r = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(dispatch_command(app, json_call(name, nlohmann::json::object(), r)));
        EXPECT_EQ(r->count(), 1u);
    }
    // The table must have exactly as many rows as this list has names, 19, so a row added to the
    // table without being listed here fails the test.
    EXPECT_EQ(command_table().size(), 19u);
}

// The names of the page script's RAW_REPLIES set, as written in ui/shell/bridge.js; none when
// the set is not found there.
std::set<std::string> bridge_raw_replies() {
    // ZORVI_SOURCE_DIR comes from the build; if the file cannot be opened the loop never runs and
    // the empty set fails the comparison in the test below.
    std::ifstream in(std::string(ZORVI_SOURCE_DIR) + "/ui/shell/bridge.js");
    const std::string opening = "const RAW_REPLIES = new Set([";
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(opening);
        if (at == std::string::npos) {
            continue;
        }
        // The list is the text between the opening and the next "])" on the same line.
        const size_t end = line.find("])", at);
        const std::string list = line.substr(at + opening.size(), end - at - opening.size());
        std::set<std::string> names;
        // Walks pairs of single quotes: for "'get_frame', 'get_pin'" the first pair yields
        // get_frame, and the search resumes after its closing quote to find get_pin.
        for (size_t open = list.find('\''); open != std::string::npos;) {
            const size_t close = list.find('\'', open + 1);
            // An opening quote without a closing one ends the scan, keeping the names found so
            // far.
            if (close == std::string::npos) {
                break;
            }
            names.insert(list.substr(open + 1, close - open - 1));
            open = list.find('\'', close + 1);
        }
        // Only the first line holding the opening is read.
        return names;
    }
    return {};
}

// The page must read exactly these commands' replies as bytes rather than JSON, so the set of
// RawBytes rows and the page's set must be the same two names.
TEST_F(DispatcherTest, ThePageScriptAsksForRawBytesByTheRowsThatReplyWithThem) {
    std::set<std::string> raw;
    for (const auto& row : command_table()) {
        if (row.reply == ReplyForm::RawBytes) {
            raw.insert(std::string(row.name));
        }
    }
    EXPECT_EQ(raw, (std::set<std::string>{"get_frame", "get_pin"}));
    EXPECT_EQ(bridge_raw_replies(), raw);
}

// What the bridge lets a page send each command before it refuses the body unread: what the
// command can need, no more. The largest is a PNG of the largest frame of the open capture, at
// least of a 3840 x 2160 one, however noisy its pixels are.
TEST_F(DispatcherTest, RequestBodiesAreBoundToWhatTheirCommandCanNeed) {
    // One command name and the body size in bytes the bridge must allow it.
    struct Row {
        const char* command;
        size_t limit;
    };
    // 65536 is the floor; commands without a larger need, and unknown names, get it.
    // finish_capture's figure here is its value with no capture open.
    const Row rows[] = {
        {"get_config", 65536},
        {"get_frame", 65536},
        {"ocr_region", 65536},
        {"open_url", 65536},
        // A settings record the file can hold, as the page writes it.
        {"set_config", 1114112},
        {"set_clipboard_text", 8388608},
        {"finish_capture", 34560133},
        {"no_such_command", 65536},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(request_body_limit(app, row.command), row.limit);
    }

    // A 5120 x 2880 display in the capture: its PNG may be larger.
    CaptureSession session;
    // Only the frame sizes matter to the limit; the pixel views are left empty.
    DisplayFrame frame;
    frame.image = RgbaView{5120, 2880, {}};
    session.frames.push_back(frame);
    // The smaller second frame must not lower the limit: the largest frame decides.
    frame.image = RgbaView{640, 480, {}};
    session.frames.push_back(frame);
    app.state.session.set(std::move(session));
    // The limit grows with the largest frame. 5120 × 2880 is 14,745,600 pixels, against 8,294,400
    // for 3840 × 2160. Other commands keep their own limits.
    EXPECT_EQ(request_body_limit(app, "finish_capture"), 60623708u);
    EXPECT_EQ(request_body_limit(app, "get_config"), 65536u);

    // The record the page sends for the largest file the loader reads fits in its body.
    Config largest;
    // A long save_dir makes the record approach the loader's largest file size,
    // k_config_file_max_bytes.
    largest.capture.save_dir = std::string(k_config_file_max_bytes - 258, 'd');
    // The page wraps the record in a "config" member, so the body is larger than the record alone.
    const std::string body = R"({"config":)" + compact_config(largest) + "}";
    EXPECT_LE(body.size(), request_body_limit(app, "set_config"));
}

TEST_F(DispatcherTest, GetConfigRepliesTheStoredRecordAsCompactJson) {
    // Only the language is changed; every other member keeps its default, and the expected text
    // shows those defaults.
    Config config;
    config.general.language = "zh";
    app.state.config.set(config);
    ASSERT_TRUE(dispatch("get_config", nlohmann::json::object()));
    ASSERT_EQ(responder->count(), 1u);
    EXPECT_EQ(responder->replies[0].kind, Reply::Kind::Json);
    // Compact form: no blanks, members in the record's own order, every member written out,
    // including empty and false ones.
    EXPECT_EQ(responder->replies[0].text,
              R"({"general":{"language":"zh","launch_at_login":false},)"
              R"("hotkeys":{"capture":"Cmd+Shift+A"},)"
              R"("capture":{"save_dir":"","auto_save":false,"mode_bar":true,)"
              R"("magnifier":true,"ocr_lang":"zh-Hans"}})");
}

// A bad argument is still a handled call. It gets one Error reply whose text names the command and
// the key, and the body does not run.
TEST_F(DispatcherTest, ArgumentErrorsAreTheReplyAndStopTheCall) {
    struct Row {
        const char* name;
        const char* command;
        nlohmann::json args;
        const char* expected;
    };
    // There are two message forms: "missing required key" when a key is absent, and "invalid args"
    // with the offending value and the expected type when it is present but wrong. Keys match
    // case-sensitively, as the URL row shows. Arguments that are not an object read as missing
    // keys. For set_config the missing-key text is nested inside the invalid-args form.
    const Row rows[] = {
        {"missing monitor", "get_frame", nlohmann::json::object(),
         "command get_frame missing required key monitor"},
        {"negative",
         "get_frame",
         {{"monitor", -1}},
         "invalid args `monitor` for command `get_frame`: invalid value: integer `-1`, "
         "expected u32"},
        {"fraction",
         "get_frame",
         {{"monitor", 1.5}},
         "invalid args `monitor` for command `get_frame`: invalid type: floating point `1.5`, "
         "expected u32"},
        {"number as string",
         "get_frame",
         {{"monitor", "5"}},
         "invalid args `monitor` for command `get_frame`: invalid type: string \"5\", "
         "expected u32"},
        {"above u32",
         "get_frame",
         {{"monitor", 4294967296}},
         "invalid args `monitor` for command `get_frame`: invalid value: integer `4294967296`, "
         "expected u32"},
        {"null",
         "get_frame",
         {{"monitor", nullptr}},
         "invalid args `monitor` for command `get_frame`: invalid type: null, expected u32"},
        {"second of three missing",
         "overlay_ready",
         {{"monitor", 1}, {"drawMs", 3}},
         "command overlay_ready missing required key fetchMs"},
        {"first failure wins",
         "overlay_ready",
         {{"monitor", "1"}},
         "invalid args `monitor` for command `overlay_ready`: invalid type: string \"1\", "
         "expected u32"},
        {"text not a string",
         "set_clipboard_text",
         {{"text", 5}},
         "invalid args `text` for command `set_clipboard_text`: invalid type: integer `5`, "
         "expected a string"},
        {"url missing",
         "open_url",
         {{"URL", "https://a"}},
         "command open_url missing required key url"},
        {"ocr height missing",
         "ocr_region",
         {{"monitor", 1}, {"x", 0}, {"y", 0}, {"width", 4}},
         "command ocr_region missing required key height"},
        {"factor not a number",
         "pin_scale",
         {{"factor", "2"}},
         "invalid args `factor` for command `pin_scale`: invalid type: string \"2\", "
         "expected f64"},
        {"config missing", "set_config", nlohmann::json::object(),
         "invalid args `config` for command `set_config`: command set_config missing required key "
         "config"},
        {"arguments not an object", "get_frame", nlohmann::json::array({1}),
         "command get_frame missing required key monitor"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = std::make_shared<RecordingResponder>();
        // Caller "pin-1" gets the window-only commands past the caller check, so only their
        // arguments are judged.
        EXPECT_TRUE(dispatch_command(app, json_call(row.command, row.args, r, "pin-1")));
        ASSERT_EQ(r->count(), 1u);
        EXPECT_EQ(r->replies[0].kind, Reply::Kind::Error);
        EXPECT_EQ(r->replies[0].text, row.expected);
    }
}

// json_unexpected writes doubles in plain decimal with at least one fractional digit and never
// with an exponent: 60.0 keeps ".0", 1e21 becomes 22 digits, and 1.5e-7 becomes 0.00000015.
TEST(ArgumentErrorText, FloatsAreWrittenInDecimalFormWithAPoint) {
    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {60.0, "floating point `60.0`"},
        {1.5, "floating point `1.5`"},
        {0.1, "floating point `0.1`"},
        {-2.0, "floating point `-2.0`"},
        {1e21, "floating point `1000000000000000000000.0`"},
        {1.5e-7, "floating point `0.00000015`"},
        {123456.789, "floating point `123456.789`"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(json_unexpected(nlohmann::json(row.value)), row.expected);
    }
}

// A table whose bodies record that they ran, to see what validation lets through.
int g_body_runs = 0;
// Bumps the run counter and echoes monitor; the dereference relies on validation having passed a
// u32 monitor before the body runs.
Reply counting_body(App&, const CommandCall& call) {
    ++g_body_runs;
    return Reply::json_value(*take_u32(call, "monitor"));
}
// Throws a standard exception, whose message should reach the error text.
Reply throwing_body(App&, const CommandCall&) {
    throw std::runtime_error("boom");
}
// Throws a non-standard value, which carries no message.
Reply throwing_other_body(App&, const CommandCall&) {
    throw 42;
}
// Replies from a pool task; the call is moved into the task so that its responder outlives the
// dispatch.
void async_body(App& app, CommandCall call, const CallArgs&) {
    app.pool->submit([call = std::move(call)] { call.responder->reply(Reply::json("true")); });
}
// Fails before it gives any task to the pool, so the dispatcher itself must catch the throw.
void throwing_async_body(App&, CommandCall, const CallArgs&) {
    throw std::runtime_error("no task");
}
// Echoes the caller label; it is dereferenced only for the window-only row, whose callers must
// have a label.
Reply window_body(App&, const CommandCall& call) {
    return Reply::json_value(*call.caller_label);
}

const CommandTable& test_table() {
    // Columns: name, argument specs, window-only flag, reply form, synchronous body, then an
    // optional asynchronous body in place of a null synchronous one.
    static const CommandTable table = {
        {"count", {{"monitor", ArgType::U32}}, false, ReplyForm::Value, counting_body},
        {"throws", {}, false, ReplyForm::Value, throwing_body},
        {"throws_other", {}, false, ReplyForm::Value, throwing_other_body},
        {"later", {}, false, ReplyForm::Value, nullptr, async_body},
        {"throws_async", {}, false, ReplyForm::Value, nullptr, throwing_async_body},
        {"pinned", {{"monitor", ArgType::U32}}, true, ReplyForm::Value, window_body},
    };
    return table;
}

TEST_F(DispatcherTest, BodyRunsOnlyAfterItsArgumentsPassAndIgnoresExtraMembers) {
    g_body_runs = 0;
    // 1.0 is a floating point value, not a u32, so it is refused before the body runs, yet it
    // still gets an error reply.
    EXPECT_TRUE(
        dispatch_with(test_table(), app, json_call("count", {{"monitor", 1.0}}, responder)));
    EXPECT_EQ(g_body_runs, 0);
    // Members the command does not declare, such as "extra", are ignored rather than refused.
    EXPECT_TRUE(dispatch_with(test_table(), app,
                              json_call("count", {{"monitor", 7}, {"extra", "x"}}, responder)));
    EXPECT_EQ(g_body_runs, 1);
    // Two replies in all: the first call's error and the second call's value.
    ASSERT_EQ(responder->count(), 2u);
    EXPECT_EQ(responder->replies[1].kind, Reply::Kind::Json);
    EXPECT_EQ(responder->replies[1].text, "7");
}

TEST_F(DispatcherTest, ThrowingBodiesBecomeOneErrorReply) {
    struct Row {
        const char* command;
        const char* expected;
    };
    // A standard exception adds ": " and its message after "failed"; any other thrown value leaves
    // just "failed". An asynchronous body that throws is caught in the same way.
    const Row rows[] = {
        {"throws", "command throws failed: boom"},
        {"throws_other", "command throws_other failed"},
        {"throws_async", "command throws_async failed: no task"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        auto r = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(
            dispatch_with(test_table(), app, json_call(row.command, nlohmann::json::object(), r)));
        ASSERT_EQ(r->count(), 1u);
        EXPECT_EQ(r->replies[0].kind, Reply::Kind::Error);
        EXPECT_EQ(r->replies[0].text, row.expected);
    }
}

TEST_F(DispatcherTest, AsynchronousBodyAnswersLaterFromThePool) {
    // One worker; the stack pool outlives the call because the test waits for its reply before
    // returning.
    WorkerPool pool(1);
    app.pool = &pool;
    EXPECT_TRUE(dispatch_with(test_table(), app, json_call("later", {}, responder)));
    // The reply comes from the pool thread, so the test polls up to 500 × 2 ms, about one second,
    // instead of reading the responder at once.
    for (int i = 0; i < 500 && responder->count() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(responder->count(), 1u);
    EXPECT_EQ(responder->replies[0].text, "true");
}

TEST_F(DispatcherTest, WindowCommandsNeedAWindowCallerBeforeTheirArguments) {
    // "pinned" is given neither a caller nor its monitor, and the reply is the caller error, not a
    // missing-key one: the caller is judged first.
    EXPECT_TRUE(dispatch_with(test_table(), app, json_call("pinned", {}, responder, std::nullopt)));
    // The real pin_close row follows the same rule.
    EXPECT_TRUE(dispatch("pin_close", nlohmann::json::object(), std::nullopt));
    EXPECT_TRUE(dispatch_with(
        test_table(), app, json_call("pinned", {{"monitor", 1}}, responder, std::string("pin-3"))));
    ASSERT_EQ(responder->count(), 3u);
    EXPECT_EQ(responder->replies[0].text, "command pinned must be called from a window");
    EXPECT_EQ(responder->replies[1].text, "command pin_close must be called from a window");
    EXPECT_EQ(responder->replies[2].kind, Reply::Kind::Json);
    // The caller label comes back as a JSON string, quotes included.
    EXPECT_EQ(responder->replies[2].text, "\"pin-3\"");
}

} // namespace
} // namespace zorvi
