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

// The words of one image and the image's size in the same pixels.
struct OcrPage {
    double width = 0;
    double height = 0;
    std::vector<OcrWord> words;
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

// On-device text recognition of an image file. `models` are the engine's language models in
// order ("chi_sim", "eng"), the first one leading; the core picks them and words every failure.
// The words come back in the engine's order.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) = 0;
};

} // namespace zorvi
