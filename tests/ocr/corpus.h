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

// One rendered image and what a reader sees in it, line by line in reading order. It is drawn
// by WebKit: `runs` placed absolutely in `font` at `px`, or `html` (a document body with its own
// style) when that is set.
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
    // The runs' texts in reading order, one visual line each; leading blanks are indentation.
    std::vector<std::string> expected;
    std::string html = {};
    // Read from a JPEG copy (quality 70) instead of the PNG.
    bool jpeg = false;
};

// The whole corpus: UI text, paragraphs, mixed lines, code, logs, tables, settings dialogs,
// chats, small text, JPEG copies, a full screen with a sidebar, Japanese and Korean.
const std::vector<Image>& images();
// Appends the images that look like what people capture (corpus_screens.cpp).
void add_screens(std::vector<Image>& all);

// Renders every image of the corpus into `dir` (once, in one WebKit process; needs a display)
// and returns the file of this one.
std::filesystem::path render(const Image& image, const std::filesystem::path& dir);

// A private temporary folder for the rendered images, removed by `remove_render_dir`.
std::filesystem::path render_dir();
void remove_render_dir();

// Error figures of a reading against the expected lines.
struct Score {
    size_t errors = 0;     // edit distance over code points, blanks between lines as one
    size_t characters = 0; // code points of the expected text
    // The same without any blank: what the recogniser read, whatever its spacing.
    size_t errors_unspaced = 0;
    size_t characters_unspaced = 0;
    // Lines (of an image whose line count is exact) whose indentation differs, and by how many
    // blanks in all; the blanks count as errors of both figures above.
    size_t indent_lines = 0;
    bool line_count_exact = false;
    size_t merged = 0; // expected blanks the reading lost inside a line ("forthe")
    size_t split = 0;  // blanks the reading added inside a word ("rep ort", "截 图")
};
Score score(const std::vector<std::string>& got, const std::vector<std::string>& expected);

} // namespace zorvi::corpus
