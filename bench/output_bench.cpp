// Image output costs: PNG encoding of a full-HD screen at the fast preset against zlib's default
// level, and putting a 1000 x 700 PNG on the clipboard.
//
// The screen is synthesised to look like a desktop (gradient wallpaper, windows with title bars,
// flat panels, lines of glyph-like strokes, icons and a photo-like area), or read from the PNG
// named by ZORVI_BENCH_SCREENSHOT when that is set. The clipboard benchmark needs an X display
// (run it through tests/gui_env.sh); without one it is skipped.
#include "output/clipboard_copy.h"
#include "output/png.h"
#include "platform/linux/clipboard_gtk.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace zorvi {
namespace {

class Canvas {
public:
    Canvas(uint32_t w, uint32_t h) : image{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)} {}

    void put(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
        if (x >= image.width || y >= image.height) {
            return;
        }
        uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    void fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t y = y0; y < y0 + h; ++y) {
            for (uint32_t x = x0; x < x0 + w; ++x) {
                put(x, y, r, g, b);
            }
        }
    }

    RgbaImage image;
};

uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Lines of 7 x 12 "glyphs": random strokes in dark grey with a lighter anti-aliased edge.
void draw_text(Canvas& c, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t seed) {
    uint32_t rnd = seed;
    for (uint32_t line = y0; line + 14 < y0 + h; line += 20) {
        uint32_t end = x0 + w - 20 - next_random(rnd) % (w / 3);
        for (uint32_t gx = x0; gx + 8 < end; gx += 8) {
            if (next_random(rnd) % 7 == 0) {
                continue; // a space between words
            }
            const uint32_t shape = next_random(rnd);
            for (uint32_t k = 0; k < 5; ++k) {
                const uint32_t sx = gx + (shape >> (k * 3)) % 6;
                const uint32_t sy = line + 2 + (shape >> (k * 2 + 1)) % 10;
                const bool vertical = ((shape >> k) & 1) != 0;
                for (uint32_t t = 0; t < 5; ++t) {
                    c.put(vertical ? sx : sx + t / 2, vertical ? sy + t / 2 : sy, 40, 40, 48);
                    c.put(vertical ? sx + 1 : sx + t / 2, vertical ? sy + t / 2 : sy + 1, 150, 150,
                          160);
                }
            }
        }
    }
}

void draw_window(Canvas& c, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
    c.fill(x - 1, y - 1, w + 2, h + 2, 120, 120, 128);
    c.fill(x, y, w, 30, 236, 236, 240);              // title bar
    draw_text(c, x + w / 3, y + 8, w / 3, 22, seed); // title
    c.fill(x, y + 30, 180, h - 30, 246, 246, 248);   // sidebar
    for (uint32_t i = 0; i + 40 < h - 30; i += 34) { // sidebar entries with icons
        c.fill(x + 12, y + 42 + i, 16, 16, static_cast<uint8_t>(50 + i % 200), 112, 255);
        draw_text(c, x + 36, y + 40 + i, 120, 20, seed + i);
    }
    c.fill(x + 180, y + 30, w - 180, h - 30, 255, 255, 255); // content
    draw_text(c, x + 196, y + 46, w - 212, h - 60, seed * 7 + 1);
}

RgbaImage synthetic_screen() {
    Canvas c(1920, 1080);
    for (uint32_t y = 0; y < 1080; ++y) { // wallpaper gradient
        for (uint32_t x = 0; x < 1920; ++x) {
            c.put(x, y, static_cast<uint8_t>(20 + y * 60 / 1080),
                  static_cast<uint8_t>(40 + x * 80 / 1920),
                  static_cast<uint8_t>(120 + y * 100 / 1080));
        }
    }
    c.fill(0, 0, 1920, 28, 30, 30, 34); // top bar
    draw_text(c, 1700, 6, 200, 20, 3);
    draw_window(c, 60, 80, 1100, 720, 11);
    draw_window(c, 900, 300, 900, 700, 29);
    // A photo-like area: smooth shapes with fine noise.
    uint32_t rnd = 5;
    for (uint32_t y = 0; y < 300; ++y) {
        for (uint32_t x = 0; x < 420; ++x) {
            const double v = std::sin(x / 37.0) * std::cos(y / 23.0);
            const auto n = static_cast<int>(next_random(rnd) % 12);
            c.put(1100 + x, 340 + y, static_cast<uint8_t>(120 + 80 * v + n),
                  static_cast<uint8_t>(100 + 60 * std::sin((x + y) / 51.0) + n),
                  static_cast<uint8_t>(90 + 40 * v + n));
        }
    }
    return c.image;
}

const RgbaImage& screen() {
    static const RgbaImage image = [] {
        if (const char* path = std::getenv("ZORVI_BENCH_SCREENSHOT")) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            if (auto decoded = decode_png(bytes)) {
                return *decoded;
            }
            std::fprintf(stderr, "cannot read %s; using the synthetic screen\n", path);
        }
        return synthetic_screen();
    }();
    return image;
}

void encode_at(benchmark::State& state, int level) {
    const RgbaImage& image = screen();
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = encode_png_at_level(image, level);
        if (!png) {
            state.SkipWithError(png.error().long_text().c_str());
            return;
        }
        bytes = png->size();
        benchmark::DoNotOptimize(png->data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["width"] = image.width;
    state.counters["height"] = image.height;
}

void BM_EncodePngFastPreset(benchmark::State& state) {
    encode_at(state, Z_BEST_SPEED);
}
BENCHMARK(BM_EncodePngFastPreset)->Unit(benchmark::kMillisecond);

void BM_EncodePngDefaultLevel(benchmark::State& state) {
    encode_at(state, Z_DEFAULT_COMPRESSION);
}
BENCHMARK(BM_EncodePngDefaultLevel)->Unit(benchmark::kMillisecond);

// A 1000 x 700 crop of the screen, encoded the way a page would hand it over.
std::vector<uint8_t> crop_png() {
    const RgbaImage& full = screen();
    RgbaImage crop{1000, 700, {}};
    crop.pixels.reserve(size_t{1000} * 700 * 4);
    for (uint32_t y = 0; y < 700; ++y) {
        const uint8_t* row = &full.pixels[(size_t{y + 80} * full.width + 60) * 4];
        crop.pixels.insert(crop.pixels.end(), row, row + 1000 * 4);
    }
    auto png = encode_png(crop);
    return png ? *png : std::vector<uint8_t>{};
}

void BM_CopyPngToClipboard(benchmark::State& state) {
    if (gdk_display_get_default() == nullptr) {
        state.SkipWithError("no X display: run through tests/gui_env.sh");
        return;
    }
    static ClipboardGtk clipboard;
    const std::vector<uint8_t> png = crop_png();
    for (auto _ : state) {
        auto copied = copy_png_to_clipboard(clipboard, png);
        if (!copied) {
            state.SkipWithError(copied.error().long_text().c_str());
            return;
        }
        // Let GTK finish taking the selection before the next round.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_CopyPngToClipboard)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    gtk_init_check(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
