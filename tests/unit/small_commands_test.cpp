/*
 * Calls the small command handlers (open_url, set_clipboard_text, app_info, pick_folder and the
 * screen-capture commands) directly and checks the Reply each returns: its kind (Null, Error or
 * Json) and its text. The fixture points the App's platform slots at fakes that record what they
 * were asked and can be told to fail. The pure helpers app_info_json, error_text and
 * write_error_text are tested without the fixture. Row tables with SCOPED_TRACE name the case
 * behind any failing expectation.
 */
#include "commands/error_text.h"
#include "commands/small_commands.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_opener.h"
#include "fakes/fake_panels.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_shell.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zorvi {
namespace {

class SmallCommands : public ::testing::Test {
protected:
    // The fakes are declared before app, so they are built before it and destroyed after it. The
    // pointers set here therefore never outlive what they point at.
    SmallCommands() {
        app.platform.shell = &shell;
        app.platform.clipboard = &clipboard;
        app.platform.panels = &panels;
        app.platform.opener = &opener;
        app.platform.screen = &screen;
    }

    // Leaves caller_label at its default. Tests that need a parent window set it on the returned
    // call.
    static CommandCall call_with(const char* name, nlohmann::json args) {
        CommandCall call;
        call.name = name;
        call.payload = std::move(args);
        return call;
    }

    FakeShell shell;
    FakeClipboard clipboard;
    FakePanels panels;
    FakeOpener opener;
    FakeScreen screen;
    App app;
};

// The reply text is streamed as the failure message, so an unexpected error shows what it said.
void expect_null(const Reply& reply) {
    EXPECT_EQ(reply.kind, Reply::Kind::Null) << reply.text;
}

void expect_error(const Reply& reply, const std::string& text) {
    EXPECT_EQ(reply.kind, Reply::Kind::Error);
    EXPECT_EQ(reply.text, text);
}

void expect_json(const Reply& reply, const std::string& text) {
    EXPECT_EQ(reply.kind, Reply::Kind::Json);
    EXPECT_EQ(reply.text, text);
}

TEST_F(SmallCommands, OpenUrlStartsOnlyHttpAndHttpsAddressesUnchanged) {
    struct Row {
        const char* name;
        std::string url;
        bool accepted;
    };
    using namespace std::string_literals;
    const Row rows[] = {
        {"http", "http://example.com/a?b=c d", true},
        {"https", "https://例子.测试/路径", true},
        {"scheme alone", "http://", true},
        {"secure scheme alone", "https://", true},
        {"capital scheme", "HTTP://example.com", false},
        {"capital secure scheme", "Https://example.com", false},
        {"second slash missing", "http:/example.com", false},
        {"secure, second slash missing", "https:/example.com", false},
        {"no scheme", "example.com", false},
        {"other scheme", "file:///etc/passwd", false},
        {"leading blank", " http://example.com", false},
        {"empty", "", false},
        {"six bytes", "http:/", false},
        // The opener takes a C string: it would open the address cut at the NUL.
        {"NUL inside", "http://a.example/\0rest"s, false},
        {"NUL at the end", "https://a.example\0"s, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The list is cleared for each row, so the size check counts only this row's call.
        opener.opened.clear();
        Reply reply = open_url(app, row.url);
        if (row.accepted) {
            expect_null(reply);
            ASSERT_EQ(opener.opened.size(), 1u);
            // The opener receives the address byte for byte, with no encoding.
            EXPECT_EQ(opener.opened[0], row.url);
        } else {
            expect_error(reply, "只允许打开 http(s) 链接");
            EXPECT_TRUE(opener.opened.empty());
        }
    }
}

TEST_F(SmallCommands, OpenUrlRepliesTheSystemsTextWhenTheOpenerCannotStart) {
    // With a start failure, the reply is the opener's own text, not the fixed http(s) message.
    opener.fail_start = "Failed to execute child process “xdg-open” (No such file or directory)";
    expect_error(open_url(app, "https://example.com"),
                 "Failed to execute child process “xdg-open” (No such file or directory)");
}

TEST_F(SmallCommands, SetClipboardTextReplacesTheContentsOrRepliesTheShortText) {
    // The clipboard starts out holding an image, so this success shows that text replaces contents
    // of another kind.
    clipboard.contents = FakeClipboard::Image{{1, 1, {0, 0, 0, 255}}, {}};
    expect_null(set_clipboard_text(app, "第一行\nline"));
    EXPECT_EQ(std::get<std::string>(clipboard.contents), "第一行\nline");

    struct Row {
        const char* name;
        std::optional<std::string> fail_open;
        std::optional<std::string> fail_write;
        const char* reply;
    };
    // An open failure and a write failure map to two different short replies, and the fake's
    // detail text does not appear in either.
    const Row rows[] = {
        {"no clipboard", "cannot open display", std::nullopt, "打开剪贴板失败"},
        {"write refused", std::nullopt, "selection owner not set", "写入剪贴板失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clipboard.fail_open = row.fail_open;
        clipboard.fail_write = row.fail_write;
        expect_error(set_clipboard_text(app, "new"), row.reply);
        // After each failure the earlier text is still there, so a failed call leaves the contents
        // untouched.
        EXPECT_EQ(std::get<std::string>(clipboard.contents), "第一行\nline");
    }
}

// app_info_json takes the version, config path, save folder and a HOME that may be null. It writes
// the four members in a fixed order with no blanks.
TEST(AppInfoJson, WritesTheFourMembersInOrderWithLossyPathsAndEscapes) {
    struct Row {
        const char* name;
        const char* config_path;
        const char* save_dir;
        const char* home;
        const char* want;
    };
    // In the second row, byte 0xFF becomes U+FFFD (EF BF BD), quotes and backslashes are escaped,
    // the tab becomes \t, and the valid é is kept. A HOME that is unset, or is not UTF-8, gives an
    // empty string rather than a replaced one.
    const Row rows[] = {
        {"plain", "/home/ann/.config/app.zorvi.desktop/config.json", "/home/ann/Desktop",
         "/home/ann",
         R"({"version":"0.1.0","config_path":"/home/ann/.config/app.zorvi.desktop/config.json",)"
         R"("default_save_dir":"/home/ann/Desktop","home":"/home/ann"})"},
        {"invalid bytes become U+FFFD, quotes and controls escaped", "/h/\xFF\"q\"/config.json",
         "/h/\\tab\t", "/h/\xC3\xA9",
         "{\"version\":\"0.1.0\",\"config_path\":\"/h/\xEF\xBF\xBD\\\"q\\\"/config.json\","
         "\"default_save_dir\":\"/h/\\\\tab\\t\",\"home\":\"/h/\xC3\xA9\"}"},
        {"HOME not set", "/tmp/x/app.zorvi.desktop/config.json", "/tmp/x", nullptr,
         R"({"version":"0.1.0","config_path":"/tmp/x/app.zorvi.desktop/config.json",)"
         R"("default_save_dir":"/tmp/x","home":""})"},
        {"HOME not UTF-8", "/c.json", "/d", "/home/\xFF",
         R"({"version":"0.1.0","config_path":"/c.json","default_save_dir":"/d","home":""})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(app_info_json("0.1.0", row.config_path, row.save_dir, row.home), row.want);
    }
}

TEST_F(SmallCommands, AppInfoReadsHomeAndTheSaveFolderFromTheEnvironment) {
    // ScopedEnv with a name and a value sets the variable for its scope. A nullptr value unsets
    // it.
    ScopedEnv tmp("TMPDIR", "/tmp/zorvi-unit");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    {
        ScopedEnv home("HOME", "/home/ann");
        // The config path is XDG_CONFIG_HOME plus /app.zorvi.desktop/config.json, and the default
        // save folder is HOME/Desktop.
        expect_json(app_info(app, call_with("app_info", nlohmann::json::object())),
                    R"({"version":"0.1.0","config_path":"/cfg/app.zorvi.desktop/config.json",)"
                    R"("default_save_dir":"/home/ann/Desktop","home":"/home/ann"})");
    }
    {
        ScopedEnv home("HOME", nullptr);
        // Without HOME, the default save folder falls back to TMPDIR and home is empty.
        expect_json(app_info(app, call_with("app_info", nlohmann::json::object())),
                    R"({"version":"0.1.0","config_path":"/cfg/app.zorvi.desktop/config.json",)"
                    R"("default_save_dir":"/tmp/zorvi-unit","home":""})");
    }
}

TEST_F(SmallCommands, PickFolderPromptsByLanguageStartsInTheSaveFolderAndRepliesTheChoice) {
    ScopedEnv home("HOME", "/home/ann");
    struct Row {
        const char* name;
        const char* language;
        const char* save_dir;
        const char* prompt;
        const char* cancel;
        const char* start;
    };
    // Only the exact language "zh" gets Chinese labels, so "zh-Hans" and "ZH" are English. An
    // empty save_dir starts at HOME/Desktop. Blanks are trimmed, including U+3000 and tab, and
    // "~/pics" is passed on without tilde expansion.
    const Row rows[] = {
        {"Chinese", "zh", "", "选择", "取消", "/home/ann/Desktop"},
        {"Chinese script tag is not Chinese", "zh-Hans", "", "Choose", "Cancel",
         "/home/ann/Desktop"},
        {"English", "en", "\u3000 /data/shots \t", "Choose", "Cancel", "/data/shots"},
        {"capital ZH", "ZH", "~/pics", "Choose", "Cancel", "~/pics"},
    };
    // The fake panel answers every row with the same path, and the reply is that path as a JSON
    // string.
    panels.answer = "/data/选好的";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        panels.asks.clear();
        Config config;
        config.general.language = row.language;
        config.capture.save_dir = row.save_dir;
        app.state.config.set(config);
        CommandCall call = call_with("pick_folder", nlohmann::json::object());
        call.caller_label = "settings";
        expect_json(pick_folder(app, call), "\"/data/选好的\"");
        ASSERT_EQ(panels.asks.size(), 1u);
        EXPECT_EQ(panels.asks[0].kind, "folder");
        EXPECT_EQ(panels.asks[0].name, row.prompt);
        EXPECT_EQ(panels.asks[0].cancel_label, row.cancel);
        // The caller's label becomes the panel's parent window.
        EXPECT_EQ(panels.asks[0].parent, std::optional<std::string>("settings"));
        EXPECT_EQ(panels.asks[0].folder, std::optional<std::string>(row.start));
    }
}

TEST_F(SmallCommands, PickFolderRepliesNullOnCancelAndTextForAPathThatIsNotUtf8) {
    // Without an answer the panel counts as cancelled, and the reply is Null.
    panels.answer.reset();
    expect_null(pick_folder(app, call_with("pick_folder", nlohmann::json::object())));
    panels.answer = "/data/\xFF";
    // A chosen path that is not UTF-8 is still returned, with the bad byte replaced by U+FFFD.
    expect_json(pick_folder(app, call_with("pick_folder", nlohmann::json::object())),
                "\"/data/\xEF\xBF\xBD\"");
}

TEST_F(SmallCommands, ScreenCaptureCommandsAskTheScreenAndOpenThePrivacyPage) {
    // The fake screen grants access unless told otherwise, so the first status reply is true.
    expect_json(screen_capture_status(app, call_with("screen_capture_status", {})), "true");
    screen.access_answers = {false};
    expect_json(screen_capture_status(app, call_with("screen_capture_status", {})), "false");
    // Asking never prompts.
    EXPECT_EQ(screen.access_requests, 0);
    EXPECT_EQ(opener.privacy_panes, 0);
    // Opening the settings goes through the opener's privacy pane, which is counted once per call.
    expect_null(open_screen_capture_settings(app, call_with("open_screen_capture_settings", {})));
    EXPECT_EQ(opener.privacy_panes, 1);
}

TEST(ErrorTexts, ErrorTextIsTheOutermostMessageAndWriteErrorTextFillsItsTemplate) {
    // error_text gives the outermost message of a wrapped error, not its inner cause.
    Error refused = Error("selection owner refused").wrap("写入剪贴板失败");
    EXPECT_EQ(error_text(refused), "写入剪贴板失败");
    EXPECT_EQ(error_text(Error("Command nope not found")), "Command nope not found");

    const std::error_code denied(EACCES, std::generic_category());
    // A true first argument selects the Chinese template and false the English one. The system's
    // text and errno are appended: EACCES is 13, giving "Permission denied (os error 13)".
    EXPECT_EQ(write_error_text(true, denied), "写文件失败：Permission denied (os error 13)");
    EXPECT_EQ(write_error_text(false, denied),
              "Could not write file: Permission denied (os error 13)");
    const std::error_code full(ENOSPC, std::generic_category());
    EXPECT_EQ(write_error_text(false, full),
              "Could not write file: No space left on device (os error 28)");
}

} // namespace
} // namespace zorvi
