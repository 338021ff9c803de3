#pragma once

#include "base/byte_block.h"

#include <cstddef>
#include <memory>
#include <span>

namespace zorvi {

// A block in a memfd named "zorvi-reply", sealed against every change when it is finished, so
// that a web process can be handed its descriptor and trust what it reads. Falls back to a heap
// block when the system gives no such memory.
std::unique_ptr<ByteBlockWriter> memfd_block(size_t size);

// A new memfd of that name holding a copy of `bytes`, sealed the same way, or -1 with errno set.
// The caller owns the descriptor.
int sealed_memfd_copy(std::span<const uint8_t> bytes);

} // namespace zorvi
