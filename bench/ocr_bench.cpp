// Text recognition accuracy on the rendered corpus of tests/ocr, and its speed and memory.
//
//   tests/gui_env.sh -- build/zorvi_bench_ocr [options]   (WebKit draws the corpus)
//     --accuracy     the corpus figures only
//     --verbose      every image read wrong, with what was read
//     --tesseract    every language read by Tesseract (to compare the engines)
//     --system       Tesseract with the system's models only (not the float ones)
//     --psm N        Tesseract's page segmentation mode N
//     --engine-lines Tesseract's lines as they are, words joined by blanks (no assembly)
//     --words NAME   Tesseract's words of the image NAME
//     --only GROUP   the images of one group
//     --traditional  the timed images read with Traditional Chinese leading (its conversion
//                    runs; the text stays Simplified, so it converts nothing)
//
// Per group and language: CER with single blanks counted and CER with every blank removed
// (edit distance over code points divided by the expected text's length; wrong indentation
// counts in both), the share of images whose line count is exact, the lines whose indentation
// is wrong and the blanks lost inside a line (words merged) or added inside a word (words
// split). Times are for a 1000 x 300 region and a full 1920 x 1080 frame of Chinese and English
// UI text, as the program reads them: warm (the median of 5, and the processor time of one),
// the first request after the models were loaded ahead (as the program loads them when the
// overlay opens) and that of a fresh recogniser (the models loaded on the way), with the peak
// and the resident memory that loading and reading added and what is left after `release`.
// Note the machine's load.
#include "corpus.h"
#include "ocr/line_assembly.h"
#include "ocr/reading_order.h"
#include "ocr/recognize_text.h"
#include "platform/linux/recognizer_by_model.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "platform/linux/recognizer_tesseract.h"
#include "proc_status.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

std::vector<std::string> texts(const std::vector<OcrLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        out.push_back(l.text);
    }
    return out;
}

std::string language_key(const std::vector<std::string>& languages) {
    std::string key;
    for (const auto& l : languages) {
        key += (key.empty() ? "" : "+") + l;
    }
    return key;
}

struct Options {
    bool accuracy_only = false;
    bool verbose = false;
    bool system_models = false;
    bool engine_lines = false;
    bool tesseract = false;
    bool traditional = false;
    std::string only;
    int psm = TesseractRecognizer::k_default_page_mode;
    std::string dump; // the words of this image
};
Options options;

// The program's recognisers: Tesseract and the detector with its line recogniser.
struct Engines {
    std::unique_ptr<TesseractRecognizer> pages;
    std::unique_ptr<OpenCvDnnRecognizer> lines;
    std::unique_ptr<RecognizerByModel> both;
};

Engines make_recognizer() {
    auto dirs = options.system_models ? std::vector<std::string>{""}
                                      : TesseractRecognizer::default_model_dirs();
    Engines e;
    e.pages = std::make_unique<TesseractRecognizer>(1, dirs, options.psm);
    e.lines = std::make_unique<OpenCvDnnRecognizer>(PpOcrFiles::of_this_program());
    e.both = std::make_unique<RecognizerByModel>(*e.pages, *e.lines, k_line_model);
    return e;
}

// The lines as the program reads them, or as Tesseract alone reads them, or its own lines.
Result<std::vector<OcrLine>> read(Engines& engines, const std::string& file,
                                  const std::vector<std::string>& languages) {
    if (!options.engine_lines && !options.tesseract) {
        return recognize_text(*engines.both, file, languages);
    }
    auto models = page_models(languages);
    if (!models) {
        return models.error();
    }
    auto outcome = engines.pages->recognize(file, *models);
    if (std::holds_alternative<RecognitionError>(outcome)) {
        return Error("Tesseract failed");
    }
    const OcrPage& page = std::get<OcrPage>(outcome);
    std::vector<OcrLine> lines;
    if (options.tesseract) {
        lines = assemble_lines(page);
    } else {
        size_t current = SIZE_MAX;
        for (const auto& w : page.words) {
            if (w.line != current) {
                lines.push_back({w.text, w.x / page.width, w.y / page.height, w.w / page.width,
                                 w.h / page.height});
                current = w.line;
            } else {
                lines.back().text += " " + w.text;
            }
        }
    }
    sort_ocr_lines(lines);
    return lines;
}

void accuracy(bool verbose) {
    struct Sum {
        size_t images = 0, exact = 0, errors = 0, characters = 0, merged = 0, split = 0;
        size_t errors_unspaced = 0, characters_unspaced = 0, indent_lines = 0;
    };
    std::map<std::string, Sum> sums;
    auto recognizer = make_recognizer();
    Sum total;
    for (const auto& image : corpus::images()) {
        if (!options.only.empty() && image.group != options.only) {
            continue;
        }
        auto file = corpus::render(image, corpus::render_dir());
        auto got = read(recognizer, file.string(), image.languages);
        std::vector<std::string> lines;
        if (got) {
            lines = texts(*got);
        } else {
            std::fprintf(stderr, "%s: %s\n", image.name.c_str(), got.error().long_text().c_str());
        }
        auto s = corpus::score(lines, image.expected);
        for (Sum* sum : {&sums[image.group + " " + language_key(image.languages)], &total}) {
            sum->images += 1;
            sum->exact += s.line_count_exact;
            sum->errors += s.errors;
            sum->characters += s.characters;
            sum->merged += s.merged;
            sum->split += s.split;
            sum->errors_unspaced += s.errors_unspaced;
            sum->characters_unspaced += s.characters_unspaced;
            sum->indent_lines += s.indent_lines;
        }
        if (!options.dump.empty() && image.name == options.dump) {
            auto outcome = recognizer.lines->recognize(file.string(), {k_line_model});
            if (auto* read_lines = std::get_if<OcrPage>(&outcome)) {
                for (const auto& l : read_lines->lines) {
                    std::printf("   box %4.0f..%4.0f x %4.0f..%4.0f ink %4.0f..%4.0f score %.2f\n",
                                l.x, l.x + l.w, l.y, l.y + l.h, l.ink_top, l.ink_bottom, l.score);
                    for (const auto& g : l.glyphs) {
                        std::printf("      %6.1f..%6.1f |%s|\n", g.left, g.right, g.text.c_str());
                    }
                    for (const auto& b : l.blanks) {
                        std::printf("      blank %6.1f..%6.1f\n", b.from, b.to);
                    }
                }
            }
            auto page = recognize_page(*recognizer.pages, file.string(), image.languages);
            for (const auto& w : page ? page->words : std::vector<OcrWord>{}) {
                std::printf("   line %zu  x %4.0f..%4.0f  y %4.0f..%4.0f  |%s|\n", w.line, w.x,
                            w.x + w.w, w.y, w.y + w.h, w.text.c_str());
            }
        }
        if (verbose && (s.errors > 0 || !s.line_count_exact)) {
            std::printf("-- %s/%s: %zu errors, %zu lines for %zu\n", image.group.c_str(),
                        image.name.c_str(), s.errors, lines.size(), image.expected.size());
            for (const auto& l : lines) {
                std::printf("   |%s|\n", l.c_str());
            }
            std::printf("   expected:\n");
            for (const auto& l : image.expected) {
                std::printf("   |%s|\n", l.c_str());
            }
        }
    }
    std::printf("%-30s %6s %8s %10s %8s %7s %7s %6s\n", "group languages", "images", "CER %",
                "CER-ws %", "lines ok", "indent", "merged", "split");
    auto row = [](const std::string& name, const Sum& s) {
        std::printf("%-30s %6zu %8.2f %10.2f %4zu/%-3zu %7zu %7zu %6zu\n", name.c_str(), s.images,
                    100.0 * static_cast<double>(s.errors) / static_cast<double>(s.characters),
                    100.0 * static_cast<double>(s.errors_unspaced) /
                        static_cast<double>(s.characters_unspaced),
                    s.exact, s.images, s.indent_lines, s.merged, s.split);
    };
    for (const auto& [name, s] : sums) {
        row(name, s);
    }
    row("all", total);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A region of UI text, and a full frame of two columns of mixed text.
corpus::Image timed_image(bool full) {
    const std::vector<std::string> text = {
        "Save the capture to a PNG file in the chosen folder",    "截图已保存到所选文件夹中的文件",
        "Copy the selected region to the clipboard as an image",  "将所选区域复制到剪贴板作为图片",
        "Open the settings window to change the capture hot key", "打开设置窗口以更改截图快捷键",
    };
    corpus::Image image{"timing",
                        full ? "frame-1920x1080" : "region-1000x300",
                        options.traditional ? std::vector<std::string>{"zh-Hant", "en-US"}
                                            : std::vector<std::string>{"zh-Hans", "en-US"},
                        full ? 1920 : 1000,
                        full ? 1080 : 300,
                        "Noto-Sans-CJK-SC",
                        16,
                        false,
                        {},
                        {}};
    const int rows = full ? 30 : 7;
    for (int column = 0; column < (full ? 2 : 1); ++column) {
        for (int r = 0; r < rows; ++r) {
            image.runs.push_back({24 + column * 960, 30 + r * 34,
                                  text[static_cast<size_t>(r + column) % text.size()]});
        }
    }
    return image;
}

// The processor time this process has used, all its threads together.
double cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void timing() {
    for (bool full : {false, true}) {
        auto image = timed_image(full);
        auto file = corpus::render(image, corpus::render_dir()).string();
        // The first request of a fresh recogniser: the models load on the way.
        const long before = status_kib("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
        auto engines = make_recognizer();
        auto t0 = std::chrono::steady_clock::now();
        auto first = read(engines, file, image.languages);
        const double cold_ms = ms_since(t0);
        std::vector<double> runs;
        // On a loaded machine the wall time says more about the others than about us; the
        // processor time a request takes does not.
        const double cpu0 = cpu_ms();
        for (int i = 0; i < 5; ++i) {
            t0 = std::chrono::steady_clock::now();
            auto lines = read(engines, file, image.languages);
            runs.push_back(ms_since(t0));
        }
        const double cpu_per_request = (cpu_ms() - cpu0) / 5;
        std::sort(runs.begin(), runs.end());
        const long peak = status_kib("VmHWM:");
        const long loaded = status_kib("VmRSS:");
        engines.both->release();
        const long released = status_kib("VmRSS:");
        // As the program makes it: the models loaded ahead while the overlay opened, then the
        // first request.
        engines.lines->prepare(*recognition_models(image.languages));
        t0 = std::chrono::steady_clock::now();
        while (engines.lines->loading()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double load_ms = ms_since(t0);
        t0 = std::chrono::steady_clock::now();
        auto prepared = read(engines, file, image.languages);
        const double prepared_ms = ms_since(t0);
        std::printf("%-16s warm %5.0f ms (median of 5, %5.0f ms of processor time); first request "
                    "%5.0f ms after the load "
                    "ahead (%4.0f ms at nice 19), %5.0f ms without it; %2zu lines; memory: peak "
                    "+%ld MB, loaded +%ld MB, released +%ld MB\n",
                    image.name.c_str(), runs[2], cpu_per_request, prepared_ms, load_ms, cold_ms,
                    first ? first->size() : 0, (peak - before) / 1024, (loaded - before) / 1024,
                    (released - before) / 1024);
    }
}

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    zorvi::ensure_single_thread_openmp(argv);
    auto& o = zorvi::options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--accuracy") {
            o.accuracy_only = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--system") {
            o.system_models = true;
        } else if (arg == "--traditional") {
            o.traditional = true;
        } else if (arg == "--tesseract") {
            o.tesseract = true;
        } else if (arg == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else if (arg == "--engine-lines") {
            o.engine_lines = true;
        } else if (arg == "--words" && i + 1 < argc) {
            o.dump = argv[++i];
        } else if (arg == "--psm" && i + 1 < argc) {
            o.psm = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    // Timed first, so that the memory figure is of a process that loaded no models yet.
    if (!o.accuracy_only) {
        zorvi::timing();
    }
    zorvi::accuracy(o.verbose);
    zorvi::corpus::remove_render_dir();
    return 0;
}
