/*
 * Turns an image file into lines in reading order. recognition_languages maps the configured value
 * to language tags. recognition_models picks the line recogniser for lists led by Chinese or
 * English and the page reader's models otherwise. recognize_page runs the recogniser and, when the
 * line models are missing, retries once with page_models. recognize_text then builds lines from
 * the engine's text lines, or from its words when there are none, and sorts them. Every failure
 * text starts with "OCR 失败：".
 */
#include "ocr/recognize_text.h"

#include "ocr/line_assembly.h"
#include "ocr/reading_order.h"
#include "ocr/text_lines.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace zorvi {
namespace {

Error ocr_failure(const std::string& reason) {
    return Error("OCR 失败：" + reason);
}

// Joins the names in order with "+": {"chi_sim","eng"} gives "chi_sim+eng".
std::string joined(const std::vector<std::string>& models) {
    std::string out;
    for (const auto& name : models) {
        out += (out.empty() ? "" : "+") + name;
    }
    return out;
}

// Only Unreadable passes the engine's own detail through. EngineFailed, and any value the switch
// does not list, fall through to the generic reason.
std::string reason_of(const RecognitionError& error, const std::vector<std::string>& models) {
    switch (error.failure) {
    case RecognitionFailure::Unreadable:
        return error.detail;
    case RecognitionFailure::NotAnImage:
        return "the file is not an image that can be read";
    case RecognitionFailure::NotConvertible:
        return "the image cannot be converted to grey";
    case RecognitionFailure::ModelsMissing:
        return "the language data \"" + joined(models) + "\" cannot be loaded";
    case RecognitionFailure::EngineFailed:
        break;
    }
    return "the engine could not recognise the image";
}

} // namespace

Result<std::vector<std::string>> page_models(const std::vector<std::string>& languages) {
    // Tags are matched exactly, so "en" or "zh-CN" is reported as unsupported.
    static constexpr std::pair<std::string_view, std::string_view> k_models[] = {
        {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"en-US", "eng"},
        {"ja-JP", "jpn"},       {"ko-KR", "kor"},
    };
    std::vector<std::string> names;
    for (const auto& language : languages) {
        auto found = std::find_if(std::begin(k_models), std::end(k_models),
                                  [&](const auto& m) { return m.first == language; });
        if (found == std::end(k_models)) {
            return ocr_failure("unsupported recognition language \"" + language + "\"");
        }
        // Repeats keep their first place: {"zh-Hans","en-US","zh-Hans"} gives {"chi_sim","eng"}.
        if (std::find(names.begin(), names.end(), found->second) == names.end()) {
            names.emplace_back(found->second);
        }
    }
    if (names.empty()) {
        names.push_back("eng");
    }
    return names;
}

Result<std::vector<std::string>> recognition_models(const std::vector<std::string>& languages) {
    // page_models runs first so that an unsupported tag fails even when the line recogniser would
    // be chosen.
    auto pages = page_models(languages);
    if (!pages) {
        return pages;
    }
    // The first tag decides. {"ja-JP","en-US"} gives {"jpn","eng"}, while {"zh-Hant","en-US"}
    // gives {k_line_model, k_traditional_chinese_model}.
    const std::string& lead = languages.empty() ? std::string("en-US") : languages.front();
    if (lead == "zh-Hans" || lead == "en-US" || lead == "zh-Hant") {
        std::vector<std::string> models{k_line_model};
        if (std::find(languages.begin(), languages.end(), "zh-Hant") != languages.end()) {
            models.emplace_back(k_traditional_chinese_model);
        }
        return models;
    }
    return pages;
}

Result<OcrPage> recognize_page(Recognizer& recognizer, const std::string& path,
                               const std::vector<std::string>& languages) {
    // An empty path, or one with an embedded NUL, is rejected before the engine sees it.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return Error("无效路径");
    }
    auto models = recognition_models(languages);
    if (!models) {
        return models.error();
    }
    auto outcome = recognizer.recognize(path, *models);
    auto* error = std::get_if<RecognitionError>(&outcome);
    // The retry happens only for missing models and only when the list began with the line model,
    // so a failure of the page reader is reported as it is.
    if (error != nullptr && error->failure == RecognitionFailure::ModelsMissing &&
        models->front() == k_line_model) {
        // Without the line recogniser's networks (an installation without them) the page
        // reader still reads these languages.
        models = page_models(languages);
        outcome = recognizer.recognize(path, *models);
        error = std::get_if<RecognitionError>(&outcome);
    }
    if (error != nullptr) {
        // The reason names the models of the last attempt, which after a retry are the page
        // reader's.
        return ocr_failure(reason_of(*error, *models));
    }
    return std::get<OcrPage>(std::move(outcome));
}

Result<std::vector<OcrLine>> recognize_text(Recognizer& recognizer, const std::string& path,
                                            const std::vector<std::string>& languages) {
    auto page = recognize_page(recognizer, path, languages);
    if (!page) {
        return page.error();
    }
    // Text lines from the line recogniser take the glyph-based path; without any, lines are built
    // from the engine's words.
    auto lines = page->lines.empty() ? assemble_lines(*page) : assemble_text_lines(*page);
    if (lines.size() >= 2) {
        sort_ocr_lines(lines);
    }
    return lines;
}

// Any value other than the four listed, including an empty one, falls through to Simplified
// Chinese with English.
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
