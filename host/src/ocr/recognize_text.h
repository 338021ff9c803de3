#pragma once

#include "base/result.h"
#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// The lines of one image file in reading order. Only the outermost message of an error is
// meant for the user.
Result<std::vector<OcrLine>> recognize_text(Recognizer& recognizer, const std::string& path,
                                            const std::vector<std::string>& languages);

// The recognition languages for the configured `capture.ocr_lang`, compared byte for byte.
std::vector<std::string> recognition_languages(const std::string& ocr_lang);

} // namespace zorvi
