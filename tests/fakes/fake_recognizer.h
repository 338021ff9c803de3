#pragma once

#include "platform/recognizer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// A recogniser that reads the file it is given (as the real one would) and answers with set
// lines (each one engine line of one word) or a set error. Every call is recorded with what the
// file held at that moment.
class FakeRecognizer : public Recognizer {
public:
    struct Call {
        std::string path;
        std::vector<std::string> models;
        bool file_existed = false;
        unsigned mode = 0; // permission bits of the file
        std::vector<uint8_t> bytes;
    };

    std::variant<OcrPage, RecognitionError>
    recognize(const std::string& path, const std::vector<std::string>& models) override;

    std::vector<Call> calls();

    void prepare(const std::vector<std::string>& models) override;
    void release() override;
    // The model lists `prepare` was given, and how often `release` was called.
    std::vector<std::vector<std::string>> prepared();
    size_t releases();

    // Answers of the next calls; the lines by default.
    std::vector<OcrLine> lines;
    std::optional<RecognitionError> fail_with;
    // When set, computes the answer from the call instead.
    std::function<std::vector<OcrLine>(const Call&)> answer;
    // Holds every call until this many calls have arrived (or a second has passed), so that
    // that many requests are in flight together.
    size_t rendezvous = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    size_t m_arrivals = 0;
    std::vector<Call> m_calls;
    std::vector<std::vector<std::string>> m_prepared;
    size_t m_releases = 0;
};

} // namespace zorvi
