/*
 * Routes each request to one of two referenced recognisers by its first model name, while release
 * frees both.
 */
#include "platform/linux/recognizer_by_model.h"

#include <utility>

namespace zorvi {

RecognizerByModel::RecognizerByModel(Recognizer& pages, Recognizer& lines, std::string line_model)
    : m_pages(pages), m_lines(lines), m_line_model(std::move(line_model)) {}

Recognizer& RecognizerByModel::engine_for(const std::vector<std::string>& models) {
    // Only the first name decides: a list starting with the line model goes to m_lines whatever
    // follows it, and an empty list goes to m_pages.
    return !models.empty() && models[0] == m_line_model ? m_lines : m_pages;
}

std::variant<OcrPage, RecognitionError>
RecognizerByModel::recognize(const std::string& path, const std::vector<std::string>& models) {
    return engine_for(models).recognize(path, models);
}

void RecognizerByModel::prepare(const std::vector<std::string>& models) {
    engine_for(models).prepare(models);
}

void RecognizerByModel::release() {
    m_pages.release();
    m_lines.release();
}

} // namespace zorvi
