/*
 * Tests the set_config and get_config commands against fakes for the shell, hot-key facility,
 * login item and menu items, with config_file_path redirected into a temporary folder through
 * XDG_CONFIG_HOME and HOME. set_config works in a fixed order the tests pin down: it reads the
 * argument and checks the size of the file it would write, then swaps the hot key, then updates
 * the login item, then writes the file, and only after that replaces the stored record, retitles
 * menu and settings window when the language changed, and sends a reset to every overlay. A failed
 * step stops there: earlier side effects stay, except a refused hot key, which is put back.
 * get_config reports the stored record with launch_at_login read live from the login item.
 */
#include "base/log.h"
#include "commands/config_commands.h"
#include "config/config_file.h"
#include "context/app.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/fake_login_item.h"
#include "fakes/fake_shell.h"
#include "fakes/scoped_env.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace zorvi {
namespace {

using nlohmann::json;

// Keeps every text it is given, so a test can tell whether a language change reached the menu.
class FakeMenuItem : public MenuItem {
public:
    void set_text(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// The stored record of most cases: the default one.
constexpr const char* k_default_reply =
    R"({"general":{"language":"en","launch_at_login":false},"hotkeys":{"capture":"Cmd+Shift+A"},)"
    R"("capture":{"save_dir":"","auto_save":false,"mode_bar":true,"magnifier":true,)"
    R"("ocr_lang":"zh-Hans"}})";

// The written file must match this byte for byte: two-space indent, fields in the same order as
// the reply, and a final newline.
constexpr const char* k_default_file = R"({
  "general": {
    "language": "en",
    "launch_at_login": false
  },
  "hotkeys": {
    "capture": "Cmd+Shift+A"
  },
  "capture": {
    "save_dir": "",
    "auto_save": false,
    "mode_bar": true,
    "magnifier": true,
    "ocr_lang": "zh-Hans"
  }
}
)";

// A submitted record in the object form the settings page sends.
json record(const std::string& language, bool launch, const std::string& hotkey,
            const std::string& ocr_lang = "zh-Hans") {
    // Only language, launch at login, hot key and recognition language vary; the other capture
    // fields stay at the values the default records hold.
    return {{"general", {{"language", language}, {"launch_at_login", launch}}},
            {"hotkeys", {{"capture", hotkey}}},
            {"capture",
             {{"save_dir", ""},
              {"auto_save", false},
              {"mode_bar", true},
              {"magnifier", true},
              {"ocr_lang", ocr_lang}}}};
}

Config stored_record(const std::string& language, const std::string& hotkey) {
    Config c;
    c.general.language = language;
    c.hotkeys.capture = hotkey;
    return c;
}

class ConfigCommands : public ::testing::Test {
protected:
    // Redirecting both variables keeps config_file_path inside the temporary folder, so no test
    // touches a real file.
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
        env.set("HOME", (tmp.path() / "home").string());
        app.platform.shell = &shell;
        app.platform.hotkeys = &hotkeys;
        app.platform.login_item = &login;
        app.state.capture_item.set(capture_item);
        app.state.settings_item.set(settings_item);
        app.state.quit_item.set(quit_item);
        // Two hidden overlays, so the per-overlay reset events can be counted and ordered.
        for (const char* label : {"overlay-0", "overlay-1"}) {
            WindowDesc d;
            d.label = label;
            d.kind = WindowKind::Overlay;
            d.visible = false;
            ASSERT_TRUE(shell.build_window(d));
        }
        // Holding the default key stands for the registration start-up would have made.
        hotkeys.hold("Cmd+Shift+A");
        set_log_sink([this](const std::string& line) { log.push_back(line); });
    }
    // Clears the sink so the lambda holding this fixture is not called after the fixture is gone.
    void TearDown() override { set_log_sink({}); }

    // Makes the record the stored one, with its hot key registered, as set-up leaves it.
    void store(const Config& c) {
        app.state.config.set(c);
        // Holding the new record's key keeps the facility in step with the stored record, so a
        // later swap starts by unregistering it.
        hotkeys.hold(c.hotkeys.capture);
    }
    Reply set(const json& config) {
        CommandCall call;
        call.name = "set_config";
        call.payload = json{{"config", config}};
        return set_config(app, call);
    }
    Reply get() {
        CommandCall call;
        call.name = "get_config";
        call.payload = json::object();
        return get_config(app, call);
    }
    // nullopt when the file cannot be opened, which expect_nothing_stored takes to mean no file
    // was written.
    std::optional<std::string> file_text() {
        std::ifstream in(config_file_path(), std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A "title " entry in the shell log or any text on a menu item counts as a retitle.
    bool retitled() {
        for (const auto& entry : shell.log) {
            if (entry.starts_with("title ")) {
                return true;
            }
        }
        return !capture_item->texts.empty() || !settings_item->texts.empty() ||
               !quit_item->texts.empty();
    }
    // What every failed step leaves alone: the stored record, the file, the menu and the pages.
    void expect_nothing_stored(const Config& old) {
        EXPECT_EQ(app.state.config.get(), old);
        EXPECT_EQ(file_text(), std::nullopt);
        EXPECT_FALSE(retitled());
        // No events means no overlay was sent a reset.
        EXPECT_TRUE(shell.events.empty());
    }

    TempFolder tmp;
    ScopedEnv env;
    FakeShell shell;
    FakeHotKeys hotkeys;
    FakeLoginItem login;
    std::shared_ptr<FakeMenuItem> capture_item = std::make_shared<FakeMenuItem>();
    std::shared_ptr<FakeMenuItem> settings_item = std::make_shared<FakeMenuItem>();
    std::shared_ptr<FakeMenuItem> quit_item = std::make_shared<FakeMenuItem>();
    std::vector<std::string> log;
    // Declared last so it is destroyed first, before the fakes it holds pointers to.
    App app;
};

TEST_F(ConfigCommands, UnchangedRecordIsStillWrittenAndResetsEveryOverlay) {
    // A file the reader took only the hot key from: the whole record replaces it.
    std::filesystem::create_directories(config_file_path().parent_path());
    // Extra fields in the old file are not kept: the file is rewritten from the whole record.
    std::ofstream(config_file_path()) << R"({"hotkey": "Cmd+Shift+A", "extra": 1})";
    WindowDesc settings;
    settings.label = "settings";
    ASSERT_TRUE(shell.build_window(settings));

    Reply reply = set(record("en", false, "Cmd+Shift+A"));

    EXPECT_EQ(reply.kind, Reply::Kind::Json);
    EXPECT_EQ(reply.text, k_default_reply);
    EXPECT_EQ(file_text(), k_default_file);
    // The reset goes to the overlays only, in build order; the settings window built above gets
    // none.
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[0].label, "overlay-0");
    EXPECT_EQ(shell.events[1].label, "overlay-1");
    for (const auto& e : shell.events) {
        EXPECT_EQ(e.event, "zorvi://reset");
        EXPECT_EQ(e.payload, "null");
    }
    // The key and the login state already match the record, so neither facility is called, yet the
    // file is still written.
    EXPECT_TRUE(hotkeys.calls.empty());
    EXPECT_TRUE(login.calls.empty());
    EXPECT_FALSE(retitled());
    EXPECT_TRUE(log.empty());
}

// A changed recognition language alone is stored and written and still resets the overlays, but
// the display language is unchanged, so nothing is retitled.
TEST_F(ConfigCommands, OnlyTheRecognitionLanguageChangedWritesWithoutRetitle) {
    Reply reply = set(record("en", false, "Cmd+Shift+A", "ja"));

    EXPECT_EQ(reply.text,
              R"({"general":{"language":"en","launch_at_login":false},"hotkeys":{"capture":)"
              R"("Cmd+Shift+A"},"capture":{"save_dir":"","auto_save":false,"mode_bar":true,)"
              R"("magnifier":true,"ocr_lang":"ja"}})");
    EXPECT_EQ(app.state.config.get().capture.ocr_lang, "ja");
    EXPECT_NE(file_text().value_or("").find(R"("ocr_lang": "ja")"), std::string::npos);
    EXPECT_EQ(shell.events.size(), 2u);
    EXPECT_TRUE(hotkeys.calls.empty());
    EXPECT_FALSE(retitled());
}

TEST_F(ConfigCommands, HotKeyLosesSurroundingBlanksBeforeItIsSwapped) {
    struct Row {
        const char* name;
        std::string submitted;
        std::string stored;
        // As the facility is given it.
        std::string chord;
        std::string capture_text;
    };
    // Blanks on both sides are trimmed before the swap. An all-blank key falls back to Cmd+Shift+A
    // rather than keeping the stored Alt+Q; the facility and the menu text get it as
    // Super+Shift+A, while the record and file keep the Cmd form.
    const Row rows[] = {
        {"blanks around", " \tCtrl+Alt+K\xE3\x80\x80", "Ctrl+Alt+K", "Ctrl+Alt+K",
         "Capture  Ctrl+Alt+K"},
        {"blanks only", "   ", "Cmd+Shift+A", "Super+Shift+A", "Capture  Super+Shift+A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store(stored_record("en", "Alt+Q"));
        hotkeys.calls.clear();
        capture_item->texts.clear();
        log.clear();

        Reply reply = set(record("en", false, row.submitted));

        ASSERT_EQ(reply.kind, Reply::Kind::Json) << reply.text;
        EXPECT_NE(reply.text.find(R"("capture":")" + row.stored + "\""), std::string::npos);
        EXPECT_EQ(app.state.config.get().hotkeys.capture, row.stored);
        EXPECT_NE(file_text().value_or("").find(R"("capture": ")" + row.stored + "\""),
                  std::string::npos);
        // The old key is unregistered before the new one is registered.
        EXPECT_EQ(hotkeys.calls,
                  (std::vector<std::string>{"unregister Alt+Q", "register " + row.chord}));
        EXPECT_EQ(hotkeys.active, row.chord);
        EXPECT_EQ(log, std::vector<std::string>{"[zorvi] 热键改为 " + row.stored + "\n"});
        EXPECT_EQ(capture_item->texts, std::vector<std::string>{row.capture_text});
    }
}

TEST_F(ConfigCommands, LanguageChangeRetitlesMenuAndSettingsWindow) {
    struct Row {
        const char* name;
        std::string stored_language;
        std::string submitted;
        std::string kept;
        std::vector<std::string> menu;
        std::string title;
    };
    // Only exactly "zh" selects Chinese; any other value, "zh-CN" included, is stored as "en".
    // Since the kept language differs from the stored one in both rows, the three menu items and
    // the settings window title are reset once each.
    const Row rows[] = {
        {"region suffix stored as en",
         "zh",
         "zh-CN",
         "en",
         {"Capture  Super+Shift+A", "Settings…", "Quit Zorvi"},
         "Zorvi Settings"},
        {"exactly zh",
         "en",
         "zh",
         "zh",
         {"截图  Super+Shift+A", "设置…", "退出 Zorvi"},
         "Zorvi 设置"},
    };
    WindowDesc settings;
    settings.label = "settings";
    ASSERT_TRUE(shell.build_window(settings));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shell.set_title("settings", "old");
        capture_item->texts.clear();
        settings_item->texts.clear();
        quit_item->texts.clear();
        store(stored_record(row.stored_language, "Cmd+Shift+A"));

        Reply reply = set(record(row.submitted, false, "Cmd+Shift+A"));

        ASSERT_EQ(reply.kind, Reply::Kind::Json) << reply.text;
        EXPECT_NE(reply.text.find(R"("language":")" + row.kept + "\""), std::string::npos);
        EXPECT_EQ(app.state.config.get().general.language, row.kept);
        EXPECT_EQ(capture_item->texts, std::vector<std::string>{row.menu[0]});
        EXPECT_EQ(settings_item->texts, std::vector<std::string>{row.menu[1]});
        EXPECT_EQ(quit_item->texts, std::vector<std::string>{row.menu[2]});
        EXPECT_EQ(shell.windows.at("settings").title, row.title);
        EXPECT_TRUE(hotkeys.calls.empty());
    }
}

TEST_F(ConfigCommands, RefusedHotKeyPutsTheOldOneBackAndChangesNothingElse) {
    struct Row {
        const char* name;
        std::string language;
        std::string hotkey;
        std::string error;
        std::vector<std::string> calls;
    };
    // A refused swap: the old key is unregistered, the new one fails to register, and the old one
    // is registered again.
    const std::vector<std::string> swapped_back = {"unregister Super+Shift+A",
                                                   "register Ctrl+Alt+T", "register Super+Shift+A"};
    // The error text follows the submitted language; the facility's own text is embedded
    // unchanged.
    const Row rows[] = {
        {"taken, Chinese", "zh", "Ctrl+Alt+T",
         "快捷键 Ctrl+Alt+T 无法注册：Ctrl+Alt+T is already taken by another "
         "application。可能被其他"
         "应用占用",
         swapped_back},
        {"taken, English", "en", "Ctrl+Alt+T",
         "Could not register Ctrl+Alt+T: Ctrl+Alt+T is already taken by another application. It "
         "may be "
         "in use by another app",
         swapped_back},
        // Read before anything is unregistered: the old key is never given up for it.
        {"does not parse, English",
         "en",
         "Ctrl+Foo",
         "Could not register Ctrl+FOO: invalid hot key \"Ctrl+Foo\": unknown key \"Foo\". It may "
         "be "
         "in use by another app",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Config old = stored_record(row.language, "Cmd+Shift+A");
        store(old);
        hotkeys.calls.clear();
        hotkeys.taken = {"Ctrl+Alt+T"};

        Reply reply = set(record(row.language, true, row.hotkey, "ja"));

        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        EXPECT_EQ(hotkeys.calls, row.calls);
        EXPECT_EQ(hotkeys.active, "Super+Shift+A");
        // The hot-key step runs before the login item, so its failure leaves the login item
        // untouched, and nothing is logged.
        EXPECT_TRUE(login.calls.empty());
        expect_nothing_stored(old);
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(ConfigCommands, LoginItemFailureKeepsTheNewHotKeyButNothingStored) {
    struct Row {
        const char* name;
        std::string language;
        LoginItemStatus state;
        std::optional<std::string> fail_text;
        std::vector<std::string> calls;
        std::string error;
    };
    // A failed login item update does not undo the hot-key swap: the new key stays active and its
    // log line is written, yet the record is neither stored nor written. An empty failure text is
    // reported as an unknown error; an unavailable login item gets no call at all and fails with
    // its own text.
    const Row rows[] = {
        {"refused, English",
         "en",
         LoginItemStatus::NotEnabled,
         "Permission denied",
         {"register"},
         "Could not update login item: Permission denied"},
        {"refused without a text, Chinese",
         "zh",
         LoginItemStatus::NotEnabled,
         "",
         {"register"},
         "设置登录项失败：未知错误"},
        {"no autostart folder, English",
         "en",
         LoginItemStatus::Unavailable,
         std::nullopt,
         {},
         "Could not update login item: SMAppService 不可用"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Config old = stored_record(row.language, "Cmd+Shift+A");
        store(old);
        login.state = row.state;
        login.fail_text = row.fail_text;
        login.calls.clear();
        log.clear();

        Reply reply = set(record(row.language, true, "Ctrl+Alt+K"));

        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        EXPECT_EQ(login.calls, row.calls);
        EXPECT_EQ(hotkeys.active, "Ctrl+Alt+K");
        EXPECT_EQ(log, std::vector<std::string>{"[zorvi] 热键改为 Ctrl+Alt+K\n"});
        expect_nothing_stored(old);
        // get_config still reports the old key, because the stored record was not replaced.
        EXPECT_NE(get().text.find(R"("capture":"Cmd+Shift+A")"), std::string::npos);
    }
}

TEST_F(ConfigCommands, LoginItemIsChangedOnlyWhenItDiffersFromTheWantedState) {
    struct Row {
        const char* name;
        LoginItemStatus state;
        bool wanted;
        std::vector<std::string> calls;
        LoginItemStatus after;
    };
    // The login item is called only when its live state differs from the wanted one; an
    // unavailable one that is wanted off is left alone and the set succeeds.
    const Row rows[] = {
        {"on, wanted on", LoginItemStatus::Enabled, true, {}, LoginItemStatus::Enabled},
        {"off, wanted on",
         LoginItemStatus::NotEnabled,
         true,
         {"register"},
         LoginItemStatus::Enabled},
        {"on, wanted off",
         LoginItemStatus::Enabled,
         false,
         {"unregister"},
         LoginItemStatus::NotEnabled},
        {"off, wanted off", LoginItemStatus::NotEnabled, false, {}, LoginItemStatus::NotEnabled},
        {"unavailable, wanted off",
         LoginItemStatus::Unavailable,
         false,
         {},
         LoginItemStatus::Unavailable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        login.state = row.state;
        login.calls.clear();

        Reply reply = set(record("en", row.wanted, "Cmd+Shift+A"));

        ASSERT_EQ(reply.kind, Reply::Kind::Json) << reply.text;
        EXPECT_EQ(login.calls, row.calls);
        EXPECT_EQ(login.state, row.after);
        EXPECT_EQ(app.state.config.get().general.launch_at_login, row.wanted);
    }
}

TEST_F(ConfigCommands, UnwritableFileFailsAfterHotKeyAndLoginItemChanged) {
    struct Row {
        const char* name;
        std::string language;
        std::string error;
    };
    const Row rows[] = {
        {"English", "en", "Could not write config: Is a directory (os error 21)"},
        {"Chinese", "zh", "写入配置失败：Is a directory (os error 21)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Tests run as root, whom file modes do not stop: a folder where the file should be
        // cannot be opened for writing by anyone.
        std::filesystem::create_directories(config_file_path());
        Config old = stored_record(row.language, "Cmd+Shift+A");
        store(old);
        login.state = LoginItemStatus::NotEnabled;

        Reply reply = set(record(row.language, true, "Ctrl+Alt+K"));

        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        // The hot key and login item were already changed when the write failed, and they stay
        // changed.
        EXPECT_EQ(hotkeys.active, "Ctrl+Alt+K");
        EXPECT_EQ(login.state, LoginItemStatus::Enabled);
        EXPECT_EQ(app.state.config.get(), old);
        EXPECT_FALSE(retitled());
        EXPECT_TRUE(shell.events.empty());
        // The reply mixes sources: launch_at_login true comes from the login item just enabled,
        // the hot key from the unchanged stored record.
        EXPECT_NE(get().text.find(R"("launch_at_login":true},"hotkeys":{"capture":"Cmd+Shift+A"})"),
                  std::string::npos);
        std::filesystem::remove_all(config_file_path());
    }
}

// A record whose file the next start could not load would be lost there with every other
// setting: such a record is refused before anything changes. The file's size counts as written,
// escapes included.
TEST_F(ConfigCommands, RecordsTheNextStartCouldNotLoadAreRefusedAndChangeNothing) {
    // Every record built here wants launch at login on, so a record that got past the size check
    // would call the login item.
    auto with = [](const std::string& language, const std::string& hotkey,
                   const std::string& save_dir) {
        json r = record(language, true, hotkey);
        r["capture"]["save_dir"] = save_dir;
        return r;
    };
    struct Row {
        const char* name;
        json submitted;
        std::string error;
    };
    // The rest of the file takes 257 bytes with an 11-byte hot key, since at the limit a save
    // folder of 1048319 bytes gives 1048576. A 2097152-byte folder with the 10-byte Ctrl+Alt+K
    // gives 2097408; a 1048331-byte hot key gives 257 - 11 + 1048331 = 1048577; 174762 control
    // characters written as six-byte escapes give 1048572 + 257 = 1048829.
    const Row rows[] = {
        {"a save folder of 2 MiB", with("en", "Ctrl+Alt+K", std::string(2 * 1024 * 1024, 'd')),
         "Settings too large to save: 2097408 bytes, at most 1048576"},
        {"a hot key one byte past the limit, in Chinese", with("zh", std::string(1048331, 'K'), ""),
         "设置过大，无法保存：1048577 字节，上限 1048576 字节"},
        {"control characters, six bytes each in the file",
         with("en", "Cmd+Shift+A", std::string(174762, '\x01')),
         "Settings too large to save: 1048829 bytes, at most 1048576"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store(Config{});
        login.state = LoginItemStatus::NotEnabled;
        hotkeys.calls.clear();

        Reply reply = set(row.submitted);

        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        // The size check comes before the hot-key and login steps, so neither facility is called.
        EXPECT_TRUE(hotkeys.calls.empty());
        EXPECT_TRUE(login.calls.empty());
        EXPECT_EQ(login.state, LoginItemStatus::NotEnabled);
        expect_nothing_stored(Config{});
    }

    // Exactly at the limit the record is stored, and the next start loads it back.
    Reply at_limit = set(with("en", "Cmd+Shift+A", std::string(1048319, 'd')));
    ASSERT_EQ(at_limit.kind, Reply::Kind::Json) << at_limit.text;
    ASSERT_TRUE(file_text().has_value());
    EXPECT_EQ(file_text()->size(), 1048576u);
    // Loading the file at exactly the limit gives back the stored record, save folder included.
    EXPECT_EQ(load_config(), app.state.config.get());
    EXPECT_EQ(load_config().capture.save_dir.size(), 1048319u);
}

TEST_F(ConfigCommands, UnreadableArgumentIsTheBridgesErrorAndChangesNothing) {
    struct Row {
        const char* name;
        json payload;
        std::string error;
    };
    // An argument that cannot be read into a record fails with a bridge-style error naming the
    // argument and the command, before any facility is called.
    const Row rows[] = {
        {"missing", json::object(),
         "invalid args `config` for command `set_config`: command set_config missing required key "
         "config"},
        {"not a record", json{{"config", 5}},
         "invalid args `config` for command `set_config`: invalid type: integer `5`, expected "
         "struct Config"},
        {"wrong field type", json{{"config", {{"capture", {{"auto_save", "yes"}}}}}},
         "invalid args `config` for command `set_config`: invalid type: string \"yes\", "
         "expected a boolean"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CommandCall call;
        call.name = "set_config";
        call.payload = row.payload;

        Reply reply = set_config(app, call);

        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        EXPECT_TRUE(hotkeys.calls.empty());
        EXPECT_TRUE(login.calls.empty());
        expect_nothing_stored(Config{});
    }
}

TEST_F(ConfigCommands, GetConfigReportsTheLiveLoginItem) {
    struct Row {
        const char* name;
        bool stored;
        LoginItemStatus state;
        const char* general;
    };
    // launch_at_login in the reply follows the live login item: true only when enabled, false when
    // not enabled or unavailable, whatever the stored record says. Reading it changes neither the
    // record nor the file and makes no login item call.
    const Row rows[] = {
        {"enabled outside the file", false, LoginItemStatus::Enabled,
         R"({"general":{"language":"en","launch_at_login":true},)"},
        {"removed outside the file", true, LoginItemStatus::NotEnabled,
         R"({"general":{"language":"en","launch_at_login":false},)"},
        {"no autostart folder", true, LoginItemStatus::Unavailable,
         R"({"general":{"language":"en","launch_at_login":false},)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Config c;
        c.general.launch_at_login = row.stored;
        store(c);
        login.state = row.state;

        Reply reply = get();

        EXPECT_EQ(reply.kind, Reply::Kind::Json);
        EXPECT_TRUE(reply.text.starts_with(row.general)) << reply.text;
        EXPECT_EQ(app.state.config.get().general.launch_at_login, row.stored);
        EXPECT_EQ(file_text(), std::nullopt);
        EXPECT_TRUE(login.calls.empty());
    }
}

} // namespace
} // namespace zorvi
