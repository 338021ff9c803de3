#include "platform/linux/memfd_block.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace zorvi {
namespace {

// Pieces written through the descriptor land where the mapping and the sealed block show them,
// and a piece past the end is refused whole.
TEST(MemfdBlock, WritesThroughTheDescriptorReachTheSealedBlock) {
    auto writer = memfd_block(12);
    ASSERT_NE(writer, nullptr);
    writer->bytes()[0] = 0x7A;
    const std::vector<uint8_t> tail = {0x01, 0x02, 0x03, 0x04};
    const std::vector<uint8_t> middle = {0xA1, 0xA2, 0xA3};
    EXPECT_TRUE(writer->write(8, tail));
    EXPECT_TRUE(writer->write(3, middle));
    EXPECT_EQ(writer->bytes()[9], 0x02);
    EXPECT_FALSE(writer->write(10, tail));
    EXPECT_FALSE(writer->write(13, {}));
    auto block = writer->seal();
    ASSERT_NE(block, nullptr);
    const auto bytes = block->bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x7A, 0, 0, 0xA1, 0xA2, 0xA3, 0, 0, 0x01, 0x02, 0x03, 0x04}));
    ASSERT_GE(block->descriptor(), 0);
    EXPECT_EQ(fcntl(block->descriptor(), F_GET_SEALS) & F_SEAL_WRITE, F_SEAL_WRITE);
}

} // namespace
} // namespace zorvi
