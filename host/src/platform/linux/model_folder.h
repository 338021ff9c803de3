#pragma once

#include <filesystem>
#include <optional>

namespace zorvi {

// The one place where the program finds the model files the build made: the folder that holds
// tessdata/ (Tesseract's float models) and ppocr-v4/ (the rewritten PP-OCRv4 networks and
// their dictionary). Today that is the running program's own folder; none when the program
// cannot tell where it runs from.
std::optional<std::filesystem::path> model_folder();

} // namespace zorvi
