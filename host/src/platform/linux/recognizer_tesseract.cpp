#include "platform/linux/recognizer_tesseract.h"

#include "base/utf8.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace zorvi {

struct TesseractRecognizer::EnginePool {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;
    size_t created = 0;
};

namespace {

Error ocr_failure(const std::string& reason) {
    return Error("OCR 失败：" + reason);
}

// Tesseract's model names for the recognition languages, in order, without repeats.
Result<std::string> model_list(const std::vector<std::string>& languages) {
    static constexpr std::pair<std::string_view, std::string_view> models[] = {
        {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"en-US", "eng"},
        {"ja-JP", "jpn"},       {"ko-KR", "kor"},
    };
    std::vector<std::string_view> names;
    for (const auto& language : languages) {
        auto found = std::find_if(std::begin(models), std::end(models),
                                  [&](const auto& m) { return m.first == language; });
        if (found == std::end(models)) {
            return ocr_failure("unsupported recognition language \"" + language + "\"");
        }
        if (std::find(names.begin(), names.end(), found->second) == names.end()) {
            names.push_back(found->second);
        }
    }
    if (names.empty()) {
        names.push_back("eng");
    }
    std::string key;
    for (auto name : names) {
        key += key.empty() ? "" : "+";
        key += name;
    }
    return key;
}

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// The whole file, read through one descriptor so that what is checked is what is read.
Result<std::vector<uint8_t>> read_image_file(const std::string& path) {
    // Non-blocking, so that a named pipe is refused below instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return ocr_failure(errno_text(errno));
    }
    std::vector<uint8_t> bytes;
    struct stat st {};
    int refused = 0;
    if (::fstat(fd, &st) != 0) {
        refused = errno;
    } else if (S_ISDIR(st.st_mode)) {
        refused = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        refused = EINVAL;
    }
    if (refused != 0) {
        ::close(fd);
        return ocr_failure(errno_text(refused));
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            ::close(fd);
            return ocr_failure(errno_text(err));
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The image as the models read best: 8-bit grey, dark text on a light ground.
Result<PixPtr> prepare_image(const std::vector<uint8_t>& bytes) {
    PixPtr pix(pixReadMem(bytes.data(), bytes.size()));
    if (!pix) {
        return ocr_failure("the file is not an image that can be read");
    }
    if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
        // Transparent parts read as white, not as whatever colour they carry.
        PixPtr flat(pixAlphaBlendUniform(pix.get(), 0xffffff00));
        if (flat) {
            pix = std::move(flat);
        }
    }
    PixPtr grey(pixConvertTo8(pix.get(), 0));
    if (!grey) {
        return ocr_failure("the image cannot be converted to grey");
    }
    l_float32 mean = 255;
    if (pixGetAverageMasked(grey.get(), nullptr, 0, 0, 1, L_MEAN_ABSVAL, &mean) == 0 &&
        mean < 128) {
        pixInvert(grey.get(), grey.get());
    }
    return grey;
}

bool is_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    });
}

std::string line_text(const char* raw) {
    std::string text = lossy_utf8(raw);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

struct Pass {
    bool ok = false;
    std::vector<OcrLine> lines;
    int confidence = 0;
};

// One recognition of the image; the boxes are fractions of it, so of the file's image too.
Pass recognise(tesseract::TessBaseAPI& engine, Pix* pix, int ppi) {
    const double width = pixGetWidth(pix);
    const double height = pixGetHeight(pix);
    engine.SetPageSegMode(tesseract::PSM_AUTO);
    engine.SetImage(pix);
    engine.SetSourceResolution(ppi);
    Pass pass;
    if (engine.Recognize(nullptr) != 0) {
        engine.Clear();
        return pass;
    }
    pass.ok = true;
    pass.confidence = engine.MeanTextConf();
    if (std::unique_ptr<tesseract::ResultIterator> it{engine.GetIterator()}) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE)) {
                continue;
            }
            std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!raw) {
                continue;
            }
            std::string text = line_text(raw.get());
            int left = 0, top = 0, right = 0, bottom = 0;
            if (is_blank(text) ||
                !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                continue;
            }
            pass.lines.push_back({std::move(text), left / width, top / height,
                                  (right - left) / width, (bottom - top) / height});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    engine.Clear();
    return pass;
}

// Below this mean confidence a first reading is usually of text too small for the page
// layout analysis (Chinese of 10-11 px comes back as Latin letters at 17-46 against 80-94 for
// a good reading); the doubled image is read once more and the surer reading kept. Images
// larger than this many pixels are not doubled: a full screen would take four times as long.
constexpr int doubtful_confidence = 70;
constexpr l_int32 double_size_limit = 1000 * 1000;

Pass read_image(tesseract::TessBaseAPI& engine, Pix* grey) {
    Pass first = recognise(engine, grey, 96);
    if (!first.ok || first.confidence >= doubtful_confidence ||
        pixGetWidth(grey) * pixGetHeight(grey) > double_size_limit) {
        return first;
    }
    PixPtr doubled(pixScaleGrayLI(grey, 2.0f, 2.0f));
    if (!doubled) {
        return first;
    }
    Pass second = recognise(engine, doubled.get(), 192);
    return second.ok && second.confidence > first.confidence ? second : first;
}

} // namespace

TesseractRecognizer::TesseractRecognizer(size_t engines_per_list)
    : m_engines_per_list(std::max<size_t>(engines_per_list, 1)) {
    // Leptonica and Tesseract write their notes and complaints ("Estimating resolution",
    // "Error opening data file") on standard error; the caller gets the error instead.
    // Tesseract's output file is one setting for the whole process, set here once.
    setMsgSeverity(L_SEVERITY_NONE);
    tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null");
}

TesseractRecognizer::~TesseractRecognizer() = default;

size_t TesseractRecognizer::default_engines_per_list() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : std::min<size_t>(n, 4);
}

std::shared_ptr<TesseractRecognizer::EnginePool>
TesseractRecognizer::pool_for(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto& pool = m_pools[key];
    if (!pool) {
        pool = std::make_shared<EnginePool>();
    }
    return pool;
}

Result<std::vector<OcrLine>>
TesseractRecognizer::recognize(const std::string& path, const std::vector<std::string>& languages) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return Error("无效路径");
    }
    auto models = model_list(languages);
    if (!models) {
        return models.error();
    }
    auto bytes = read_image_file(path);
    if (!bytes) {
        return bytes.error();
    }
    auto image = prepare_image(*bytes);
    if (!image) {
        return image.error();
    }
    bytes->clear();
    bytes->shrink_to_fit();

    auto pool = pool_for(*models);
    std::unique_ptr<tesseract::TessBaseAPI> engine;
    {
        std::unique_lock lock(pool->mutex);
        pool->returned.wait(
            lock, [&] { return !pool->idle.empty() || pool->created < m_engines_per_list; });
        if (!pool->idle.empty()) {
            engine = std::move(pool->idle.back());
            pool->idle.pop_back();
        } else {
            ++pool->created;
        }
    }
    if (!engine) {
        engine = std::make_unique<tesseract::TessBaseAPI>();
        if (engine->Init(nullptr, models->c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
            {
                std::lock_guard lock(pool->mutex);
                --pool->created;
            }
            pool->returned.notify_one();
            return ocr_failure("the language data \"" + *models + "\" cannot be loaded");
        }
    }

    Pass pass = read_image(*engine, image->get());
    {
        std::lock_guard lock(pool->mutex);
        pool->idle.push_back(std::move(engine));
    }
    pool->returned.notify_one();
    if (!pass.ok) {
        return ocr_failure("the engine could not recognise the image");
    }
    return std::move(pass.lines);
}

void ensure_single_thread_openmp(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr) {
        return;
    }
    if (::setenv("OMP_THREAD_LIMIT", "1", 1) != 0) {
        return;
    }
    ::execv("/proc/self/exe", argv);
    // Still here: the program runs on, only parallel recognitions are slower.
}

} // namespace zorvi
