#include "fakes/fake_recognizer.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace zorvi {

std::variant<OcrPage, RecognitionError>
FakeRecognizer::recognize(const std::string& path, const std::vector<std::string>& models) {
    {
        // Held here first, so that a request in flight has its file read only once the
        // others have written theirs.
        std::unique_lock lock(m_mutex);
        ++m_arrivals;
        m_arrived.notify_all();
        if (rendezvous > 0) {
            m_arrived.wait_for(lock, std::chrono::seconds(1),
                               [&] { return m_arrivals >= rendezvous; });
        }
    }
    Call call;
    call.path = path;
    call.models = models;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        call.file_existed = true;
        call.mode = st.st_mode & 07777;
        std::ifstream in(path, std::ios::binary);
        call.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<OcrLine> answered;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        if (fail_with) {
            return *fail_with;
        }
        if (!answer) {
            answered = lines;
        }
    }
    // Outside the lock: an answer may wait for what another request in flight does.
    if (answer) {
        answered = answer(call);
    }
    // A page one pixel square, so that the words' pixels are the lines' fractions; each line
    // is one word on an engine line of its own.
    OcrPage page{1, 1, {}, {}};
    for (const auto& line : answered) {
        page.words.push_back({line.text, line.x, line.y, line.w, line.h, page.words.size()});
    }
    return page;
}

std::vector<FakeRecognizer::Call> FakeRecognizer::calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeRecognizer::prepare(const std::vector<std::string>& models) {
    std::lock_guard lock(m_mutex);
    m_prepared.push_back(models);
}

void FakeRecognizer::release() {
    std::lock_guard lock(m_mutex);
    ++m_releases;
}

std::vector<std::vector<std::string>> FakeRecognizer::prepared() {
    std::lock_guard lock(m_mutex);
    return m_prepared;
}

size_t FakeRecognizer::releases() {
    std::lock_guard lock(m_mutex);
    return m_releases;
}

} // namespace zorvi
