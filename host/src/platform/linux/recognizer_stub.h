/*
 * Declares a final Recognizer that overrides only recognize, taking an image path and languages.
 */
#pragma once

#include "platform/recognizer.h"

namespace zorvi {

class UnavailableRecognizer final : public Recognizer {
public:
    Result<std::vector<OcrLine>> recognize(const std::string& path,
                                           const std::vector<std::string>& languages) override;
};

} // namespace zorvi
