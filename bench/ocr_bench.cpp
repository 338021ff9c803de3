// Text recognition speed and accuracy on rendered UI text.
//
//   build/zorvi_bench_ocr                 all figures
//   OMP_THREAD_LIMIT=64 build/zorvi_bench_ocr --benchmark_filter=Parallel
//                                         the parallel figures without the OpenMP limit
//
// Fixtures are rendered at start with ImageMagick's convert (DejaVu Sans, Noto Sans CJK SC)
// into a private temporary folder. CER is the character error rate: the edit distance between
// the recognised lines and the known text, over code points, divided by the known text's length.
#include "ocr/recognize_text.h"
#include "platform/linux/recognizer_tesseract.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

const std::vector<std::string> english_text = {
    "Save the capture to a PNG file in the chosen folder",
    "Copy the selected region to the clipboard as an image",
    "Pin the image on the screen and keep it on top",
    "Open the settings window to change the capture hot key",
    "Recognise the text of the selection and copy the lines",
    "Press Escape to cancel the capture at any time",
};

const std::vector<std::string> chinese_text = {
    "截图已保存到所选文件夹中的文件", "将所选区域复制到剪贴板作为图片",
    "把图片钉在屏幕上并保持在最前面", "打开设置窗口以更改截图快捷键",
    "识别选区中的文字并复制这些行",   "随时按下退出键可以取消截图",
};

std::filesystem::path fixture_dir() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/zorvi-ocr-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Renders the lines top down, `px` pixels high, one and a half lines apart, in one or two
// columns, black on white; returns the file.
std::string render(const std::string& name, int width, int height, const std::string& font, int px,
                   const std::vector<std::string>& lines, int columns = 1) {
    std::string file = (fixture_dir() / (name + ".png")).string();
    if (std::filesystem::exists(file)) {
        return file;
    }
    std::string cmd = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                      " xc:white -font " + font + " -pointsize " + std::to_string(px) +
                      " -fill '#1f2329'";
    const int step = px * 2;
    const int rows = static_cast<int>((lines.size() + columns - 1) / columns);
    for (size_t i = 0; i < lines.size(); ++i) {
        int column = static_cast<int>(i) / rows;
        int row = static_cast<int>(i) % rows;
        int x = 24 + column * (width / columns);
        int y = 16 + px + row * step;
        cmd += " -annotate +" + std::to_string(x) + "+" + std::to_string(y) + " " +
               shell_quote(lines[i]);
    }
    cmd += " PNG32:" + shell_quote(file);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "convert failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    return file;
}

std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = n == 1 ? b : b & (0x7F >> (n + 1));
        for (size_t k = 1; k < n && i + k < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out += cp;
        i += n;
    }
    return out;
}

size_t edit_distance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += (out.empty() ? "" : "\n") + l;
    }
    return out;
}

// Every run of white space (line ends included) as one blank: two columns read as one line
// with a wide gap count the same as two lines.
std::u32string normalised(const std::string& text) {
    std::u32string out;
    for (char32_t c : code_points(text)) {
        bool blank = c == U' ' || c == U'\n' || c == U'\t';
        if (blank && (out.empty() || out.back() == U' ')) {
            continue;
        }
        out += blank ? U' ' : c;
    }
    while (!out.empty() && out.back() == U' ') {
        out.pop_back();
    }
    return out;
}

double cer(const std::vector<OcrLine>& got, const std::vector<std::string>& truth) {
    std::vector<std::string> texts;
    for (const auto& l : got) {
        texts.push_back(l.text);
    }
    auto want = normalised(joined(truth));
    return 100.0 * static_cast<double>(edit_distance(normalised(joined(texts)), want)) /
           static_cast<double>(want.size());
}

const std::vector<std::string> zh_en = {"zh-Hans", "en-US"};

TesseractRecognizer& shared_recognizer() {
    static TesseractRecognizer recognizer;
    return recognizer;
}

// A region: steady time per recognition with the models loaded, and the CER.
void region_bench(benchmark::State& state, const std::string& file,
                  const std::vector<std::string>& truth) {
    auto& recognizer = shared_recognizer();
    auto warm = recognize_text(recognizer, file, zh_en);
    if (!warm) {
        state.SkipWithError(warm.error().long_text().c_str());
        return;
    }
    for (auto _ : state) {
        auto lines = recognize_text(recognizer, file, zh_en);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["CER_%"] = cer(*warm, truth);
    state.counters["lines"] = static_cast<double>(warm->size());
}

void BM_Region1000x300(benchmark::State& state, bool chinese) {
    const int px = static_cast<int>(state.range(0));
    const auto& text = chinese ? chinese_text : english_text;
    std::vector<std::string> truth;
    // As many lines as fit into 300 px.
    for (size_t i = 0; i < text.size() && 16 + px + static_cast<int>(i) * 2 * px <= 290; ++i) {
        truth.push_back(text[i]);
    }
    std::string file = render(std::string(chinese ? "zh" : "en") + "_region_" + std::to_string(px),
                              1000, 300, chinese ? "Noto-Sans-CJK-SC" : "DejaVu-Sans", px, truth);
    region_bench(state, file, truth);
}

void BM_RegionEnglish(benchmark::State& state) {
    BM_Region1000x300(state, false);
}
void BM_RegionChinese(benchmark::State& state) {
    BM_Region1000x300(state, true);
}
BENCHMARK(BM_RegionEnglish)
    ->Arg(10)
    ->Arg(12)
    ->Arg(14)
    ->Arg(16)
    ->Arg(20)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionChinese)
    ->Arg(10)
    ->Arg(12)
    ->Arg(14)
    ->Arg(16)
    ->Arg(20)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond);

std::vector<std::string> frame_text() {
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        lines.insert(lines.end(), english_text.begin(), english_text.end());
        lines.insert(lines.end(), chinese_text.begin(), chinese_text.end());
    }
    return lines;
}

// A full 1920 x 1080 frame: two columns of 24 lines of 16 px text. Reading order goes across
// the columns row by row, so that is the known text's order too.
void BM_FullFrame1920x1080(benchmark::State& state) {
    auto text = frame_text();
    std::string file = render("frame_1080", 1920, 1080, "Noto-Sans-CJK-SC", 16, text, 2);
    const size_t rows = text.size() / 2;
    std::vector<std::string> across;
    for (size_t r = 0; r < rows; ++r) {
        across.push_back(text[r]);
        across.push_back(text[rows + r]);
    }
    region_bench(state, file, across);
}
BENCHMARK(BM_FullFrame1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first request of a process: the models are loaded on the way.
void BM_FirstRequest(benchmark::State& state) {
    std::string file = render("en_region_16", 1000, 300, "DejaVu-Sans", 16,
                              {english_text.begin(), english_text.begin() + 6});
    for (auto _ : state) {
        TesseractRecognizer fresh;
        auto lines = recognize_text(fresh, file, zh_en);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond)->Iterations(5);

// `threads` requests at once on one recogniser lending `engines` engines: wall time of the
// batch.
void BM_Parallel(benchmark::State& state) {
    const auto threads = static_cast<size_t>(state.range(0));
    const auto engines = static_cast<size_t>(state.range(1));
    std::string file = render("en_region_16", 1000, 300, "DejaVu-Sans", 16,
                              {english_text.begin(), english_text.begin() + 6});
    TesseractRecognizer recognizer(engines);
    {
        // Load every engine before timing.
        std::vector<std::thread> warm;
        for (size_t i = 0; i < engines; ++i) {
            warm.emplace_back([&] { (void)recognizer.recognize(file, zh_en); });
        }
        for (auto& t : warm) {
            t.join();
        }
    }
    for (auto _ : state) {
        std::vector<std::thread> batch;
        for (size_t i = 0; i < threads; ++i) {
            batch.emplace_back([&] { (void)recognizer.recognize(file, zh_en); });
        }
        for (auto& t : batch) {
            t.join();
        }
    }
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    state.SetLabel(std::string("OMP_THREAD_LIMIT=") + (limit != nullptr ? limit : "unset"));
}
BENCHMARK(BM_Parallel)
    ->Args({1, 1})
    ->Args({2, 2})
    ->Args({4, 2})
    ->Args({4, 4})
    ->Args({8, 4})
    ->Args({8, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    zorvi::ensure_single_thread_openmp(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(zorvi::fixture_dir());
    return 0;
}
