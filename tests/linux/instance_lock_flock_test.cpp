#include "fakes/scoped_env.h"
#include "platform/linux/instance_lock_flock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLockFlock, OneHolderAtATimeUntilItGoes) {
    TempFolder scratch;
    const fs::path& folder = scratch.path();
    const fs::path file = folder / "zorvi-0.lock";
    {
        std::optional<InstanceLockFlock> first(std::in_place);
        auto held = first->try_hold(file);
        ASSERT_TRUE(held.ok());
        EXPECT_TRUE(*held);

        InstanceLockFlock second;
        auto refused = second.try_hold(file);
        ASSERT_TRUE(refused.ok());
        EXPECT_FALSE(*refused);

        first.reset();
        auto after = second.try_hold(file);
        ASSERT_TRUE(after.ok());
        EXPECT_TRUE(*after);
    }
    // A link put in the lock's place is not followed.
    const fs::path link = folder / "zorvi-1.lock";
    fs::create_symlink(folder / "target", link);
    InstanceLockFlock third;
    EXPECT_FALSE(third.try_hold(link).ok());
    EXPECT_FALSE(fs::exists(folder / "target"));
}

// A lock file made first by someone else (in a folder they could write to once) could be held by
// them for as long as they like: only a regular file of this user is ever held.
TEST(InstanceLockFlock, OnlyARegularFileOfThisUserIsHeld) {
    TempFolder scratch;
    const fs::path& folder = scratch.path();
    struct Row {
        const char* name;
        const char* file;
        // Makes what sits at the lock's name; false when this run cannot (root only).
        std::function<bool(const fs::path&)> make;
    };
    const Row rows[] = {
        {"a named pipe", "zorvi-1.lock",
         [](const fs::path& f) { return mkfifo(f.c_str(), 0666) == 0; }},
        {"a file of another user", "zorvi-2.lock",
         [](const fs::path& f) {
             const int fd = open(f.c_str(), O_CREAT | O_WRONLY, 0666);
             close(fd);
             return geteuid() == 0 && chown(f.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = folder / row.file;
        if (!row.make(file)) {
            ASSERT_NE(geteuid(), 0u);
            continue;
        }
        InstanceLockFlock lock;
        auto held = lock.try_hold(file);
        ASSERT_FALSE(held.ok());
        EXPECT_EQ(held.error().short_text(), file.string() + ": not a file of this user");
        // Refused without keeping it: a lock of our own can still be had after.
        auto own = lock.try_hold(folder / "zorvi-own.lock");
        ASSERT_TRUE(own.ok()) << own.error().short_text();
        EXPECT_TRUE(*own);
    }
}

} // namespace
} // namespace zorvi
