#pragma once

#include "platform/recognizer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {

// The files of the PP-OCRv4 detector and line recogniser, as the build leaves them (rewritten
// so that OpenCV's importer reads them) and the recogniser's dictionary, one character a line.
struct PpOcrFiles {
    std::filesystem::path detector;
    std::filesystem::path recogniser;
    std::filesystem::path dictionary;

    // The files inside `folder`, under the names the build gives them.
    static PpOcrFiles in(const std::filesystem::path& folder);
    // Those of this program: ppocr-v4/ in its models folder (base/program_files); none when the
    // program cannot tell where it runs from.
    static PpOcrFiles of_this_program();
};

// Text detection and line recognition with the PP-OCRv4 networks through OpenCV's DNN module:
// the detector's probability map gives the text lines (text_boxes_db), each line is read at a
// height of 48 pixels and decoded greedily (ctc_greedy). Lines are packed side by side into
// strips of one fixed width, so that each network is set up once and not again per line width,
// and the strips are read on several threads, each with a network of its own. One request
// runs at a time.
class OpenCvDnnRecognizer final : public Recognizer {
public:
    explicit OpenCvDnnRecognizer(PpOcrFiles files, size_t threads = default_threads());
    ~OpenCvDnnRecognizer() override;
    OpenCvDnnRecognizer(const OpenCvDnnRecognizer&) = delete;
    OpenCvDnnRecognizer& operator=(const OpenCvDnnRecognizer&) = delete;

    std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) override;
    void prepare(const std::vector<std::string>& models) override;
    void release() override;

    // Whether the networks are in memory now, and whether `prepare` is loading them.
    bool loaded();
    bool loading();

    // The processors this process may run on, at most 4 (more gave no gain on 8 cores), and
    // at least 1.
    static size_t default_threads();

    struct Networks;

private:
    std::shared_ptr<Networks> load(std::string& error);
    std::shared_ptr<Networks> networks(std::string& error);

    PpOcrFiles m_files;
    size_t m_threads;
    // One request at a time; held while the networks are read and used.
    std::mutex m_run;
    std::mutex m_mutex;
    std::shared_ptr<Networks> m_networks;
    // The background load of `prepare`, whether it still runs, and how often the networks
    // were given back: a load that a release overtook leaves nothing behind.
    std::thread m_loader;
    bool m_loading = false;
    uint64_t m_generation = 0;
};

} // namespace zorvi
