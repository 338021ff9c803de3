#include "platform/linux/own_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zorvi {
namespace {

bool has(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

bool has_name(const std::vector<std::string>& env, const std::string& name) {
    return std::any_of(env.begin(), env.end(),
                       [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

// The variables set for our own processes are kept from a program opened for the user, while
// the user's own values, also of the same names, stay theirs.
TEST(OwnEnv, OurVariablesAreKeptFromTheUsersEnvironmentAndTheUsersWin) {
    ::unsetenv("ZORVI_OWN_ENV");
    ::unsetenv("ZORVI_TEST_OURS");
    ::unsetenv("ZORVI_TEST_OURS_TOO");
    ::setenv("ZORVI_TEST_USERS", "theirs", 1);

    EXPECT_TRUE(set_own_env("ZORVI_TEST_OURS", "1"));
    EXPECT_TRUE(set_own_env("ZORVI_TEST_OURS_TOO", "a=b"));
    EXPECT_FALSE(set_own_env("ZORVI_TEST_USERS", "ours"));
    EXPECT_STREQ(std::getenv("ZORVI_TEST_OURS"), "1");
    EXPECT_STREQ(std::getenv("ZORVI_TEST_USERS"), "theirs");
    // The names live through the program starting itself again.
    EXPECT_STREQ(std::getenv("ZORVI_OWN_ENV"), "ZORVI_TEST_OURS,ZORVI_TEST_OURS_TOO");

    EXPECT_FALSE(user_set("ZORVI_TEST_OURS"));
    EXPECT_TRUE(user_set("ZORVI_TEST_USERS"));
    EXPECT_FALSE(user_set("ZORVI_TEST_NOBODYS"));

    const auto env = user_environment();
    EXPECT_TRUE(has(env, "ZORVI_TEST_USERS=theirs"));
    EXPECT_FALSE(has_name(env, "ZORVI_TEST_OURS"));
    EXPECT_FALSE(has_name(env, "ZORVI_TEST_OURS_TOO"));
    EXPECT_FALSE(has_name(env, "ZORVI_OWN_ENV"));
    EXPECT_TRUE(has_name(env, "PATH") == (std::getenv("PATH") != nullptr));

    ::unsetenv("ZORVI_OWN_ENV");
    ::unsetenv("ZORVI_TEST_OURS");
    ::unsetenv("ZORVI_TEST_OURS_TOO");
    ::unsetenv("ZORVI_TEST_USERS");
}

} // namespace
} // namespace zorvi
