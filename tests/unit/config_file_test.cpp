/*
 * Tests the settings record end to end: its pretty file form and compact reply form, the tolerant
 * reader that turns any file text into a record, and the strict read_config checks with their
 * error texts. The ConfigFolder tests point XDG_CONFIG_HOME and HOME into a fresh temporary
 * folder, then check how load_config and save_config treat what they find there. Loading is
 * checked to create nothing and change nothing. Saving is checked for created folders, kept
 * refused files, cleared stale temporaries, preserved modes and links, and refused non-regular
 * targets. The path tests feed explicit PathInputs rows to the pure path functions, and a few
 * tests use the real environment through ScopedEnv.
 */
#include "config/config_file.h"
#include "config/config_paths.h"
#include "fakes/log_capture.h"
#include "fakes/plain_user.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

// The exact pretty form of a default Config: two-space indent, fields in declaration order, and a
// final newline, 258 bytes in all. Every save of Config{} below is compared against these bytes.
const char k_default_file[] = "{\n"
                              "  \"general\": {\n"
                              "    \"language\": \"en\",\n"
                              "    \"launch_at_login\": false\n"
                              "  },\n"
                              "  \"hotkeys\": {\n"
                              "    \"capture\": \"Cmd+Shift+A\"\n"
                              "  },\n"
                              "  \"capture\": {\n"
                              "    \"save_dir\": \"\",\n"
                              "    \"auto_save\": false,\n"
                              "    \"mode_bar\": true,\n"
                              "    \"magnifier\": true,\n"
                              "    \"ocr_lang\": \"zh-Hans\"\n"
                              "  }\n"
                              "}\n";

// The compact form of the same default record, with no white space and no final newline, 187
// bytes. It is split into three raw literals only to keep lines short; the pieces concatenate into
// one string.
const char k_default_reply[] =
    R"({"general":{"language":"en","launch_at_login":false},"hotkeys":{"capture":"Cmd+Shift+A"},)"
    R"("capture":{"save_dir":"","auto_save":false,"mode_bar":true,"magnifier":true,)"
    R"("ocr_lang":"zh-Hans"}})";

// Starts from a default Config and applies one edit, so each expected record in the tables states
// only what differs from the default.
Config changed(const std::function<void(Config&)>& change) {
    Config c;
    change(c);
    return c;
}

// Reads in binary mode so comparisons see every byte as stored, including \r and NUL.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders first, so a test can place a file anywhere under the temporary
// folder. The unnamed ofstream is closed at the end of the statement, so the bytes are on disk
// before the code under test reads them.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Both the content and the size are pinned, so any drift in indentation, spacing or the final
// newline shows up.
TEST(ConfigForms, DefaultRecordHasTheExactFileAndReplyBytes) {
    EXPECT_EQ(pretty_config(Config{}), k_default_file);
    EXPECT_EQ(pretty_config(Config{}).size(), 258u);
    EXPECT_EQ(compact_config(Config{}), k_default_reply);
    EXPECT_EQ(compact_config(Config{}).size(), 187u);
}

TEST(ConfigForms, StringsEscapeOnlyQuoteBackslashAndControlCharacters) {
    // Fourteen explicit bytes: quote, b, backslash, s, slash, the five C escapes, 0x01, 0x1f and
    // 0x7f. A NUL is then appended separately, because a NUL inside the literal would end the
    // const char* used to build the string.
    Config c = changed([](Config& x) {
        x.general.language =
            std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 14) + std::string(1, '\0');
        x.hotkeys.capture = "截图 é";
        x.capture.save_dir = "/home/u/Pictures";
        x.general.launch_at_login = true;
        x.capture.mode_bar = false;
    });
    EXPECT_EQ(compact_config(c),
              R"({"general":{"language":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"
              "\x7f"
              R"(\u0000","launch_at_login":true},"hotkeys":{"capture":"截图 é"},)"
              R"("capture":{"save_dir":"/home/u/Pictures","auto_save":false,"mode_bar":false,)"
              R"("magnifier":true,"ocr_lang":"zh-Hans"}})");
    // What the writer escapes, the reader reads back to the same record.
    EXPECT_EQ(config_from_file_text(pretty_config(c)), c);
}

// A good result replies with the compact form and Kind::Json. A failed result replies with
// Kind::Error and the error's text unchanged.
TEST(ConfigForms, ReplyIsTheCompactRecordOrTheErrorText) {
    Reply ok = reply_config(Result<Config>(Config{}));
    EXPECT_EQ(ok.kind, Reply::Kind::Json);
    EXPECT_EQ(ok.text, k_default_reply);

    Reply failed =
        reply_config(Result<Config>(Error("invalid type: null, expected struct Config")));
    EXPECT_EQ(failed.kind, Reply::Kind::Error);
    EXPECT_EQ(failed.text, "invalid type: null, expected struct Config");
}

// config_from_file_text never fails; anything it cannot take as a whole yields Config{}. The table
// also fixes the legacy form, in which a top-level "hotkey" string is the only key read. That
// string is trimmed of blanks, including U+3000 and newlines, and a blank result leaves the
// default. A non-string "hotkey" is just an unknown key.
TEST(ConfigFileText, DocumentsGiveTheirRecordOrTheDefault) {
    struct Row {
        const char* name;
        std::string text;
        Config expected;
    };
    const Config zh = changed([](Config& c) { c.general.language = "zh"; });
    // In the array forms, elements map by position to general, hotkeys and capture. Each section
    // may itself be an array of its fields in order. Missing elements keep their defaults, while
    // one element too many drops the record. One field of the wrong type drops the whole record,
    // not only its section.
    const Row rows[] = {
        {"empty file", "", Config{}},
        {"white space only", " \n\t\r ", Config{}},
        {"white space around the document", "\n  {\"general\":{\"language\":\"zh\"}}\r\n\t", zh},
        {"legacy hot key with blanks", R"({"hotkey":"  Cmd+Shift+A  "})", Config{}},
        {"legacy hot key of blanks only", R"({"hotkey":" \t\u3000 "})", Config{}},
        {"legacy hot key trimmed", R"({"hotkey":"\u3000Ctrl+Alt+S\n"})",
         changed([](Config& c) { c.hotkeys.capture = "Ctrl+Alt+S"; })},
        {"legacy form ignores a general section",
         R"({"general":{"language":"zh"},"hotkey":"Alt+Q","hotkeys":{"capture":"X"}})",
         changed([](Config& c) { c.hotkeys.capture = "Alt+Q"; })},
        {"hotkey as number is an ignored key", R"({"hotkey":5,"general":{"language":"zh"}})", zh},
        {"empty object", "{}", Config{}},
        {"empty array", "[]", Config{}},
        {"array of one section", R"([{"language":"zh"}])", zh},
        {"array of two sections", R"([{},{"capture":"Alt+Q"}])",
         changed([](Config& c) { c.hotkeys.capture = "Alt+Q"; })},
        {"array of three sections in array form",
         R"([["zh",true],["Alt+Q"],["/srv/shots",true,false,false,"ja"]])",
         Config{General{"zh", true}, Hotkeys{"Alt+Q"},
                Capture{"/srv/shots", true, false, false, "ja"}}},
        {"shorter nested arrays default the rest", R"([["zh"],[],["x"]])", changed([](Config& c) {
             c.general.language = "zh";
             c.capture.save_dir = "x";
         })},
        {"array of four sections", "[{},{},{},{}]", Config{}},
        {"section array too long", R"({"general":["zh",true,1]})", Config{}},
        {"string in a boolean field drops the whole record",
         R"({"general":{"language":"zh"},"capture":{"save_dir":"/kept","auto_save":"true"}})",
         Config{}},
        {"null in a string field", R"({"general":{"language":null}})", Config{}},
        {"number in a boolean field", R"({"capture":{"magnifier":0}})", Config{}},
        {"object in a string field", R"({"capture":{"ocr_lang":{}}})", Config{}},
        {"section of the wrong type", R"({"general":"zh"})", Config{}},
        {"top-level string", R"("zh")", Config{}},
        {"top-level null", "null", Config{}},
        {"later duplicate field wins", R"({"general":{"language":"zh","language":"ja"}})",
         changed([](Config& c) { c.general.language = "ja"; })},
        {"later duplicate section wins whole",
         R"({"general":{"language":"zh"},"general":{"launch_at_login":true}})",
         changed([](Config& c) { c.general.launch_at_login = true; })},
        {"unknown keys are ignored and not examined",
         R"({"general":{"language":"fr","theme":"dark"},"Capture":{"auto_save":"x"},"v":[1,{}]})",
         changed([](Config& c) { c.general.language = "fr"; })},
        {"blanks are kept as read",
         R"({"hotkeys":{"capture":"  Alt+Q "},"capture":{"save_dir":" ~/a "}})",
         changed([](Config& c) {
             c.hotkeys.capture = "  Alt+Q ";
             c.capture.save_dir = " ~/a ";
         })},
        {"escapes are decoded", R"({"capture":{"save_dir":"C:\\a\u00e9\/\n"}})",
         changed([](Config& c) { c.capture.save_dir = "C:\\a\xC3\xA9/\n"; })},
        {"trailing text", R"({"general":{"language":"zh"}} x)", Config{}},
        // The parser takes a NUL for the end of the text; the trailing-text rule holds for it.
        {"NUL and trailing text", std::string("{\"general\":{\"language\":\"zh\"}}\0junk", 34),
         Config{}},
        {"NUL alone after the document", std::string("{\"general\":{\"language\":\"zh\"}}\0", 30),
         Config{}},
        {"raw NUL inside a string", std::string("{\"general\":{\"language\":\"z\0h\"}}", 30),
         Config{}},
        {"two documents", "{} {}", Config{}},
        {"comment", "// settings\n{\"general\":{\"language\":\"zh\"}}", Config{}},
        {"byte-order mark", "\xEF\xBB\xBF{\"general\":{\"language\":\"zh\"}}", Config{}},
        {"invalid UTF-8 in a value", "{\"general\":{\"language\":\"\xFF\"}}", Config{}},
        {"invalid UTF-8 in an ignored member",
         "{\"general\":{\"language\":\"zh\"},\"x\":\"\xC0\xAF\"}", Config{}},
        {"truncated document", R"({"general":{"language":"zh")", Config{}},
    };
    // SCOPED_TRACE adds the row's name to any failure, so rows of the table can be told apart.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(config_from_file_text(row.text), row.expected);
    }
}

// read_config reports the kind it found (with the value for scalars) and the type it expected.
// Length errors give the element count. In the last row, general's second field 1 is checked
// before hotkeys' [2], so only the first error is reported.
TEST(ReadConfig, ErrorTextsNameWhatWasFoundAndWhatWasExpected) {
    struct Row {
        const char* name;
        const char* doc;
        const char* error;
    };
    const Row rows[] = {
        {"number document", "42", "invalid type: integer `42`, expected struct Config"},
        {"string document", R"("zh")", R"(invalid type: string "zh", expected struct Config)"},
        {"null document", "null", "invalid type: null, expected struct Config"},
        {"four sections", "[{},{},{},{}]", "invalid length 4, expected fewer elements in array"},
        {"three general fields", R"({"general":[1,2,3]})",
         "invalid length 3, expected fewer elements in array"},
        {"two hot-key fields", R"([[],["a","b"]])",
         "invalid length 2, expected fewer elements in array"},
        {"general as boolean", R"({"general":true})",
         "invalid type: boolean `true`, expected struct General"},
        {"hotkeys as number", R"({"hotkeys":-7})",
         "invalid type: integer `-7`, expected struct Hotkeys"},
        {"capture as string", R"({"capture":"x"})",
         R"(invalid type: string "x", expected struct Capture)"},
        {"null language", R"({"general":{"language":null}})",
         "invalid type: null, expected a string"},
        {"string auto_save", R"({"capture":{"auto_save":"true"}})",
         R"(invalid type: string "true", expected a boolean)"},
        {"float mode_bar", R"({"capture":{"mode_bar":1.5}})",
         "invalid type: floating point `1.5`, expected a boolean"},
        {"object in array form", R"([["zh",{}]])", "invalid type: map, expected a boolean"},
        {"array hot key", R"({"hotkeys":{"capture":["a"]}})",
         "invalid type: sequence, expected a string"},
        {"first error in array order ends the read", R"([["zh",1],[2]])",
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // json::parse would throw on bad text; every document here is valid JSON, so only
        // read_config's own checks can fail.
        auto r = read_config(nlohmann::json::parse(row.doc));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().short_text(), row.error);
    }
}

// A private settings folder for one test: XDG_CONFIG_HOME and HOME point into a fresh folder.
class ConfigFolder : public ::testing::Test {
protected:
    // HOME points at a folder that is never created; XDG_CONFIG_HOME decides the file's place in
    // these tests, as the first test's path check confirms.
    void SetUp() override {
        m_env.set("XDG_CONFIG_HOME", (m_tmp.path() / "xdg").string());
        m_env.set("HOME", (m_tmp.path() / "home").string());
    }
    // The path that config_file_path is expected to give under this XDG_CONFIG_HOME.
    fs::path app_folder() const { return m_tmp.path() / "xdg" / "app.zorvi.desktop"; }
    fs::path file() const { return app_folder() / "config.json"; }

    TempFolder m_tmp;
    ScopedEnv m_env;
};

// Loading a missing file must not even create the xdg folder.
TEST_F(ConfigFolder, MissingFileGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(config_file_path(), file());
    EXPECT_EQ(load_config(), Config{});
    EXPECT_FALSE(fs::exists(m_tmp.path() / "xdg"));
}

// The legacy key is trimmed and the general section ignored. The unchanged bytes show that loading
// does not rewrite a legacy file.
TEST_F(ConfigFolder, LoadReadsTheFileAndLeavesItUnchanged) {
    const std::string legacy = "{\"hotkey\":\" Alt+Q \",\"general\":{\"language\":\"zh\"}}";
    write_bytes(file(), legacy);
    EXPECT_EQ(load_config(), changed([](Config& c) { c.hotkeys.capture = "Alt+Q"; }));
    EXPECT_EQ(file_bytes(file()), legacy);
}

TEST_F(ConfigFolder, UnreadableFileGivesTheDefault) {
    // A folder in the file's place cannot be read as a file, and that gives the default rather
    // than an error.
    fs::create_directories(file());
    EXPECT_EQ(load_config(), Config{});
}

TEST_F(ConfigFolder, ANamedPipeInThePlaceOfTheFileGivesTheDefaultWithoutWaiting) {
    fs::create_directories(app_folder());
    // Opening a FIFO for reading in blocking mode waits for a writer, so a loader that did that
    // would hang this test.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // No writer ever comes: start-up must not wait for one.
    EXPECT_EQ(load_config(), Config{});
}

TEST_F(ConfigFolder, FileOverOneMebibyteIsUnreadableAndLeftAsItIs) {
    // The same record padded with white space: at the cap it is read, one byte more it is not.
    const std::string doc = R"({"general":{"language":"zh"}})";
    // The record padded with spaces is exactly 1048576 bytes (1 MiB). Trailing white space is
    // allowed, so it loads.
    const std::string at_cap = doc + std::string(1048576 - doc.size(), ' ');
    write_bytes(file(), at_cap);
    EXPECT_EQ(load_config(), changed([](Config& c) { c.general.language = "zh"; }));

    // 1048577 bytes: loaded as the default, and the file's bytes stay untouched.
    const std::string over = at_cap + " ";
    write_bytes(file(), over);
    EXPECT_EQ(load_config(), Config{});
    EXPECT_EQ(file_bytes(file()), over);
}

// Which files load stays the loader's rule, but a file it refused still holds what the user set:
// the first save keeps it beside itself, says so once, and writes the new file with the normal
// mode. Run as an ordinary user, for whom a file of mode 000 is unreadable.
TEST_F(ConfigFolder, AFileTheLoaderRefusedIsKeptBesideItBeforeTheFirstSave) {
    const std::string zh_doc = R"({"general":{"language":"zh"}})";
    // kept means the save is expected to move the old file aside and log one line. through_link
    // stores the real file under dotfiles, with a relative link in the config path.
    struct Row {
        const char* name;
        std::string bytes;
        mode_t mode;
        bool kept;
        bool through_link = false;
    };
    // 1e999999 overflows a double and is refused even under an unknown key. The 5 MiB string goes
    // past the read cap, and mode 000 stops a non-root reader.
    const Row rows[] = {
        {"an unknown key holding a number too large for a double",
         R"({"general":{"language":"zh"},"x":1e999999})", 0644, true},
        {"a string past the read limit",
         R"({"general":{"language":"zh"},"capture":{"save_dir":")" +
             std::string(5 * 1024 * 1024, 'a') + R"("}})",
         0644, true},
        {"no permission to read it", zh_doc, 0000, true},
        {"not UTF-8", "{\"general\":{\"language\":\"\xFF\"}}", 0644, true},
        {"cut short", R"({"general":{"language":"zh")", 0644, true},
        {"a field of the wrong type", R"({"general":{"language":"zh"},"capture":{"auto_save":1}})",
         0644, true},
        {"unreadable at the end of a link: kept beside where it is", "{", 0644, true, true},
        {"empty: nothing to keep", "", 0644, false},
        {"readable: replaced", zh_doc, 0600, false},
        {"the legacy form is read, so replaced", R"({"hotkey":"Alt+Q"})", 0644, false},
    };
    // Differs from the default only in ocr_lang, so loading it back cannot be confused with the
    // default.
    const Config saved = changed([](Config& c) { c.capture.ocr_lang = "ja"; });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from empty folders, so files kept by earlier rows do not count.
        fs::remove_all(m_tmp.path() / "xdg");
        fs::remove_all(m_tmp.path() / "dotfiles");
        const fs::path stored =
            row.through_link ? m_tmp.path() / "dotfiles" / "zorvi.json" : file();
        write_bytes(stored, row.bytes);
        ::chmod(stored.c_str(), row.mode);
        if (row.through_link) {
            fs::create_directories(app_folder());
            // The link target is relative to the link's own folder, xdg/app.zorvi.desktop. Two
            // levels up it reaches m_tmp/dotfiles/zorvi.json.
            fs::create_symlink("../../dotfiles/zorvi.json", file());
        }
        // The checks are gathered as text inside as_plain_user and returned; the outer test
        // expects that text to be empty.
        const std::string failures = as_plain_user(m_tmp.path(), [&]() -> std::string {
            std::string seen;
            ::umask(022);
            // Collects the log lines written while it is in scope.
            LogCapture log;
            // For kept rows, the premise is that the loader refused the file, so it must load as
            // the default record.
            if (row.kept && !(load_config() == Config{})) {
                seen += "the refused file did not load as the default record; ";
            }
            if (auto r = save_config(saved); !r) {
                return seen + "the save failed: " + r.error().long_text();
            }
            const auto lines = log.lines();
            const size_t expected_lines = row.kept ? 1 : 0;
            // Exactly one line for a kept file, beginning with the fixed text and the stored path
            // plus ".unreadable-". rfind(prefix, 0) == 0 is a starts-with test.
            if (lines.size() != expected_lines ||
                (row.kept && lines[0].rfind("[zorvi] 无法读取的配置文件已保留为 " +
                                                (stored.string() + ".unreadable-"),
                                            0) != 0)) {
                seen += "log lines: " + std::to_string(lines.size()) +
                        (lines.empty() ? std::string() : " " + lines[0]);
            }
            // This second load reads the file the save just wrote.
            if (load_config() != saved) {
                seen += "the new file does not load back; ";
            }
            return seen;
        });
        EXPECT_EQ(failures, "");

        // Read through the link when there is one, so this checks the bytes at the link's end.
        EXPECT_EQ(file_bytes(stored), pretty_config(saved));
        struct stat st {};
        ASSERT_EQ(::stat(stored.c_str(), &st), 0);
        // A kept row's new file gets 0644, the default mode under umask 022, whatever the refused
        // file's mode was. A replaced file keeps its old mode, 0644 or 0600.
        EXPECT_EQ(st.st_mode & 07777, row.kept ? 0644u : row.mode) << "the new file's mode";
        EXPECT_EQ(fs::is_symlink(file()), row.through_link);
        // Expects the file's name first; as a prefix of the kept name, it sorts before it.
        std::vector<std::string> names = names_in(stored.parent_path());
        ASSERT_EQ(names.size(), row.kept ? 2u : 1u);
        EXPECT_EQ(names[0], stored.filename().string());
        if (row.kept) {
            // "zorvi.json.unreadable-20260314-131529": the local time of the save.
            const std::string prefix = stored.filename().string() + ".unreadable-";
            ASSERT_EQ(names[1].rfind(prefix, 0), 0u) << names[1];
            // Fifteen characters follow the prefix: eight digits, a dash and six digits of local
            // time.
            EXPECT_EQ(names[1].size(), prefix.size() + 15) << names[1];
            const fs::path kept = stored.parent_path() / names[1];
            ASSERT_EQ(::stat(kept.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.mode) << "the kept file is as it was";
            ::chmod(kept.c_str(), 0600);
            EXPECT_EQ(file_bytes(kept), row.bytes);
        }
    }
}

// Six refused files are moved aside by saves that run back to back. Six distinct kept contents and
// six log lines show that no kept name overwrote another.
TEST_F(ConfigFolder, KeptFilesNeverReplaceEachOther) {
    fs::create_directories(app_folder());
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        write_bytes(file(), "not json " + std::to_string(i));
        ASSERT_TRUE(save_config(Config{}).ok());
        write_bytes(file(), "not json " + std::to_string(i) + "b");
        ASSERT_TRUE(save_config(Config{}).ok());
    }
    std::vector<std::string> kept;
    for (const auto& name : names_in(app_folder())) {
        if (name != "config.json") {
            kept.push_back(file_bytes(app_folder() / name));
        }
    }
    // Sorted because the kept names differ in their time stamps, and only the contents are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"not json 0", "not json 0b", "not json 1",
                                              "not json 1b", "not json 2", "not json 2b"}));
    EXPECT_EQ(log.lines().size(), 6u);
}

// Temporary files are named ".config.json.tmp-" followed by dash-separated numbers. The first
// number is read as a process id, and the save deletes files whose process no longer exists. Names
// with a non-numeric tail, another file's prefix, or a live process id stay.
TEST_F(ConfigFolder, SaveRemovesTemporaryFilesOfSavesWhoseProcessIsGone) {
    fs::create_directories(app_folder());
    // The test's own process is alive, so this file must survive.
    const std::string live = ".config.json.tmp-" + std::to_string(::getpid()) + "-0-1-0";
    // No process has a number this high (the kernel's limit is 4194304).
    const std::string stale = ".config.json.tmp-999999999-3-12345-0";
    const std::string stale_other = ".config.json.tmp-999999998-0-7-2";
    const std::vector<std::string> kept_names = {
        ".config.json.tmp-notes", ".other.json.tmp-999999999-0-1-0", "notes.txt", live};
    for (const auto& name : kept_names) {
        write_bytes(app_folder() / name, "keep");
    }
    // The content of stale files does not matter, whether partial or empty.
    write_bytes(app_folder() / stale, "{\"general\":");
    write_bytes(app_folder() / stale_other, "");

    auto r = save_config(Config{});
    ASSERT_TRUE(r.ok()) << r.error().long_text();
    std::vector<std::string> expected = kept_names;
    expected.push_back("config.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(app_folder()), expected);
    EXPECT_EQ(file_bytes(file()), k_default_file);
}

// Points XDG_CONFIG_HOME two levels deep into folders that do not exist yet.
TEST_F(ConfigFolder, SaveCreatesTheMissingFoldersAndWritesThePrettyForm) {
    m_env.set("XDG_CONFIG_HOME", (m_tmp.path() / "a" / "b").string());
    // Under umask 027 the new folders come out 0750 and the file 0640. The save therefore creates
    // with 0777 and 0666 and lets the umask narrow them.
    mode_t old_mask = ::umask(027);
    auto r = save_config(Config{});
    ::umask(old_mask);
    ASSERT_TRUE(r.ok()) << r.error().long_text();

    const fs::path folder = m_tmp.path() / "a" / "b" / "app.zorvi.desktop";
    EXPECT_EQ(file_bytes(folder / "config.json"), k_default_file);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config.json"});
    struct stat st {};
    // Checks the first folder created, not only the app folder.
    ASSERT_EQ(::stat((m_tmp.path() / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::stat((folder / "config.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The extra key is dropped and the legacy hot key fills hotkeys.capture; every other field is
// written with its default.
TEST_F(ConfigFolder, SaveReplacesALegacyFileWithTheFullRecord) {
    write_bytes(file(), R"({"hotkey":"Alt+Q","extra":[1,2]})");
    auto r = save_config(load_config());
    ASSERT_TRUE(r.ok()) << r.error().long_text();
    std::string expected = k_default_file;
    // 11 is the length of "Cmd+Shift+A"; the rest of the default text stays as it is.
    expected.replace(expected.find("Cmd+Shift+A"), 11, "Alt+Q");
    EXPECT_EQ(file_bytes(file()), expected);
    EXPECT_EQ(names_in(app_folder()), std::vector<std::string>{"config.json"});
}

// The link's end gets mode 0600. The save must write there, keep the link and the 0600 mode, and
// leave no temporary file beside the end.
TEST_F(ConfigFolder, SaveKeepsTheModeOfTheOldFileAndWritesThroughALink) {
    write_bytes(m_tmp.path() / "dotfiles" / "zorvi.json", "{}");
    fs::create_directories(app_folder());
    fs::create_symlink("../../dotfiles/zorvi.json", file());
    ::chmod((m_tmp.path() / "dotfiles" / "zorvi.json").c_str(), 0600);

    auto r = save_config(Config{});
    ASSERT_TRUE(r.ok()) << r.error().long_text();
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(file_bytes(m_tmp.path() / "dotfiles" / "zorvi.json"), k_default_file);
    struct stat st {};
    ASSERT_EQ(::stat((m_tmp.path() / "dotfiles" / "zorvi.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(names_in(m_tmp.path() / "dotfiles"), std::vector<std::string>{"zorvi.json"});
}

// The writer renames its new file over the end of a link; what is there must be a regular file.
// Anything else (as root, a link to /dev/zero would turn the system's device into a file) is
// refused and left exactly as it was.
TEST_F(ConfigFolder, NothingIsRenamedOverWhatIsNotARegularFile) {
    // linked places the special file in "elsewhere" behind an absolute link. type is the file type
    // it must still have after the failed save.
    struct Row {
        const char* name;
        // Makes the thing at `target`; false when this run cannot (a device needs root).
        std::function<bool(const fs::path& target)> make;
        bool linked;
        mode_t type;
    };
    auto fifo = [](const fs::path& target) { return ::mkfifo(target.c_str(), 0600) == 0; };
    auto device = [](const fs::path& target) {
        // The same device as /dev/null, in the test's own folder.
        return ::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    };
    const Row rows[] = {
        {"a named pipe in the file's place", fifo, false, S_IFIFO},
        {"a link to a named pipe", fifo, true, S_IFIFO},
        {"a link to a device", device, true, S_IFCHR},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_tmp.path() / "xdg");
        fs::remove_all(m_tmp.path() / "elsewhere");
        fs::create_directories(app_folder());
        fs::create_directories(m_tmp.path() / "elsewhere");
        const fs::path target = row.linked ? m_tmp.path() / "elsewhere" / "thing" : file();
        // mknod of a device fails without root; the assertion makes sure only a non-root run skips
        // that row.
        if (!row.make(target)) {
            ASSERT_FALSE(running_as_root()) << "cannot make " << target;
            continue;
        }
        if (row.linked) {
            fs::create_symlink(target, file());
        }

        auto r = save_config(Config{});

        ASSERT_FALSE(r.ok());
        // The error names the resolved target, not the link.
        EXPECT_EQ(r.error().short_text(), target.string() + ": not a regular file");
        struct stat st {};
        // lstat looks at the entry itself, so a rename over it would show as a regular file here.
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.type);
        EXPECT_EQ(fs::is_symlink(file()), row.linked);
        // No temporary file is left in the app folder or beside the target.
        EXPECT_EQ(names_in(app_folder()), std::vector<std::string>{"config.json"});
        EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{target.filename()});
    }

    // A link that leads nowhere holds nothing: the link itself becomes the file.
    fs::remove_all(m_tmp.path() / "xdg");
    fs::create_directories(app_folder());
    // The link points into a folder that does not exist. After the save, config.json is a regular
    // file holding the default text.
    fs::create_symlink(m_tmp.path() / "nowhere" / "config.json", file());
    ASSERT_TRUE(save_config(Config{}).ok());
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(file_bytes(file()), k_default_file);
}

TEST_F(ConfigFolder, FailedReplaceLeavesTheOldEntryAndNoTemporaryFile) {
    // A non-empty folder in the file's place cannot be replaced, not even by root.
    write_bytes(file() / "keep.txt", "mine");
    auto r = save_config(Config{});
    ASSERT_FALSE(r.ok());
    // Rename over a non-empty folder fails with EISDIR, reported as "(os error 21)".
    EXPECT_EQ(r.error().short_text(), "Is a directory (os error 21)");
    EXPECT_EQ(file_bytes(file() / "keep.txt"), "mine");
    // The temporary file made for the write is removed after the failed rename.
    EXPECT_EQ(names_in(app_folder()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFolder, WriteCutShortLeavesTheOldFileWhole) {
    const std::string old = pretty_config(changed([](Config& c) { c.general.language = "zh"; }));
    write_bytes(file(), old);

    // A file-size limit below the record's size makes the write itself fail part way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored, the write
    // fails with EFBIG instead; both the limit and the handler are restored right after the save.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = save_config(Config{});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().short_text(), "File too large (os error 27)");
    // The old file is whole because the new bytes went to a temporary file, which is also gone.
    EXPECT_EQ(file_bytes(file()), old);
    EXPECT_EQ(names_in(app_folder()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFolder, FolderThatCannotBeCreatedIsTheError) {
    // XDG_CONFIG_HOME names a regular file, so creating the app folder under it fails with
    // ENOTDIR.
    write_bytes(m_tmp.path() / "plain", "not a folder");
    m_env.set("XDG_CONFIG_HOME", (m_tmp.path() / "plain").string());
    auto r = save_config(Config{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().short_text(), "Not a directory (os error 20)");
    EXPECT_EQ(file_bytes(m_tmp.path() / "plain"), "not a folder");
}

// PathInputs rows give, in order, XDG_CONFIG_HOME, HOME, TMPDIR and the account record's home.
// XDG_CONFIG_HOME counts only when absolute. A non-empty HOME is taken even if relative, then the
// account home. With no home at all, the file sits directly in TMPDIR, or in /tmp when TMPDIR is
// empty or unset.
TEST(ConfigPaths, ConfigFileFallsBackFromXdgToHomeToAccountToTemporaryFolder) {
    struct Row {
        const char* name;
        PathInputs in;
        const char* expected;
    };
    const std::nullopt_t none = std::nullopt;
    const Row rows[] = {
        {"absolute XDG_CONFIG_HOME",
         {"/x/cfg", "/h", none, "/acct"},
         "/x/cfg/app.zorvi.desktop/config.json"},
        {"XDG_CONFIG_HOME without any home",
         {"/x", none, none, none},
         "/x/app.zorvi.desktop/config.json"},
        {"relative XDG_CONFIG_HOME is ignored",
         {"rel", "/h", none, none},
         "/h/.config/app.zorvi.desktop/config.json"},
        {"empty XDG_CONFIG_HOME is ignored",
         {"", "/h", none, none},
         "/h/.config/app.zorvi.desktop/config.json"},
        {"relative HOME is taken as it is",
         {none, "h", none, "/acct"},
         "h/.config/app.zorvi.desktop/config.json"},
        {"empty HOME uses the account record",
         {none, "", none, "/acct"},
         "/acct/.config/app.zorvi.desktop/config.json"},
        {"unset HOME uses the account record",
         {none, none, none, "/acct"},
         "/acct/.config/app.zorvi.desktop/config.json"},
        {"no home at all uses TMPDIR", {none, none, "/t", none}, "/t/config.json"},
        {"empty account home uses TMPDIR", {none, "", "/t", ""}, "/t/config.json"},
        {"no home and no TMPDIR", {none, none, none, none}, "/tmp/config.json"},
        {"no home and empty TMPDIR", {none, "", "", none}, "/tmp/config.json"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(config_file_path_for(row.in).string(), row.expected);
    }
}

// A set HOME always gives HOME/Desktop, even when empty ("Desktop") or relative. An unset HOME
// skips the account record and goes to TMPDIR, then /tmp; XDG_CONFIG_HOME plays no part.
TEST(ConfigPaths, DefaultSaveFolderIsDesktopInHomeWhateverItsValue) {
    struct Row {
        const char* name;
        PathInputs in;
        const char* expected;
    };
    const std::nullopt_t none = std::nullopt;
    const Row rows[] = {
        {"absolute HOME", {none, "/home/u", "/t", none}, "/home/u/Desktop"},
        {"empty HOME gives a relative folder", {none, "", "/t", none}, "Desktop"},
        {"relative HOME", {none, "u", none, none}, "u/Desktop"},
        {"unset HOME uses TMPDIR", {"/x", none, "/t", none}, "/t"},
        {"unset HOME and TMPDIR", {none, none, none, none}, "/tmp"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(default_save_folder_for(row.in).string(), row.expected);
    }
}

TEST(ConfigPaths, UnsetHomeFindsTheAccountForTheFileButNotForTheSaveFolder) {
    ScopedEnv env;
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    env.set("TMPDIR", "/var/tmp/zorvi-t");
    // Reads the real account record for the running user, so the test only requires it to be
    // present and non-empty.
    auto account = current_path_inputs().account_home;
    ASSERT_TRUE(account.has_value());
    ASSERT_FALSE(account->empty());
    EXPECT_EQ(config_file_path(), fs::path(*account) / ".config/app.zorvi.desktop/config.json");
    EXPECT_EQ(default_save_folder().string(), "/var/tmp/zorvi-t");
}

// Trimming removes ASCII blanks and U+3000 (the bytes E3 80 80). A blank value falls back to
// HOME/Desktop. The value is otherwise used as written: no tilde expansion and no absolute path.
TEST(ConfigPaths, SaveDirIsTrimmedAndTakenLiterally) {
    ScopedEnv env;
    env.set("HOME", "/home/u");
    struct Row {
        const char* name;
        const char* save_dir;
        const char* expected;
    };
    const Row rows[] = {
        {"empty", "", "/home/u/Desktop"},
        {"blanks only", " \t\xE3\x80\x80\n", "/home/u/Desktop"},
        {"trimmed", "  /data/shots\t", "/data/shots"},
        {"tilde not expanded", "~/Pictures", "~/Pictures"},
        {"relative kept", "shots", "shots"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Config c = changed([&](Config& x) { x.capture.save_dir = row.save_dir; });
        EXPECT_EQ(resolve_save_dir(c).string(), row.expected);
    }
}

} // namespace
} // namespace zorvi
