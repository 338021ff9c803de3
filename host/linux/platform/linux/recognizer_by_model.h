#pragma once

#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// Two engines behind one seam: a request whose model list starts with `line_model` goes to the
// detector and line recogniser (the rest of the list are hints for it), every other list to the
// page reader (Tesseract), whose models are named by language.
class RecognizerByModel final : public Recognizer {
public:
    RecognizerByModel(Recognizer& pages, Recognizer& lines, std::string line_model);

    std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) override;
    void prepare(const std::vector<std::string>& models) override;
    void release() override;

private:
    Recognizer& engine_for(const std::vector<std::string>& models);

    Recognizer& m_pages;
    Recognizer& m_lines;
    std::string m_line_model;
};

} // namespace zorvi
