#pragma once

#include "platform/recognizer.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvi {

// Text recognition with Tesseract's LSTM engine. Loading the models of a language list takes
// 60-230 ms, so initialised engines are kept per list and lent to one request at a time; at
// most `engines_per_list` requests of one list run at once, the others wait for an engine.
class TesseractRecognizer final : public Recognizer {
public:
    // `model_dirs`: the folders tried in order for a language list; the first that holds
    // every model of the list is used, and "" stands for Tesseract's own (TESSDATA_PREFIX, or
    // the system's models). `page_mode` is Tesseract's page segmentation mode.
    explicit TesseractRecognizer(size_t engines_per_list = default_engines_per_list(),
                                 std::vector<std::string> model_dirs = default_model_dirs(),
                                 int page_mode = k_default_page_mode);
    ~TesseractRecognizer() override;
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) override;

    // min(online processors, 4), or 2 when the count is unknown.
    static size_t default_engines_per_list();

    // With TESSDATA_PREFIX set, only the models it names. Otherwise the float models in
    // tessdata/ of the program's models folder (base/program_files), and for a language list
    // they do not cover, the system's models.
    static std::vector<std::string> default_model_dirs();

    // One uniform block (6): on the corpus of tests/ocr it keeps every line whole where the
    // automatic layout (3) cut log and Korean lines into pieces and dropped characters; the
    // columns it runs together are parted again by the line assembly.
    static constexpr int k_default_page_mode = 6;

    struct EnginePool;

private:
    std::shared_ptr<EnginePool> pool_for(const std::string& key);
    std::string model_dir_for(const std::vector<std::string>& names) const;

    size_t m_engines_per_list;
    std::vector<std::string> m_model_dirs;
    int m_page_mode;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<EnginePool>> m_pools;
};

// OpenMP reads OMP_THREAD_LIMIT once, when libgomp is loaded, and without a limit every
// engine spreads each recognition over all cores, so parallel requests fight each other.
// When the variable is absent, sets it to 1 and re-executes the program once; returns only
// when the variable was already there or the re-execution failed.
void ensure_single_thread_openmp(char** argv);

} // namespace zorvi
