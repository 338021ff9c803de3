// The capture's costly steps: the BGRX → RGBA conversion of a 3840 × 2160 frame beside a memcpy
// of the same bytes, and one whole grab plus conversion of each monitor of the X server.
#include "capture/displays.h"
#include "capture/pixel_convert.h"
#include "capture/start_capture.h"
#include "platform/linux/memfd_block.h"
#include "platform/linux/screen_x11.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// 3840 × 2160 × 4 bytes per pixel gives 33,177,600 bytes; the size_t widening makes the product in
// size_t rather than uint32_t.
constexpr uint32_t k_frame_width = 3840;
constexpr uint32_t k_frame_height = 2160;
constexpr size_t k_frame_bytes = size_t{k_frame_width} * k_frame_height * 4;

// Two frame-sized buffers, about 63 MB together; src is filled with the byte of i * 7, so byte 37
// holds 259 mod 256 = 3, which keeps the input from being all zeros.
struct Buffers {
    std::vector<uint8_t> src;
    std::vector<uint8_t> dest;
    Buffers() : src(k_frame_bytes), dest(k_frame_bytes) {
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = static_cast<uint8_t>(i * 7);
        }
    }
};

// Built on the first call only, so the buffers are allocated only when one of the three in-memory
// benchmarks runs, and those benchmarks share them.
Buffers& buffers() {
    static Buffers b;
    return b;
}

void convert_frame(benchmark::State& state) {
    Buffers& b = buffers();
    // The value comes from the Arg registered in main: either conversion_workers() or 1.
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        // The stride is exactly width × 4, so the rows are packed with no padding between them.
        convert_image(b.dest, b.src, k_frame_width, k_frame_height, size_t{k_frame_width} * 4,
                      workers);
        // Makes the writes to dest count as observed, so the conversion cannot be dropped as dead
        // stores.
        benchmark::ClobberMemory();
    }
    // Reporting the full frame per iteration puts this benchmark's rate on the same scale as
    // memcpy_frame.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(k_frame_bytes));
    state.counters["workers"] = workers;
}

// The loop alone on the calling thread: what the workers cost beyond it is starting them.
void convert_rows_frame(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        convert_rows(b.dest, b.src, k_frame_width, 0, size_t{k_frame_width} * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(k_frame_bytes));
}

void memcpy_frame(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memcpy(b.dest.data(), b.src.data(), k_frame_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(k_frame_bytes));
}

// `make_block` is where the frame goes: the heap, or the shell's memfd as in the program.
void grab_and_convert(benchmark::State& state, Screen* screen, Display display,
                      BlockMaker make_block) {
    // Asked once, before the timed loop, so its cost is not counted in any iteration.
    const unsigned workers = conversion_workers();
    for (auto _ : state) {
        auto frame = grab_display(*screen, display, workers, make_block);
        if (!frame) {
            // The error text is reported in place of a timing; the return stops the loop after the
            // skip.
            state.SkipWithError(frame.error().short_text().c_str());
            return;
        }
        // Keeps the converted pixels observable so building the frame is not optimised away.
        benchmark::DoNotOptimize(frame->image.pixels.data());
    }
}

// The grab alone: the X server's share.
void grab_only(benchmark::State& state, Screen* screen, uint32_t id) {
    for (auto _ : state) {
        // The image is only touched inside the callback, so only the grab and that touch are
        // timed, with no conversion.
        const auto failure = screen->grab(
            id, [](const ScreenImage& image) { benchmark::DoNotOptimize(image.bytes.data()); });
        if (failure) {
            state.SkipWithError("grab failed");
            return;
        }
    }
}

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    using namespace zorvi;
    benchmark::Initialize(&argc, argv);
    // The real worker count, and one worker to show the per-thread speed of the loop.
    benchmark::RegisterBenchmark("ConvertFrame3840x2160", convert_frame)
        ->Arg(conversion_workers())
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ConvertRowsOnOneThread3840x2160", convert_rows_frame)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MemcpyFrame3840x2160", memcpy_frame)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    // Left null without DISPLAY, so no connection is attempted and the else branch reports it.
    std::unique_ptr<ScreenX11> screen;
    if (std::getenv("DISPLAY") != nullptr) {
        screen = std::make_unique<ScreenX11>();
    }
    if (screen && screen->is_connected()) {
        auto displays = list_displays(*screen);
        // If listing fails, no grab benchmark is registered and no message is printed.
        if (displays) {
            for (const Display& d : *displays) {
                const std::string size = std::to_string(d.width) + "x" + std::to_string(d.height);
                // Each monitor gets two entries, for example "GrabAndConvertHeap/1920x1080" and
                // "GrabAndConvertMemfd/1920x1080".
                for (auto [where, make] : {std::pair<const char*, BlockMaker>{"Heap", heap_block},
                                           {"Memfd", memfd_block}}) {
                    const std::string name = std::string("GrabAndConvert") + where + "/" + size;
                    // The raw screen pointer stays valid because the unique_ptr outlives
                    // RunSpecifiedBenchmarks in main.
                    benchmark::RegisterBenchmark(name.c_str(), grab_and_convert, screen.get(), d,
                                                 make)
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
                }
                const std::string grab_name = "Grab/" + size;
                // Timed with the monitor's id only, beside the two GrabAndConvert entries of the
                // same size.
                benchmark::RegisterBenchmark(grab_name.c_str(), grab_only, screen.get(), d.id)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    } else {
        std::fputs("no X server: the grab benchmarks are left out\n", stderr);
    }
    // Runs every registered benchmark, or only those the command-line filter passed to Initialize
    // selects.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
