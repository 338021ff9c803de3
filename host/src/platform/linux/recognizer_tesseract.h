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
    explicit TesseractRecognizer(size_t engines_per_list = default_engines_per_list());
    ~TesseractRecognizer() override;
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    Result<std::vector<OcrLine>> recognize(const std::string& path,
                                           const std::vector<std::string>& languages) override;

    // min(online processors, 4), or 2 when the count is unknown.
    static size_t default_engines_per_list();

    struct EnginePool;

private:
    std::shared_ptr<EnginePool> pool_for(const std::string& key);

    size_t m_engines_per_list;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<EnginePool>> m_pools;
};

// OpenMP reads OMP_THREAD_LIMIT once, when libgomp is loaded, and without a limit every
// engine spreads each recognition over all cores, so parallel requests fight each other.
// When the variable is absent, sets it to 1 and re-executes the program once; returns only
// when the variable was already there or the re-execution failed.
void ensure_single_thread_openmp(char** argv);

} // namespace zorvi
