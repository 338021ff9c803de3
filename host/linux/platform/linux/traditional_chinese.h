#pragma once

#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// Mends the line recogniser's readings of Traditional Chinese: its dictionary holds the
// simplified form of some traditional characters only, and it reads 數 as 数 and 儲 as 储.
// OpenCC's simplified-to-traditional conversion (with its phrase table for characters whose
// traditional form depends on the word, 发 as 發 or 髮) gives them back. Only lines that show
// traditional writing are converted, by their own characters or, for short ones without
// evidence of their own, by the page's: a line of Simplified Chinese is left as it was read.
class TraditionalChinese {
public:
    // Opens OpenCC's two tables from the system's data (package libopencc-data).
    TraditionalChinese();
    ~TraditionalChinese();
    TraditionalChinese(const TraditionalChinese&) = delete;
    TraditionalChinese& operator=(const TraditionalChinese&) = delete;

    // False when OpenCC or its data cannot be opened; `mend` then changes nothing.
    bool usable() const;

    // Whether `character` (one code point) is written this way in traditional text only, or
    // in simplified text only.
    bool traditional_only(const std::string& character) const;
    bool simplified_only(const std::string& character) const;

    // The simplified characters of the page's Traditional Chinese lines in their traditional
    // forms; glyphs keep their places.
    void mend(std::vector<OcrTextLine>& lines) const;

private:
    void mend(OcrTextLine& line) const;
    std::string converted(void* converter, const std::string& text) const;

    void* m_to_traditional = nullptr;
    void* m_to_simplified = nullptr;
};

} // namespace zorvi
