/*
 * Converts captured BGRX pixels into RGBA with opaque alpha, split over threads by horizontal
 * bands. conversion_bands divides the rows, run_bands starts one thread per band and joins them
 * all, and each thread calls convert_rows. convert_image writes into one span. convert_image_into
 * converts small pieces into a buffer owned by each thread and hands them to a ByteBlockWriter.
 */
#include "capture/pixel_convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zorvi {
namespace {

// Four pixels as one vector of 32-bit words; the compiler's generic vectors become SSE2 or
// NEON shifts and masks at any optimisation level, where the plain loop would stay scalar
// under -O2's cost model.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// Swaps the first and third byte of each little-endian pixel word and sets the fourth to 255.
template <typename T> T to_rgba(T p) {
    // Example: the bytes 10 20 30 00 read as 0x00302010 become 0xFF102030, which is stored as the
    // bytes 30 20 10 FF.
    return ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
}

void convert_row(uint8_t* __restrict dest, const uint8_t* __restrict src, size_t width) {
    size_t j = 0;
    // Converts four pixels per step, and the tail loop takes the last width mod 4 pixels, so a
    // width of 7 takes one vector step and three single ones. memcpy keeps the loads free of
    // alignment demands.
    for (; j + 4 <= width; j += 4) {
        Pixels4 p;
        std::memcpy(&p, src + 4 * j, sizeof p);
        const Pixels4 q = to_rgba(p);
        std::memcpy(dest + 4 * j, &q, sizeof q);
    }
    for (; j < width; ++j) {
        uint32_t p;
        std::memcpy(&p, src + 4 * j, 4);
        const uint32_t q = to_rgba(p);
        std::memcpy(dest + 4 * j, &q, 4);
    }
}

} // namespace

unsigned conversion_workers(long online_processors) {
    if (online_processors <= 0) {
        return 4;
    }
    // The cap keeps a 32-processor machine at 8 threads per display.
    return static_cast<unsigned>(std::min(online_processors, 8L));
}

unsigned conversion_workers() {
    return conversion_workers(sysconf(_SC_NPROCESSORS_ONLN));
}

std::vector<Band> conversion_bands(uint32_t height, unsigned workers) {
    std::vector<Band> bands;
    if (height == 0 || workers == 0) {
        return bands;
    }
    // Rounded up: 1080 rows over 8 workers give 8 bands of 135 rows, and 10 rows over 4 workers
    // give bands of 3, 3, 3 and 1. The 64-bit sum keeps height + workers − 1 from wrapping.
    const uint32_t per_band = static_cast<uint32_t>((uint64_t{height} + workers - 1) / workers);
    for (uint32_t first = 0; first < height; first += per_band) {
        bands.push_back({first, std::min(per_band, height - first)});
    }
    return bands;
}

void convert_rows(std::span<uint8_t> dest, std::span<const uint8_t> src, uint32_t width,
                  uint32_t first_row, size_t stride) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as 32-bit words");
    const size_t row_bytes = size_t{width} * 4;
    if (row_bytes == 0) {
        return;
    }
    // The row count comes from the size of dest, so the band's subspan alone decides how many rows
    // are converted. src is indexed by global row and relies on the caller's size guarantee.
    const size_t rows = dest.size() / row_bytes;
    for (size_t i = 0; i < rows; ++i) {
        convert_row(dest.data() + i * row_bytes, src.data() + (first_row + i) * stride, width);
    }
}

namespace {

// Starts one thread per band running `work(band)` and returns when every band is done.
template <typename Work> void run_bands(uint32_t height, unsigned workers, const Work& work) {
    const std::vector<Band> bands = conversion_bands(height, workers);
    std::vector<std::thread> threads;
    threads.reserve(bands.size());
    for (const Band& band : bands) {
        try {
            // Each thread takes work by reference and its band by value; the join loop below keeps
            // work alive until every thread has finished.
            threads.emplace_back([&work, band] { work(band); });
        } catch (const std::system_error&) {
            // Without its workers a frame would be half black: a broken invariant.
            std::fputs("[zorvi] cannot start a conversion worker\n", stderr);
            std::abort();
        }
    }
    for (auto& t : threads) {
        t.join();
    }
}

} // namespace

void convert_image(std::span<uint8_t> dest, std::span<const uint8_t> src, uint32_t width,
                   uint32_t height, size_t stride, unsigned workers) {
    const size_t row_bytes = size_t{width} * 4;
    run_bands(height, workers, [&](const Band& band) {
        convert_rows(dest.subspan(band.first_row * row_bytes, band.rows * row_bytes), src, width,
                     band.first_row, stride);
    });
}

bool convert_image_into(ByteBlockWriter& dest, size_t offset, std::span<const uint8_t> src,
                        uint32_t width, uint32_t height, size_t stride, unsigned workers,
                        size_t piece_bytes) {
    const size_t row_bytes = size_t{width} * 4;
    if (row_bytes == 0) {
        return true;
    }
    // Example: a 1920-pixel row is 7680 bytes, so a 64 KiB piece holds 8 rows; a row wider than
    // the piece still makes a piece of one row.
    const size_t piece_rows = std::max<size_t>(1, piece_bytes / row_bytes);
    std::atomic<bool> failed = false;
    run_bands(height, workers, [&](const Band& band) {
        // The buffer is sized once per band and is never larger than the band itself needs.
        std::vector<uint8_t> piece(std::min<size_t>(piece_rows, band.rows) * row_bytes);
        // The shared flag stops every band before its next piece once any write fails, while
        // pieces already being converted still finish.
        for (size_t done = 0; done < band.rows && !failed;) {
            const size_t rows = std::min<size_t>(piece_rows, band.rows - done);
            const auto part = std::span<uint8_t>(piece).first(rows * row_bytes);
            const size_t first = band.first_row + done;
            convert_rows(part, src, width, static_cast<uint32_t>(first), stride);
            if (!dest.write(offset + first * row_bytes, part)) {
                failed = true;
            }
            done += rows;
        }
    });
    return !failed;
}

} // namespace zorvi
