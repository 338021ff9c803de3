/*
 * Tests write_file's two opening modes and read_whole_file's refusals. With O_EXCL, write_file
 * only makes a new file, and with O_TRUNC it replaces contents; both report the system's error
 * code. read_whole_file reads regular files, follows links, and refuses anything over its byte cap
 * or not a regular file. Every case works in its own TempFolder.
 */
#include "base/file_read.h"
#include "base/file_write.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace zorvi {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A byte view over the text without copying; it is valid only while the text's storage lives,
// which string literals guarantee.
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

    // The existing file is refused with file_exists and left unchanged.
    EXPECT_EQ(write_file(file, bytes("new"), O_EXCL), std::errc::file_exists);
    // The link is not followed: its name counts as taken, and the target keeps its text.
    EXPECT_EQ(write_file(link, bytes("new"), O_EXCL), std::errc::file_exists);
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(text_of(target), "kept");

    ASSERT_FALSE(write_file(tmp.path() / "fresh.png", bytes("new"), O_EXCL, 0600));
    EXPECT_EQ(text_of(tmp.path() / "fresh.png"), "new");
    // Mode 0600 leaves read and write for the owner only; masking with perms::all drops type bits
    // from the comparison.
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

    // The parent folder is missing and is not created; the system's ENOENT comes back as the
    // error.
    EXPECT_EQ(write_file(tmp.path() / "nowhere" / "a.png", bytes("x"), O_TRUNC),
              std::errc::no_such_file_or_directory);
}

TEST(ReadWholeFile, ReadsOnlyARegularFileUpToItsCapAndNeverWaits) {
    TempFolder tmp;
    const auto file = tmp.path() / "a.txt";
    std::ofstream(file) << "twelve bytes";
    const auto link = tmp.path() / "link.txt";
    std::filesystem::create_symlink(file, link);
    const auto fifo = tmp.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::filesystem::path path;
        size_t cap;
        std::optional<std::string> bytes;
        std::string error;
    };
    // The file holds 12 bytes, so a cap of 12 reads it and a cap of 11 is refused. A folder, a
    // pipe and a device are refused with the system's text for each. Both the pipe and /dev/zero
    // give "Invalid argument", since neither is a regular file.
    const Row rows[] = {
        {"a regular file", file, SIZE_MAX, "twelve bytes", ""},
        {"exactly at the cap", file, 12, "twelve bytes", ""},
        {"one byte over the cap", file, 11, std::nullopt, "File too large"},
        {"through a link", link, SIZE_MAX, "twelve bytes", ""},
        {"missing", tmp.path() / "missing", SIZE_MAX, std::nullopt, "No such file or directory"},
        {"a folder", tmp.path(), SIZE_MAX, std::nullopt, "Is a directory"},
        // Without a writer a blocking open would wait for ever.
        {"a named pipe", fifo, SIZE_MAX, std::nullopt, "Invalid argument"},
        {"a device", "/dev/zero", SIZE_MAX, std::nullopt, "Invalid argument"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto got = read_whole_file(row.path, row.cap);
        // Each row expects either bytes or an error, never both.
        ASSERT_EQ(got.ok(), row.bytes.has_value());
        if (got) {
            EXPECT_EQ(*got, *row.bytes);
        } else {
            EXPECT_EQ(got.error().short_text(), row.error);
        }
    }
}

} // namespace
} // namespace zorvi
