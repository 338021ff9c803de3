/*
 * Provides a heap-backed ByteBlock, filled through a ByteBlockWriter and then handed out read-only
 * by seal().
 */
#include "base/byte_block.h"

#include <algorithm>
#include <vector>

namespace zorvi {
namespace {

class HeapBlock final : public ByteBlock {
public:
    explicit HeapBlock(size_t size) : m_bytes(size) {}
    std::span<const uint8_t> bytes() const override { return m_bytes; }
    std::span<uint8_t> writable() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class HeapBlockWriter final : public ByteBlockWriter {
public:
    explicit HeapBlockWriter(size_t size) : m_block(std::make_shared<HeapBlock>(size)) {}
    std::span<uint8_t> bytes() override {
        return m_block ? m_block->writable() : std::span<uint8_t>{};
    }
    // Moves the block out, so after seal() bytes() is empty and every later write with data fails.
    std::shared_ptr<const ByteBlock> seal() override { return std::move(m_block); }

private:
    std::shared_ptr<HeapBlock> m_block;
};

} // namespace

bool ByteBlockWriter::write(size_t offset, std::span<const uint8_t> data) {
    const std::span<uint8_t> dest = bytes();
    // Written without offset + size so it cannot overflow: with 10 bytes, offset 8 and 3 data
    // bytes, 3 > 2 returns false and nothing is copied.
    if (offset > dest.size() || data.size() > dest.size() - offset) {
        return false;
    }
    std::copy(data.begin(), data.end(), dest.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

std::unique_ptr<ByteBlockWriter> heap_block(size_t size) {
    return std::make_unique<HeapBlockWriter>(size);
}

} // namespace zorvi
