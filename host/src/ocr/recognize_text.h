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

// The model name of the detector and line recogniser (PP-OCRv4).
inline constexpr const char* k_line_model = "ppocr-v4";

// The models for recognition languages. Simplified and Traditional Chinese and English,
// leading, are read by the detector and line recogniser ({k_line_model}): on the corpus of
// tests/ocr it reads them, tables, chats and small text with a fraction of the page reader's
// errors (Traditional Chinese 9 % against 18 %: its dictionary lacks some traditional
// characters, but the page reader drops chat bubbles and splits rows), while its dictionary
// has almost no kana and no hangul, so Japanese and Korean go to the page reader
// (`page_models`). When Traditional Chinese is among the languages, the line recogniser's list
// names `k_traditional_chinese_model` after it, and it gives back the traditional forms of
// what it read as simplified in lines that show traditional characters.
Result<std::vector<std::string>> recognition_models(const std::vector<std::string>& languages);

// The page reader's (Tesseract's) models for recognition languages ("zh-Hans" is "chi_sim"), in
// order and without repeats; "eng" for an empty list. A language without a model is the error.
Result<std::vector<std::string>> page_models(const std::vector<std::string>& languages);

} // namespace zorvi
