#pragma once

#include "platform/recognizer.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// The text as a quoted literal: double quotes around it, \" \\ \t \r \n \0 escaped, other
// non-printable characters as \u{hex}, everything printable (Chinese included) unchanged.
std::string quoted_literal(std::string_view text);

// The window-less mode's lines (without the "[zorvi] " prefix).
std::vector<std::string> ocr_report_lines(const std::vector<OcrLine>& lines, uint64_t ms);

// Recognises the file named by the raw value of ZORVI_OCR_FILE with "zh-Hans" and "en-US" and
// writes the report to standard error. Always leaves the exit status at 0.
void run_ocr_file_mode(Recognizer& recognizer, std::string_view raw_path);

} // namespace zorvi
