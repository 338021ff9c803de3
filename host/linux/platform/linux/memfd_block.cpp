#include "platform/linux/memfd_block.h"

#include "base/fd_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace zorvi {
namespace {

constexpr const char* k_name = "zorvi-reply";
constexpr unsigned k_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

class MemfdBlock final : public ByteBlock {
public:
    MemfdBlock(int fd, const uint8_t* data, size_t size) : m_fd(fd), m_data(data), m_size(size) {}
    ~MemfdBlock() override {
        munmap(const_cast<uint8_t*>(m_data), m_size);
        close(m_fd);
    }
    MemfdBlock(const MemfdBlock&) = delete;
    MemfdBlock& operator=(const MemfdBlock&) = delete;

    std::span<const uint8_t> bytes() const override { return {m_data, m_size}; }
    int descriptor() const override { return m_fd; }

private:
    int m_fd;
    const uint8_t* m_data;
    size_t m_size;
};

class MemfdBlockWriter final : public ByteBlockWriter {
public:
    MemfdBlockWriter(int fd, uint8_t* data, size_t size) : m_fd(fd), m_data(data), m_size(size) {}
    ~MemfdBlockWriter() override {
        if (m_data != nullptr) {
            munmap(m_data, m_size);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    MemfdBlockWriter(const MemfdBlockWriter&) = delete;
    MemfdBlockWriter& operator=(const MemfdBlockWriter&) = delete;

    std::span<uint8_t> bytes() override {
        return m_data != nullptr ? std::span<uint8_t>(m_data, m_size) : std::span<uint8_t>{};
    }

    // Through the descriptor: the kernel fills the new pages itself, where a copy into the
    // mapping would take a fault for each of them (36 against 4.5 ms for a 1920 x 1080 frame,
    // 160-210 against 14-20 ms at 3840 x 2160, on these machines). The mapping sees the same
    // pages.
    bool write(size_t offset, std::span<const uint8_t> data) override {
        if (m_data == nullptr || offset > m_size || data.size() > m_size - offset) {
            return false;
        }
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = pwrite(m_fd, data.data() + done, data.size() - done,
                                     static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // What is left goes through the mapping.
                return ByteBlockWriter::write(offset + done, data.subspan(done));
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    std::shared_ptr<const ByteBlock> seal() override {
        if (m_data == nullptr) {
            return nullptr;
        }
        // The write seal is refused while any shared mapping could still be made writable, so
        // the contents are mapped again, read-only, once it is set; the pages themselves stay
        // where the writer put them.
        munmap(m_data, m_size);
        m_data = nullptr;
        if (fcntl(m_fd, F_ADD_SEALS, k_seals) != 0) {
            return copy_out();
        }
        void* ro = mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (ro == MAP_FAILED) {
            return copy_out();
        }
        return std::make_shared<MemfdBlock>(std::exchange(m_fd, -1), static_cast<uint8_t*>(ro),
                                            m_size);
    }

private:
    // The bytes in a heap block, for a memfd that could not be mapped or sealed: an unsealed
    // descriptor is never handed to a page.
    std::shared_ptr<const ByteBlock> copy_out() {
        // Nothing has moved the descriptor's offset: the writer wrote through its mapping.
        auto heap = heap_block(m_size);
        (void)read_exact(m_fd, heap->bytes());
        return heap->seal();
    }

    int m_fd;
    uint8_t* m_data;
    size_t m_size;
};

} // namespace

std::unique_ptr<ByteBlockWriter> memfd_block(size_t size) {
    if (size == 0) {
        return heap_block(size);
    }
    int fd = memfd_create(k_name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return heap_block(size);
    }
    void* data = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (data == MAP_FAILED) {
        close(fd);
        return heap_block(size);
    }
    // The pages are made by the writes through the descriptor (write above), not by faults.
    return std::make_unique<MemfdBlockWriter>(fd, static_cast<uint8_t*>(data), size);
}

int sealed_memfd_copy(std::span<const uint8_t> bytes) {
    int fd = memfd_create(k_name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    // Written, not mapped: the kernel fills new pages much faster than faults would.
    int err = write_all(fd, bytes);
    if (err == 0 && fcntl(fd, F_ADD_SEALS, k_seals) != 0) {
        err = errno;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace zorvi
