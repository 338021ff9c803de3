#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace zorvi {

// Bytes that are written once and then only read, shared by every holder. A block may live in
// memory that another process can map, so that a reply made of it reaches a page uncopied.
class ByteBlock {
public:
    virtual ~ByteBlock() = default;
    virtual std::span<const uint8_t> bytes() const = 0;
    // A descriptor of sealed memory holding exactly `bytes()`, or -1. The block keeps owning
    // it: a user who hands it on duplicates it.
    virtual int descriptor() const { return -1; }
};

// A block being filled: `bytes()` may be written until `seal`, which hands out the finished,
// read-only block. A writer is sealed at most once.
class ByteBlockWriter {
public:
    virtual ~ByteBlockWriter() = default;
    virtual std::span<uint8_t> bytes() = 0;
    // Puts `data` at byte `offset` of `bytes()`, as a copy would. A block in fresh shared memory
    // takes it through the kernel, which fills new pages many times faster than the faults of
    // a copy into them (see memfd_block). Callers may write ranges that do not overlap from
    // several threads at once. False, with nothing written, when the range does not fit.
    virtual bool write(size_t offset, std::span<const uint8_t> data);
    virtual std::shared_ptr<const ByteBlock> seal() = 0;
};

// Makes a writer of `size` zeroed bytes.
using BlockMaker = std::function<std::unique_ptr<ByteBlockWriter>(size_t size)>;

// A block on the heap, which nothing outside this process can map.
std::unique_ptr<ByteBlockWriter> heap_block(size_t size);

} // namespace zorvi
