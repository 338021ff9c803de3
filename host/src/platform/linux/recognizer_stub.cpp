/*
 * Answers every recognition request with one fixed error, ignoring the path and languages.
 */
#include "platform/linux/recognizer_stub.h"

namespace zorvi {

Result<std::vector<OcrLine>> UnavailableRecognizer::recognize(const std::string&,
                                                              const std::vector<std::string>&) {
    return Error("OCR 失败：text recognition is not available in this build");
}

} // namespace zorvi
