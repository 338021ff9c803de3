#include "platform/linux/recognizer_tesseract.h"

#include "base/utf8.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
Result<std::vector<std::string>> model_list(const std::vector<std::string>& languages) {
    static constexpr std::pair<std::string_view, std::string_view> models[] = {
        {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"en-US", "eng"},
        {"ja-JP", "jpn"},       {"ko-KR", "kor"},
    };
    std::vector<std::string> names;
    for (const auto& language : languages) {
        auto found = std::find_if(std::begin(models), std::end(models),
                                  [&](const auto& m) { return m.first == language; });
        if (found == std::end(models)) {
            return ocr_failure("unsupported recognition language \"" + language + "\"");
        }
        if (std::find(names.begin(), names.end(), found->second) == names.end()) {
            names.emplace_back(found->second);
        }
    }
    if (names.empty()) {
        names.push_back("eng");
    }
    return names;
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

struct Pass {
    bool ok = false;
    OcrPage page;
    int confidence = 0;
};

// One recognition of the image; the boxes are pixels of the image that was read, and `scale`
// of them make one pixel of the file's image.
Pass recognise(tesseract::TessBaseAPI& engine, Pix* pix, int ppi, double scale,
               tesseract::PageSegMode mode) {
    engine.SetPageSegMode(mode);
    engine.SetImage(pix);
    engine.SetSourceResolution(ppi);
    Pass pass;
    if (engine.Recognize(nullptr) != 0) {
        engine.Clear();
        return pass;
    }
    pass.ok = true;
    pass.confidence = engine.MeanTextConf();
    pass.page.width = pixGetWidth(pix) / scale;
    pass.page.height = pixGetHeight(pix) / scale;
    size_t line = 0;
    if (std::unique_ptr<tesseract::ResultIterator> it{engine.GetIterator()}) {
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                ++line;
            }
            if (it->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!raw || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                continue;
            }
            pass.page.words.push_back({lossy_utf8(raw.get()), left / scale, top / scale,
                                       (right - left) / scale, (bottom - top) / scale, line});
        } while (it->Next(tesseract::RIL_WORD));
    }
    engine.Clear();
    return pass;
}

// Measured on the rendered corpus of tests/ocr (UI text of 11-20 px, Chinese, Japanese,
// Korean): reading the image at 1.5 times its size takes the character error rate from 3.6 %
// to 0.4 % (Chinese of 14-16 px, Traditional Chinese, code), where 2 and 2.5 times read
// Korean and Traditional Chinese worse again. Larger images are read as they are: a full
// screen at 1.5 times takes more than twice as long.
constexpr float read_scale = 1.5f;
constexpr l_int32 scale_size_limit = 1500 * 1000;

Pass read_image(tesseract::TessBaseAPI& engine, Pix* grey, tesseract::PageSegMode mode) {
    if (pixGetWidth(grey) * pixGetHeight(grey) > scale_size_limit) {
        return recognise(engine, grey, 96, 1.0, mode);
    }
    PixPtr scaled(pixScaleGrayLI(grey, read_scale, read_scale));
    if (!scaled) {
        return recognise(engine, grey, 96, 1.0, mode);
    }
    return recognise(engine, scaled.get(), static_cast<int>(96 * read_scale), read_scale, mode);
}

} // namespace

TesseractRecognizer::TesseractRecognizer(size_t engines_per_list,
                                         std::vector<std::string> model_dirs, int page_mode)
    : m_engines_per_list(std::max<size_t>(engines_per_list, 1)),
      m_model_dirs(std::move(model_dirs)), m_page_mode(page_mode) {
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

std::vector<std::string> TesseractRecognizer::default_model_dirs() {
    if (std::getenv("TESSDATA_PREFIX") != nullptr) {
        return {""};
    }
    std::error_code err;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", err);
    if (err) {
        return {""};
    }
    return {(exe.parent_path() / "tessdata").string(), ""};
}

std::string TesseractRecognizer::model_dir_for(const std::vector<std::string>& names) const {
    for (const auto& dir : m_model_dirs) {
        bool complete = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            std::error_code err;
            return dir.empty() ||
                   std::filesystem::is_regular_file(dir + "/" + name + ".traineddata", err);
        });
        if (complete) {
            return dir;
        }
    }
    return "";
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

Result<OcrPage> TesseractRecognizer::recognize(const std::string& path,
                                               const std::vector<std::string>& languages) {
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

    const std::string dir = model_dir_for(*models);
    std::string key;
    for (const auto& name : *models) {
        key += (key.empty() ? "" : "+") + name;
    }
    auto pool = pool_for(dir + "\n" + key);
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
        if (engine->Init(dir.empty() ? nullptr : dir.c_str(), key.c_str(),
                         tesseract::OEM_LSTM_ONLY) != 0) {
            {
                std::lock_guard lock(pool->mutex);
                --pool->created;
            }
            pool->returned.notify_one();
            return ocr_failure("the language data \"" + key + "\" cannot be loaded");
        }
    }

    Pass pass = read_image(*engine, image->get(), static_cast<tesseract::PageSegMode>(m_page_mode));
    {
        std::lock_guard lock(pool->mutex);
        pool->idle.push_back(std::move(engine));
    }
    pool->returned.notify_one();
    if (!pass.ok) {
        return ocr_failure("the engine could not recognise the image");
    }
    return std::move(pass.page);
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
