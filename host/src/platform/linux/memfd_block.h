#pragma once

#include "base/byte_block.h"

#include <cstddef>
#include <memory>

namespace zorvi {

// A block in a memfd named "zorvi-reply", sealed against every change when it is finished, so
// that a web process can be handed its descriptor and trust what it reads. Falls back to a heap
// block when the system gives no such memory.
std::unique_ptr<ByteBlockWriter> memfd_block(size_t size);

} // namespace zorvi
