/*
 * Checks where per-user runtime files go and how a single running instance is claimed.
 * runtime_folder_candidates lists the runtime folder, the cache folder and a private per-uid
 * folder in the temporary folder. make_tray_icon_folder and claim_single_instance walk that list,
 * passing over folders that are missing, unwritable, links, or writable or owned by others, and
 * make the private folder with mode 0700. remove_stale_tray_folders deletes icon folders whose
 * process, named in the folder name, is gone. instance_display and instance_lock_name turn the
 * session's display into the lock file's name.
 */
#include "app/single_instance.h"
#include "base/runtime_folder.h"
#include "fakes/log_capture.h"
#include "fakes/plain_user.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

// Permission and special bits of the path itself, read with lstat so a link is not followed; a
// failing lstat shows up as a test failure naming the path.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The runtime folder is listed only when set and absolute. An unset cache setting falls back to
// .cache under the home folder, while relative or empty values are skipped. In each row the last
// candidate is the temporary folder joined with the prefix and the uid, so /var/tmp with uid 7
// gives its -7 folder.
TEST(RuntimeFolder, CandidatesAreRuntimeCacheThenAFolderOfTheUserInTheTemporaryFolder) {
    using K = RuntimeFolder::Kind;
    struct Row {
        const char* name;
        RuntimeEnv env;
        std::vector<RuntimeFolder> expected;
    };
    const Row rows[] = {
        {"everything set",
         {"/run/user/1000", "/home/u/cache", "/home/u", "/tmp", 1000},
         {{"/run/user/1000", K::Runtime},
          {"/home/u/cache", K::Cache},
          {"/tmp/zorvi-1000", K::Private}}},
        {"no runtime folder, no cache setting",
         {std::nullopt, std::nullopt, "/home/u", "/var/tmp", 7},
         {{"/home/u/.cache", K::Cache}, {"/var/tmp/zorvi-7", K::Private}}},
        {"relative and empty settings are skipped",
         {"run/user/1", "", "home", "/tmp", 0},
         {{"/tmp/zorvi-0", K::Private}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(runtime_folder_candidates(row.env), row.expected);
    }
}

// Each row checks which candidate receives the icon folder, and that the folder is made with mode
// 0700 and named after process id 4242. A missing runtime folder, a file where a folder is
// expected and a folder nobody can write in are passed over. A missing cache folder is made with
// its parents.
TEST(RuntimeFolder, TheStatusIconFolderFallsBackUntilOneCanBeMade) {
    TempFolder scratch;
    const fs::path file = scratch.path() / "a-file";
    std::ofstream(file) << "x";
    const uint32_t uid = static_cast<uint32_t>(getuid());
    struct Row {
        const char* name;
        std::optional<std::string> runtime, cache;
        fs::path expected_parent;
    };
    const Row rows[] = {
        {"a usable runtime folder", scratch.path().string(), (scratch.path() / "c1").string(),
         scratch.path()},
        {"a missing runtime folder gives the cache folder, made when missing",
         (scratch.path() / "missing").string(), (scratch.path() / "c2" / "deep").string(),
         scratch.path() / "c2" / "deep"},
        // Even root cannot make folders in /proc.
        {"a runtime folder nobody can write in", "/proc", (scratch.path() / "c3").string(),
         scratch.path() / "c3"},
        {"neither usable gives the private folder in the temporary folder", file.string(),
         (file / "cache").string(), scratch.path() / "tmp" / ("zorvi-" + std::to_string(uid))},
    };
    // Made here so that the last row's private folder has a parent to be made in.
    fs::create_directory(scratch.path() / "tmp");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RuntimeEnv env{row.runtime, row.cache, std::nullopt, scratch.path() / "tmp", uid};
        auto folder = make_tray_icon_folder(env, 4242);
        ASSERT_TRUE(folder.ok()) << folder.error().short_text();
        EXPECT_EQ(folder->parent_path(), row.expected_parent);
        // rfind starting at position 0 can only match at the start, so this checks that the name
        // begins with the tray prefix and the process id.
        EXPECT_EQ(folder->filename().string().rfind("zorvi-tray-4242-", 0), 0u) << *folder;
        EXPECT_TRUE(fs::is_directory(*folder));
        EXPECT_EQ(mode_of(*folder), 0700u);
    }
    // The private folder made for the last row is itself left at 0700, not only the icon folder
    // inside it.
    EXPECT_EQ(mode_of(scratch.path() / "tmp" / ("zorvi-" + std::to_string(uid))), 0700u);
}

// A private folder that already exists with open permissions, or a link in its place, is refused
// with an error rather than used; the error carries both the general and the specific reason.
TEST(RuntimeFolder, AFolderInTheTemporaryFolderThatIsNotPrivateIsNotUsed) {
    TempFolder scratch;
    const uint32_t uid = static_cast<uint32_t>(getuid());
    const fs::path own = scratch.path() / ("zorvi-" + std::to_string(uid));
    RuntimeEnv env{std::nullopt, std::nullopt, std::nullopt, scratch.path(), uid};

    // Made by someone else first, open to everybody.
    fs::create_directory(own);
    // Set explicitly because the mode given at creation is narrowed by the umask.
    chmod(own.c_str(), 0777);
    auto open = make_tray_icon_folder(env, 1);
    ASSERT_FALSE(open.ok());
    EXPECT_NE(open.error().short_text().find("cannot create a folder for the status icon"),
              std::string::npos);
    EXPECT_NE(open.error().short_text().find("not a private folder of this user"),
              std::string::npos);

    // A link to a folder elsewhere.
    fs::remove(own);
    fs::create_directory(scratch.path() / "elsewhere");
    chmod((scratch.path() / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(scratch.path() / "elsewhere", own);
    EXPECT_FALSE(make_tray_icon_folder(env, 1).ok());
    // The refused link left its target untouched: nothing was made through it.
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}

// Only folders named with the tray prefix, a numeric process id and a further part are removed,
// and only when their process is not running; both the runtime and the cache folder are swept.
// Names without an id or without a suffix, plain files and other names stay.
TEST(RuntimeFolder, OnlyStatusIconFoldersOfProcessesThatAreGoneAreRemoved) {
    TempFolder scratch;
    const fs::path cache = scratch.path() / "cache";
    for (const char* name : {"zorvi-tray-111-aaaaaa", "zorvi-tray-222-bbbbbb", "zorvi-tray-cccccc",
                             "zorvi-tray-333", "other-111-x"}) {
        fs::create_directories(scratch.path() / name);
    }
    fs::create_directories(cache / "zorvi-tray-444-dddddd");
    std::ofstream(scratch.path() / "zorvi-tray-555-file") << "x";
    RuntimeEnv env{scratch.path().string(), cache.string(), std::nullopt, scratch.path() / "none",
                   0};

    // Passing the running test as a predicate makes 111 and 444 count as gone and 222 as running,
    // whatever processes this machine has.
    remove_stale_tray_folders(env, [](pid_t pid) { return pid == 222; });

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cache", "other-111-x", "zorvi-tray-222-bbbbbb",
                                              "zorvi-tray-333", "zorvi-tray-555-file",
                                              "zorvi-tray-cccccc"}));
    EXPECT_TRUE(fs::is_empty(cache));
}

TEST(RuntimeFolder, ThisProcessRunsAndAReapedChildDoesNot) {
    // The test's own process must count as running.
    EXPECT_TRUE(process_is_running(getpid()));
    const pid_t child = fork();
    if (child == 0) {
        // _exit ends the child at once, without running the parent's test machinery or flushing
        // buffers it inherited.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    // After waitpid has reaped the child, its id no longer names a live process.
    EXPECT_FALSE(process_is_running(child));
}

// A lock that answers as told and records the files it was asked for.
class FakeInstanceLock : public InstanceLock {
public:
    // On fail, the error text is the file followed by refused; the unguarded start-up line later
    // joins such texts with a semicolon.
    Result<bool> try_hold(const fs::path& file) override {
        asked.push_back(file);
        if (fail) {
            return Error(file.string() + ": refused");
        }
        return !held_elsewhere;
    }
    bool held_elsewhere = false;
    bool fail = false;
    std::vector<fs::path> asked;
};

// Whoever else may make names in a runtime folder can take the lock's name first and keep every
// start from running, or plant what the icon's files are written through. Such folders are
// passed over for the next candidate, for the lock and the status icon alike.
TEST(SingleInstance, AFolderOthersCanWriteToOrOwnIsPassedOver) {
    const uint32_t uid = static_cast<uint32_t>(getuid());
    struct Row {
        const char* name;
        // Makes the runtime and the cache folder as the row has them; false when this run
        // cannot (another user's folder needs root).
        std::function<bool(const fs::path& runtime, const fs::path& cache)> make;
        // Where the lock and the icon go: "cache" or "private".
        const char* expected;
    };
    // Creates the folder with its parents and then sets the mode, since creation alone is narrowed
    // by the umask; returns whether chmod succeeded.
    auto folder = [](const fs::path& path, mode_t mode) {
        fs::create_directories(path);
        return ::chmod(path.c_str(), mode) == 0;
    };
    const Row rows[] = {
        {"a runtime folder everybody can write to",
         [&](const fs::path& r, const fs::path& c) { return folder(r, 0777) && folder(c, 0700); },
         "cache"},
        {"a runtime folder with the sticky bit, as /tmp has",
         [&](const fs::path& r, const fs::path& c) { return folder(r, 01777) && folder(c, 0700); },
         "cache"},
        {"a runtime folder its group can write to",
         [&](const fs::path& r, const fs::path& c) { return folder(r, 0770) && folder(c, 0755); },
         "cache"},
        {"a runtime folder of another user",
         [&](const fs::path& r, const fs::path& c) {
             // Only root can hand a folder to another uid, so without root this row reports it
             // cannot be made.
             return running_as_root() && folder(r, 0700) &&
                    ::chown(r.c_str(), k_plain_uid, 0) == 0 && folder(c, 0700);
         },
         "cache"},
        {"a runtime folder that is a link to a folder of ours",
         [&](const fs::path& r, const fs::path& c) {
             // The target is this user's own folder at 0700, so only its being a link makes the
             // runtime path one to pass over.
             folder(r.parent_path() / "real-run", 0700);
             fs::create_directory_symlink(r.parent_path() / "real-run", r);
             return folder(c, 0700);
         },
         "cache"},
        {"a cache folder everybody can write to as well",
         [&](const fs::path& r, const fs::path& c) { return folder(r, 0777) && folder(c, 0777); },
         "private"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder scratch;
        const fs::path runtime = scratch.path() / "run";
        const fs::path cache = scratch.path() / "cache";
        fs::create_directory(scratch.path() / "tmp");
        // Skipping is allowed only without root; as root every row must be made and checked.
        if (!row.make(runtime, cache)) {
            ASSERT_FALSE(running_as_root());
            continue;
        }
        const RuntimeEnv env{runtime.string(), cache.string(), std::nullopt, scratch.path() / "tmp",
                             uid};
        const fs::path expected = std::string(row.expected) == "cache"
                                      ? cache
                                      : scratch.path() / "tmp" / ("zorvi-" + std::to_string(uid));

        // The other user holds a lock in the folder passed over; this start goes on.
        class HeldThere : public InstanceLock {
        public:
            // Reports the lock as held only for files in the folder that should be passed over, so
            // a start that wrongly used that folder would stop and the claim would come back
            // false.
            explicit HeldThere(fs::path folder) : m_folder(std::move(folder)) {}
            Result<bool> try_hold(const fs::path& file) override {
                asked.push_back(file);
                return file.parent_path() != m_folder;
            }
            std::vector<fs::path> asked;

        private:
            fs::path m_folder;
        } lock(runtime);
        LogCapture log;
        EXPECT_TRUE(claim_single_instance(lock, env, ":0"));
        // Exactly one lock file is tried, in the expected folder: the passed-over runtime folder
        // is not even attempted. Display :0 gives the name ending in -0.lock.
        EXPECT_EQ(lock.asked, std::vector<fs::path>{expected / "zorvi-0.lock"});
        EXPECT_EQ(log.lines(), std::vector<std::string>{});

        auto icon = make_tray_icon_folder(env, 4242);
        ASSERT_TRUE(icon.ok()) << icon.error().short_text();
        EXPECT_EQ(icon->parent_path(), expected);
        // Nothing was created in the passed-over runtime folder, nor in the folder behind its
        // link.
        EXPECT_TRUE(fs::is_empty(fs::is_symlink(runtime) ? scratch.path() / "real-run" : runtime));
    }
}

// The screen part, from a dot after the last colon, is dropped, and every other character that is
// not a letter or digit becomes an underscore. So localhost:10.0 gives localhost_10 and
// host.example:2 gives host_example_2. An empty display gives a name with no suffix at all.
TEST(SingleInstance, TheLockIsNamedAfterTheDisplayWithoutItsScreen) {
    const std::pair<const char*, const char*> rows[] = {
        {":0", "zorvi-0.lock"},
        {":1.0", "zorvi-1.lock"},
        {"localhost:10.0", "zorvi-localhost_10.lock"},
        {"host.example:2", "zorvi-host_example_2.lock"},
        {"/tmp/.X11-unix/X3", "zorvi-_tmp__X11_unix_X3.lock"},
        {"", "zorvi.lock"},
    };
    for (const auto& [display, name] : rows) {
        SCOPED_TRACE(display);
        EXPECT_EQ(instance_lock_name(display), name);
    }
}

// The runtime folder is missing, so the first lock is tried in the cache folder, which is made on
// the way. A held lock writes a line naming the lock file, and this start stops. When every folder
// fails, start-up goes on and the line lists each folder's failure in candidate order, joined by a
// semicolon.
TEST(SingleInstance, ASecondStartIsToldAndStops) {
    TempFolder scratch;
    RuntimeEnv env{(scratch.path() / "missing").string(), (scratch.path() / "cache").string(),
                   std::nullopt, scratch.path(), static_cast<uint32_t>(getuid())};
    struct Row {
        const char* name;
        bool held_elsewhere;
        bool fail;
        bool expected;
        std::vector<std::string> expected_lines;
    };
    // Display :5.0 loses its screen part and gives the name ending in -5.lock.
    const std::string cache_lock = (scratch.path() / "cache" / "zorvi-5.lock").string();
    const std::string private_lock =
        (scratch.path() / ("zorvi-" + std::to_string(getuid())) / "zorvi-5.lock").string();
    const Row rows[] = {
        {"free: this one goes on", false, false, true, {}},
        {"held by the running one",
         true,
         false,
         false,
         {"[zorvi] Zorvi 已在运行，这次启动不做任何改动就退出（" + cache_lock + "）\n"}},
        {"no lock can be had: start-up goes on unguarded",
         false,
         true,
         true,
         {"[zorvi] 无法确认是否已有 Zorvi 在运行，照常启动（" +
          (scratch.path() / "missing").string() + ": No such file or directory; " + cache_lock +
          ": refused; " + private_lock + ": refused）\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeInstanceLock lock;
        lock.held_elsewhere = row.held_elsewhere;
        lock.fail = row.fail;
        LogCapture log;
        EXPECT_EQ(claim_single_instance(lock, env, ":5.0"), row.expected);
        EXPECT_EQ(log.lines(), row.expected_lines);
        // The missing runtime folder is passed over for the cache folder, made on the way.
        ASSERT_FALSE(lock.asked.empty());
        EXPECT_EQ(lock.asked.front(), cache_lock);
    }
}

// A set, non-empty Wayland name wins over the X display; with neither set the display is empty.
// The combined check shows the lock name uses the same rewriting, so wayland-1 becomes wayland_1.
TEST(SingleInstance, OneInstanceRunsPerDesktopWaylandFirst) {
    struct Row {
        const char* name;
        const char* wayland;
        const char* x;
        const char* expected;
    };
    const Row rows[] = {
        {"an X session", nullptr, ":0", ":0"},
        {"a Wayland session, XWayland beside it", "wayland-1", ":0", "wayland-1"},
        {"a Wayland session without XWayland", "wayland-0", nullptr, "wayland-0"},
        {"an empty Wayland name counts as none", "", ":1", ":1"},
        {"neither", nullptr, nullptr, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(instance_display(row.wayland, row.x), row.expected);
    }
    EXPECT_EQ(instance_lock_name(instance_display("wayland-1", ":0")), "zorvi-wayland_1.lock");
}

// With SecondStart::Asks no line is written in either case, and the lock file's path is handed
// back through the out parameter whether the lock was free or held.
TEST(SingleInstance, AStartThatAsksLearnsTheLockAndWritesNoExitLine) {
    TempFolder scratch;
    RuntimeEnv env{(scratch.path() / "missing").string(), (scratch.path() / "cache").string(),
                   std::nullopt, scratch.path(), static_cast<uint32_t>(getuid())};
    const fs::path cache_lock = scratch.path() / "cache" / "zorvi-5.lock";
    struct Row {
        const char* name;
        bool held_elsewhere;
        bool expected;
    };
    const Row rows[] = {
        {"held by the running one", true, false},
        {"free: this one goes on and serves beside it", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeInstanceLock lock;
        lock.held_elsewhere = row.held_elsewhere;
        LogCapture log;
        fs::path lock_file;
        EXPECT_EQ(claim_single_instance(lock, env, ":5.0", SecondStart::Asks, &lock_file),
                  row.expected);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(lock_file, cache_lock);
    }
    // No folder can hold a lock: nothing to ask, and nothing to serve beside.
    FakeInstanceLock failing;
    // Every try_hold fails, so the claim answers true and no lock path is reported.
    failing.fail = true;
    LogCapture log;
    fs::path lock_file;
    EXPECT_TRUE(claim_single_instance(failing, env, ":5.0", SecondStart::Asks, &lock_file));
    EXPECT_TRUE(lock_file.empty());
}

} // namespace
} // namespace zorvi
