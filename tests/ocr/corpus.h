#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zorvi::corpus {

// One run of text drawn at a place: `x` and `baseline` in pixels, `px` the font's size.
struct Run {
    int x;
    int baseline;
    std::string text;
};

// One rendered image and what a reader sees in it, line by line in reading order.
struct Image {
    std::string group;
    std::string name;
    std::vector<std::string> languages;
    int width;
    int height;
    std::string font;
    int px;
    bool dark; // light text on a dark ground
    std::vector<Run> runs;
    // The runs' texts in reading order, one visual line each.
    std::vector<std::string> expected;
};

// The whole corpus: UI text, paragraphs, mixed lines, code, a log, a table, a settings window,
// Japanese and Korean.
const std::vector<Image>& images();

// Renders the image into `dir` with ImageMagick's convert (once) and returns the file.
std::filesystem::path render(const Image& image, const std::filesystem::path& dir);

// A private temporary folder for the rendered images, removed by `remove_render_dir`.
std::filesystem::path render_dir();
void remove_render_dir();

// Error figures of a reading against the expected lines.
struct Score {
    size_t errors = 0;     // edit distance over code points, blanks between lines as one
    size_t characters = 0; // code points of the expected text
    bool line_count_exact = false;
    size_t merged = 0; // expected blanks the reading lost inside a line ("forthe")
    size_t split = 0;  // blanks the reading added inside a word ("rep ort", "截 图")
};
Score score(const std::vector<std::string>& got, const std::vector<std::string>& expected);

} // namespace zorvi::corpus
