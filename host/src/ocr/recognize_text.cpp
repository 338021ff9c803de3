#include "ocr/recognize_text.h"

#include "ocr/line_assembly.h"
#include "ocr/reading_order.h"

namespace zorvi {

Result<std::vector<OcrLine>> recognize_text(Recognizer& recognizer, const std::string& path,
                                            const std::vector<std::string>& languages) {
    auto page = recognizer.recognize(path, languages);
    if (!page) {
        return page.error();
    }
    auto lines = assemble_lines(*page);
    if (lines.size() >= 2) {
        sort_ocr_lines(lines);
    }
    return lines;
}

std::vector<std::string> recognition_languages(const std::string& ocr_lang) {
    if (ocr_lang == "en") {
        return {"en-US"};
    }
    if (ocr_lang == "ja") {
        return {"ja-JP", "en-US"};
    }
    if (ocr_lang == "ko") {
        return {"ko-KR", "en-US"};
    }
    if (ocr_lang == "zh-Hant") {
        return {"zh-Hant", "en-US"};
    }
    return {"zh-Hans", "en-US"};
}

} // namespace zorvi
