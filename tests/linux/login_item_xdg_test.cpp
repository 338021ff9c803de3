// The XDG autostart login item against a temporary configuration folder. No display needed.
#include "fakes/scoped_env.h"
#include "platform/linux/login_item_xdg.h"

#include <chrono>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

// environ is passed to posix_spawnp so the spawned program sees the variables the test has set.
extern char** environ;

namespace zorvi {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", which the polling loop at the end relies on while the
// marker does not exist yet.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are made first; the same helper puts a plain file where the autostart folder
// should be.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ProgramRun {
    // status stays -1 when the pipe or the spawn fails.
    int status = -1;
    std::string output;
};

// Runs a program with an argument vector (no shell) and collects its standard output and error.
ProgramRun run_program(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error share the pipe's write end, so output holds both in the order they
    // were written; the child drops the read end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next; otherwise read below would never see end of file,
    // since this process would still hold a writer.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ProgramRun run;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // waitpid runs only for a started child; after a failed spawn the status stays -1 and the
    // output empty.
    if (rc == 0) {
        ::waitpid(pid, &run.status, 0);
    }
    return run;
}

class LoginItemXdgTest : public ::testing::Test {
protected:
    // Both variables point into the temporary folder, so registering never touches the real
    // configuration.
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
        env.set("HOME", (tmp.path() / "home").string());
    }
    fs::path entry() const { return tmp.path() / "config" / "autostart" / "app.zorvi.desktop"; }

    TempFolder tmp;
    ScopedEnv env;
};

TEST_F(LoginItemXdgTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    LoginItemXdg item(fs::path("/opt/zorvi/bin/zorvi"));
    EXPECT_EQ(item.status(), LoginItemStatus::NotEnabled);

    ASSERT_TRUE(item.register_item());
    // Exec holds the path in double quotes.
    EXPECT_EQ(read_file(entry()), "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Zorvi\n"
                                  "Exec=\"/opt/zorvi/bin/zorvi\"\n");
    EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
    // Registering again replaces the entry in place and leaves no temporary file behind.
    ASSERT_TRUE(item.register_item());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(entry().parent_path())) {
        names.push_back(e.path().filename().string());
    }
    // Only the entry remains after the second registration, so no temporary file is left behind.
    EXPECT_EQ(names, std::vector<std::string>{"app.zorvi.desktop"});

    ASSERT_TRUE(item.unregister_item());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(item.status(), LoginItemStatus::NotEnabled);
    // Unregistering with no entry present still succeeds.
    EXPECT_TRUE(item.unregister_item());
}

TEST_F(LoginItemXdgTest, WithoutAPathTheEntryStartsTheRunningExecutable) {
    LoginItemXdg item;
    ASSERT_TRUE(item.register_item());
    // /proc/self/exe links to the running test binary, the executable an item without a path
    // should start.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(read_file(entry()).find("Exec=\"" + self + "\"\n"), std::string::npos);
}

// nullopt means the variable is unset, or, for path, that there is no entry path. From the rows,
// XDG_CONFIG_HOME counts only when absolute and non-empty, HOME/.config is used next, and without
// a usable HOME there is no path and the status is Unavailable.
TEST_F(LoginItemXdgTest, FolderComesFromConfigHomeThenHome) {
    struct Row {
        const char* name;
        std::optional<std::string> config_home;
        std::optional<std::string> home;
        std::optional<std::string> path;
    };
    const Row rows[] = {
        {"config home", "/x/cfg", "/x/home", "/x/cfg/autostart/app.zorvi.desktop"},
        {"relative config home is ignored", "cfg", "/x/home",
         "/x/home/.config/autostart/app.zorvi.desktop"},
        {"empty config home is ignored", "", "/x/home",
         "/x/home/.config/autostart/app.zorvi.desktop"},
        {"home only", std::nullopt, "/x/home", "/x/home/.config/autostart/app.zorvi.desktop"},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"empty home", std::nullopt, "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv scoped;
        row.config_home ? scoped.set("XDG_CONFIG_HOME", *row.config_home)
                        : scoped.unset("XDG_CONFIG_HOME");
        row.home ? scoped.set("HOME", *row.home) : scoped.unset("HOME");

        auto path = LoginItemXdg::entry_path();

        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, row.path);
        if (!row.path) {
            EXPECT_EQ(LoginItemXdg().status(), LoginItemStatus::Unavailable);
        }
    }
}

// From the rows, only the key Hidden with value true inside [Desktop Entry] turns the item off;
// blanks around = are allowed, while other groups, prefixed keys and comment lines are ignored.
TEST_F(LoginItemXdgTest, HiddenEntryCountsAsNotEnabled) {
    struct Row {
        const char* name;
        std::string text;
        LoginItemStatus status;
    };
    const Row rows[] = {
        {"hidden", "[Desktop Entry]\nType=Application\nExec=zorvi\nHidden=true\n",
         LoginItemStatus::NotEnabled},
        {"hidden with blanks around =", "[Desktop Entry]\nHidden = true\n",
         LoginItemStatus::NotEnabled},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", LoginItemStatus::Enabled},
        {"hidden in another group",
         "[Desktop Entry]\nExec=zorvi\n[Desktop Action x]\nHidden=true\n",
         LoginItemStatus::Enabled},
        {"similar key", "[Desktop Entry]\nX-Hidden=true\n", LoginItemStatus::Enabled},
        {"commented out", "[Desktop Entry]\n# Hidden=true\n", LoginItemStatus::Enabled},
    };
    LoginItemXdg item(fs::path("/usr/bin/zorvi"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same entry file.
        write_file(entry(), row.text);
        EXPECT_EQ(item.status(), row.status);
    }
    // Registering over a hidden entry turns it on again.
    ASSERT_TRUE(item.register_item());
    EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
}

TEST_F(LoginItemXdgTest, FailuresCarryTheSystemsText) {
    LoginItemXdg item(fs::path("/usr/bin/zorvi"));

    // The autostart folder's place is taken by a file.
    write_file(entry().parent_path(), "");
    auto r = item.register_item();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().short_text(), "Not a directory");
    EXPECT_EQ(item.status(), LoginItemStatus::NotEnabled);
    // The file is removed so the folder can be made in the next step.
    fs::remove(entry().parent_path());

    // The entry's place is taken by a folder.
    fs::create_directories(entry());
    EXPECT_EQ(item.status(), LoginItemStatus::NotEnabled);
    r = item.register_item();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().short_text(), "Is a directory");
    r = item.unregister_item();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().short_text(), "Is a directory");
    // After the failures the autostart folder holds only that folder, so no temporary file was
    // left.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), {}), 1);
}

TEST_F(LoginItemXdgTest, PathsThatNoEntryCanHoldAreRefused) {
    struct Row {
        const char* name;
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {"invalid UTF-8", "/opt/zor\xFFvi", "Invalid or incomplete multibyte or wide character"},
        {"control character", "/opt/zor\x01vi", "Invalid argument"},
    };
    // Each refusal comes before anything is written: no entry exists afterwards.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = LoginItemXdg(fs::path(row.path)).register_item();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().short_text(), row.error);
        EXPECT_FALSE(fs::exists(entry()));
    }
}

// The entry passes desktop-file-validate, and a real launcher (GIO's) starts exactly the
// executable, whatever characters its path holds.
TEST_F(LoginItemXdgTest, EntryIsValidAndStartsThatExecutable) {
    struct Row {
        const char* name;
        // GIO looks for the program before it turns %% into %, so it refuses such entries
        // although they follow the desktop-entry rules.
        bool launch;
    };
    const Row rows[] = {
        {"zorvi", true},
        {"with space", true},
        {"q\"uote $HOME `tick` back\\slash", true},
        {"semi;colon & pipe|less<more>#hash'apos", true},
        {"截图 工具", true},
        {"100% sure", false},
    };
    // The marker's path reaches the launched script through the environment.
    fs::path marker = tmp.path() / "started";
    env.set("ZORVI_TEST_MARKER", marker.string());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path exe = tmp.path() / "bin dir" / row.name;
        // The script writes $0, the path it was started by, without a line feed, so the marker
        // holds exactly that path.
        write_file(exe, "#!/bin/sh\nprintf '%s' \"$0\" > \"$ZORVI_TEST_MARKER\"\n");
        fs::permissions(exe, fs::perms::owner_all);
        // The marker is removed first so the previous row's output is not taken as this one's.
        fs::remove(marker);
        ASSERT_TRUE(LoginItemXdg(exe).register_item());

        // desktop-file-validate must exit 0 and print nothing, so warnings fail the row too.
        ProgramRun validated = run_program({"desktop-file-validate", entry().string()});
        EXPECT_EQ(validated.status, 0);
        EXPECT_EQ(validated.output, "");
        // Rows that GIO refuses to launch are only validated.
        if (!row.launch) {
            continue;
        }

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
        ASSERT_NE(info, nullptr);
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(info);
        // The launched script writes its own path; wait for the file to be complete.
        std::string started;
        // Polls for up to 500 × 10 ms = 5 s; a partly written marker differs from the path, so the
        // loop keeps waiting.
        for (int i = 0; i < 500 && started != exe.string(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            started = read_file(marker);
        }
        EXPECT_EQ(started, exe.string());
    }
}

} // namespace
} // namespace zorvi
