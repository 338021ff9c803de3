#include "platform/linux/instance_lock_flock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLockFlock, OneHolderAtATimeUntilItGoes) {
    std::string pattern = (fs::temp_directory_path() / "zorvi-lock-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "zorvi-0.lock";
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
    const fs::path link = fs::path(pattern) / "zorvi-1.lock";
    fs::create_symlink(fs::path(pattern) / "target", link);
    InstanceLockFlock third;
    EXPECT_FALSE(third.try_hold(link).ok());
    EXPECT_FALSE(fs::exists(fs::path(pattern) / "target"));
    fs::remove_all(pattern);
}

} // namespace
} // namespace zorvi
