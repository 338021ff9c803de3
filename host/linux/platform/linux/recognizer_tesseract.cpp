#include "platform/linux/recognizer_tesseract.h"

#include "base/file_read.h"
#include "base/program_files.h"
#include "base/utf8.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <variant>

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

RecognitionError failed(RecognitionFailure failure, std::string detail = {}) {
    return RecognitionError{failure, std::move(detail)};
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The image as the models read best: 8-bit grey, dark text on a light ground.
std::variant<PixPtr, RecognitionError> prepare_image(const std::string& bytes) {
    PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
    if (!pix) {
        return failed(RecognitionFailure::NotAnImage);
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
        return failed(RecognitionFailure::NotConvertible);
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
constexpr float k_read_scale = 1.5f;
constexpr l_int32 k_scale_size_limit = 1500 * 1000;

Pass read_image(tesseract::TessBaseAPI& engine, Pix* grey, tesseract::PageSegMode mode) {
    if (pixGetWidth(grey) * pixGetHeight(grey) > k_scale_size_limit) {
        return recognise(engine, grey, 96, 1.0, mode);
    }
    PixPtr scaled(pixScaleGrayLI(grey, k_read_scale, k_read_scale));
    if (!scaled) {
        return recognise(engine, grey, 96, 1.0, mode);
    }
    return recognise(engine, scaled.get(), static_cast<int>(96 * k_read_scale), k_read_scale, mode);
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
    const auto models = this_program_files().models;
    if (models.empty()) {
        return {""};
    }
    return {(models / "tessdata").string(), ""};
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

std::variant<OcrPage, RecognitionError>
TesseractRecognizer::recognize(const std::string& path, const std::vector<std::string>& models) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return failed(RecognitionFailure::Unreadable, bytes.error().short_text());
    }
    auto prepared = prepare_image(*bytes);
    if (auto* error = std::get_if<RecognitionError>(&prepared)) {
        return *error;
    }
    PixPtr image = std::get<PixPtr>(std::move(prepared));
    bytes->clear();
    bytes->shrink_to_fit();

    const std::string dir = model_dir_for(models);
    std::string key;
    for (const auto& name : models) {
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
            return failed(RecognitionFailure::ModelsMissing);
        }
    }

    Pass pass = read_image(*engine, image.get(), static_cast<tesseract::PageSegMode>(m_page_mode));
    {
        std::lock_guard lock(pool->mutex);
        pool->idle.push_back(std::move(engine));
    }
    pool->returned.notify_one();
    if (!pass.ok) {
        return failed(RecognitionFailure::EngineFailed);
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
