#include "base/file_write.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>

namespace zorvi {
namespace {

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A name in a folder others can write to may already be taken by a file or a link planted there;
// a new file is never one of them.
TEST(WriteFile, ANewFileNeverOpensWhatSitsAtItsName) {
    TempFolder tmp;
    const auto file = tmp.path() / "taken.png";
    const auto target = tmp.path() / "target";
    const auto link = tmp.path() / "link.png";
    std::ofstream(file) << "old";
    std::ofstream(target) << "kept";
    std::filesystem::create_symlink(target, link);

    EXPECT_EQ(write_file(file, bytes("new"), O_EXCL), std::errc::file_exists);
    EXPECT_EQ(write_file(link, bytes("new"), O_EXCL), std::errc::file_exists);
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(text_of(target), "kept");

    ASSERT_FALSE(write_file(tmp.path() / "fresh.png", bytes("new"), O_EXCL, 0600));
    EXPECT_EQ(text_of(tmp.path() / "fresh.png"), "new");
    EXPECT_EQ(std::filesystem::status(tmp.path() / "fresh.png").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(WriteFile, TruncatingReplacesTheContentsAndReportsTheSystemsError) {
    TempFolder tmp;
    const auto file = tmp.path() / "chosen.png";
    std::ofstream(file) << "a longer old text";
    ASSERT_FALSE(write_file(file, bytes("new"), O_TRUNC));
    EXPECT_EQ(text_of(file), "new");

    EXPECT_EQ(write_file(tmp.path() / "nowhere" / "a.png", bytes("x"), O_TRUNC),
              std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace zorvi
