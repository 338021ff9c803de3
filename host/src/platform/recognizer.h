#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace zorvi {

// One recognised line; the box is in fractions (0..1) of the image, origin top left.
struct OcrLine {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// One word as the engine read it, its box in pixels of the recognised image (origin top
// left). `line` numbers the engine's own lines in its order; the words of one line come in
// reading order.
struct OcrWord {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    size_t line = 0;
};

// One character as a line recogniser read it: the model's own blank between words is a glyph
// " " too. `left` and `right` are where its time steps of the recogniser lie, in pixels of the
// image; they mark its place, not its ink.
struct OcrGlyph {
    std::string text;
    double left = 0;
    double right = 0;
    // How strongly the recogniser saw a word space between the character before and this one
    // without reading it (its highest probability over the steps between them), 0 to 1.
    double space_before = 0;
};

// A column range of a text line's box, in pixels of the image.
struct OcrSpan {
    double from = 0;
    double to = 0;
};

// One text line as a detector found it and a line recogniser read it, box in pixels of the
// image (origin top left). `ink_top` and `ink_bottom` are the rows between which the line has
// ink, `blanks` the column runs inside the box without any, left to right.
struct OcrTextLine {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    // The recogniser's mean confidence over the glyphs, 0 to 1.
    double score = 0;
    double ink_top = 0;
    double ink_bottom = 0;
    std::vector<OcrGlyph> glyphs;
    std::vector<OcrSpan> blanks;
};

// What an engine read in one image, and the image's size in the same pixels: words with their
// engine lines (a page reader), or text lines with their glyphs (a detector and line
// recogniser).
struct OcrPage {
    double width = 0;
    double height = 0;
    std::vector<OcrWord> words;
    std::vector<OcrTextLine> lines;
};

// Why the engine read no words from an image file.
enum class RecognitionFailure {
    // The file cannot be read; the detail is the system's text.
    Unreadable,
    // Its bytes are no image the engine reads.
    NotAnImage,
    // The image cannot be brought into the form the models read.
    NotConvertible,
    // The models of the list cannot be loaded.
    ModelsMissing,
    // The engine ran and failed.
    EngineFailed,
};

struct RecognitionError {
    RecognitionFailure failure = RecognitionFailure::EngineFailed;
    std::string detail;
};

// The model that, named after a line recogniser's, tells it the text may be Traditional
// Chinese (the page reader's name for that language).
inline constexpr const char* k_traditional_chinese_model = "chi_tra";

// On-device text recognition of an image file. `models` are the engine's language models in
// order ("chi_sim", "eng"), the first one leading; the core picks them and words every failure.
// The words and lines come back in the engine's order.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) = 0;

    // Loads the models of the list in the background, at a priority below the user's work, so
    // that the next request finds them; returns at once. An engine that loads cheaply or
    // cannot load ahead does nothing.
    virtual void prepare(const std::vector<std::string>& models) { (void)models; }

    // Gives back the memory of the models that no request is using; a later request or
    // `prepare` loads them again.
    virtual void release() {}
};

} // namespace zorvi
