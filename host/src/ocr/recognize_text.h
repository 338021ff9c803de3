#pragma once

#include "base/result.h"
#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// The engine's words of one image file, with every failure worded for the user: "无效路径" for a
// path that names no file, else "OCR 失败：" and the reason.
Result<OcrPage> recognize_page(Recognizer& recognizer, const std::string& path,
                               const std::vector<std::string>& languages);

// The lines of one image file in reading order. Only the outermost message of an error is
// meant for the user.
Result<std::vector<OcrLine>> recognize_text(Recognizer& recognizer, const std::string& path,
                                            const std::vector<std::string>& languages);

// The recognition languages for the configured `capture.ocr_lang`, compared byte for byte.
std::vector<std::string> recognition_languages(const std::string& ocr_lang);

// The engine's models for recognition languages ("zh-Hans" is "chi_sim"), in order and without
// repeats; "eng" for an empty list. A language without a model is the error.
Result<std::vector<std::string>> recognition_models(const std::vector<std::string>& languages);

} // namespace zorvi
