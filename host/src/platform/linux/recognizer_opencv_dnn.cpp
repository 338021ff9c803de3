/*
 * Reads text from an image file with two OpenCV DNN networks loaded from ONNX files: a detector
 * that finds line boxes, and a reader whose output ctc_greedy turns into characters. recognize
 * decodes the file through Leptonica and runs the detector on a framed, possibly shrunk copy. It
 * then cuts each box out upright at 48 rows, packs the lines into shared strips and reads the
 * strips on several threads, each with its own reader. The networks sit behind a shared pointer
 * guarded by m_mutex: prepare may load them on a background thread, networks waits for that thread
 * or loads them itself, and release drops them while a running recognition keeps its own
 * reference.
 */
#include "platform/linux/recognizer_opencv_dnn.h"

#include "base/file_read.h"
#include "platform/linux/ctc_greedy.h"
#include "platform/linux/text_boxes_db.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <leptonica/allheaders.h>

namespace zorvi {
namespace {

// The recogniser reads lines at this height.
constexpr int k_line_height = 48;
// One time step of the recogniser's output covers this many columns of its input.
constexpr int k_step_columns = 8;
// Lines are read side by side in strips of this width, so that a network is set up once for
// all the strips it reads; a line that is wider is read alone at a width rounded up to
// `k_wide_bucket`. Between two lines of a strip, and before the first, lies a blank of
// `k_line_gap` columns.
constexpr int k_strip_width = 1536;
constexpr int k_wide_bucket = 512;
constexpr int k_line_gap = 32;
// Blank around the image before detection, so that text that touches its edges is found.
constexpr int k_detect_margin = 16;
// Detection runs at the image's own resolution up to this many pixels (a 1920 x 1080 frame is
// read at 0.85 of its size); larger images are scaled down to it.
constexpr double k_detect_max_pixels = 1.5e6;

RecognitionError failed(RecognitionFailure failure, std::string detail = {}) {
    return RecognitionError{failure, std::move(detail)};
}

// Frees a Leptonica image for unique_ptr; pixDestroy takes a pointer's address, so it is given the
// deleter's own copy.
struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// The image file's pixels as 8-bit B, G, R; transparent parts read as white. Leptonica reads
// the file (as for the other engine): OpenCV's own image reader would bring more than a hundred
// libraries into the program.
cv::Mat decode_bgr(const std::string& bytes) {
    // An empty Mat marks a file that Leptonica cannot read or convert, and recognize reports it as
    // NotAnImage.
    std::unique_ptr<Pix, PixDeleter> pix(
        pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
    if (!pix) {
        return {};
    }
    // Alpha is judged on the file's own image, because the 32-bit copy below has four bytes a
    // pixel whether or not they carry transparency.
    const bool alpha = pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4;
    std::unique_ptr<Pix, PixDeleter> rgb(pixConvertTo32(pix.get()));
    if (!rgb) {
        return {};
    }
    const int width = pixGetWidth(rgb.get());
    const int height = pixGetHeight(rgb.get());
    const l_int32 wpl = pixGetWpl(rgb.get());
    const l_uint32* data = pixGetData(rgb.get());
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        // Leptonica rows lie wpl 32-bit words apart.
        const l_uint32* in = data + static_cast<ptrdiff_t>(y) * wpl;
        uint8_t* out = bgr.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const l_uint32 p = in[x];
            // Each Leptonica word holds red in its top byte, then green and blue, with alpha in
            // the low byte. rgb_of lists the colours in OpenCV's B, G, R order, and without alpha
            // every pixel counts as opaque.
            const uint32_t a = alpha ? (p & 0xff) : 255;
            const uint32_t rgb_of[3] = {(p >> 8) & 0xff, (p >> 16) & 0xff, (p >> 24) & 0xff};
            for (int c = 0; c < 3; ++c) {
                // Blends the colour over white with rounding: black at alpha 128 gives (0 + 255 ×
                // 127 + 127) / 255 = 127, and an opaque value c comes back as c.
                out[c] = static_cast<uint8_t>((rgb_of[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    return bgr;
}

// The most common colour along the image's border: the ground the text stands on.
cv::Scalar border_colour(const cv::Mat& bgr) {
    // Gathers the top and bottom rows and the left and right columns; the four corners are counted
    // twice.
    std::vector<cv::Vec3b> border;
    for (int x = 0; x < bgr.cols; ++x) {
        border.push_back(bgr.at<cv::Vec3b>(0, x));
        border.push_back(bgr.at<cv::Vec3b>(bgr.rows - 1, x));
    }
    for (int y = 0; y < bgr.rows; ++y) {
        border.push_back(bgr.at<cv::Vec3b>(y, 0));
        border.push_back(bgr.at<cv::Vec3b>(y, bgr.cols - 1));
    }
    cv::Scalar colour;
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> v;
        v.reserve(border.size());
        for (const auto& p : border) {
            v.push_back(p[c]);
        }
        // The result is the median of each channel taken on its own; a border that is mostly one
        // colour gives that colour.
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        colour[c] = v[v.size() / 2];
    }
    return colour;
}

// Returns the first grey level at which the running histogram count exceeds half the pixels: for
// 10 pixels that is the 6th smallest value. An empty image returns 255.
uint8_t median_grey(const cv::Mat& grey) {
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            ++histogram[row[x]];
        }
    }
    const int half = grey.rows * grey.cols / 2;
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen > half) {
            return static_cast<uint8_t>(v);
        }
    }
    return 255;
}

// One detected line, cut out upright, dark text on a light ground, at the recogniser's height.
struct LineImage {
    // The line's box in source pixels; measure_ink adds its ink rows and blanks, and read_strip
    // later adds its glyphs and score.
    OcrTextLine line;
    cv::Mat pixels; // CV_8UC3, k_line_height rows
    // Source pixels per column of `pixels`, and where `pixels` starts in the source.
    double scale = 1;
    double left = 0;
};

// Where the line has ink: the column runs without any and the rows between which it lies.
void measure_ink(const cv::Mat& grey, double left, double top, double x_scale, OcrTextLine& line) {
    // The ground is the crop's median grey, and a pixel's ink is its distance from that ground in
    // either direction; each row and each column keeps its largest distance.
    const uint8_t ground = median_grey(grey);
    std::vector<int> column_ink(static_cast<size_t>(grey.cols), 0);
    std::vector<int> row_ink(static_cast<size_t>(grey.rows), 0);
    int strongest = 0;
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            const int d = std::abs(int(row[x]) - int(ground));
            column_ink[static_cast<size_t>(x)] = std::max(column_ink[static_cast<size_t>(x)], d);
            row_ink[static_cast<size_t>(y)] = std::max(row_ink[static_cast<size_t>(y)], d);
            strongest = std::max(strongest, d);
        }
    }
    // Anti-aliased edges and JPEG ringing stay below this.
    const int limit = std::max(40, strongest * 2 / 5);
    // The limit follows the strongest ink but never drops below 40: strongest 200 gives 80,
    // strongest 60 gives 40.
    int first_row = -1, last_row = -1;
    for (int y = 0; y < grey.rows; ++y) {
        if (row_ink[static_cast<size_t>(y)] > limit) {
            first_row = first_row < 0 ? y : first_row;
            last_row = y;
        }
    }
    // With no row above the limit, the ink spans the whole crop.
    line.ink_top = top + (first_row < 0 ? 0 : first_row);
    line.ink_bottom = top + (last_row < 0 ? grey.rows : last_row + 1);
    // Each run of columns at or below the limit becomes one blank, mapped to source x by left +
    // column × x_scale. Runs at either end of the crop count too.
    for (int x = 0; x < grey.cols;) {
        if (column_ink[static_cast<size_t>(x)] > limit) {
            ++x;
            continue;
        }
        int end = x;
        while (end < grey.cols && column_ink[static_cast<size_t>(end)] <= limit) {
            ++end;
        }
        line.blanks.push_back({left + x * x_scale, left + end * x_scale});
        x = end;
    }
}

// Maps each detected box to source pixels by dividing out map_scale and then removing the
// detection margin. Corners are taken as top-left, top-right, bottom-right, bottom-left, the order
// the warp target below gives them.
std::vector<LineImage> cut_lines(const cv::Mat& bgr, const std::vector<DbBox>& boxes,
                                 double map_scale) {
    std::vector<LineImage> lines;
    const cv::Rect whole(0, 0, bgr.cols, bgr.rows);
    for (const auto& box : boxes) {
        std::array<cv::Point2f, 4> c;
        for (size_t i = 0; i < 4; ++i) {
            c[i] = cv::Point2f(static_cast<float>(box.corners[i].x / map_scale - k_detect_margin),
                               static_cast<float>(box.corners[i].y / map_scale - k_detect_margin));
        }
        const double width = cv::norm(c[1] - c[0]);
        const double height = cv::norm(c[3] - c[0]);
        // Boxes under two pixels along either side are dropped.
        if (width < 2 || height < 2) {
            continue;
        }
        cv::Mat crop;
        cv::Rect bounds;
        // A box whose top edge is level and whose left edge is plumb to within a pixel is cut
        // straight out, clipped to the image, with no resampling.
        const bool upright = std::abs(c[0].y - c[1].y) < 1 && std::abs(c[0].x - c[3].x) < 1;
        if (upright) {
            bounds = cv::Rect(cv::Point(static_cast<int>(std::floor(c[0].x)),
                                        static_cast<int>(std::floor(c[0].y))),
                              cv::Point(static_cast<int>(std::ceil(c[2].x)),
                                        static_cast<int>(std::ceil(c[2].y)))) &
                     whole;
            if (bounds.width < 2 || bounds.height < 2) {
                continue;
            }
            crop = bgr(bounds).clone();
        } else {
            // Any other box is warped onto a width × height rectangle, and parts outside the image
            // repeat its edge pixels. Its bounds are the corners' bounding box clipped to the
            // image.
            const cv::Point2f to[4] = {{0, 0},
                                       {static_cast<float>(width), 0},
                                       {static_cast<float>(width), static_cast<float>(height)},
                                       {0, static_cast<float>(height)}};
            cv::Mat m = cv::getPerspectiveTransform(c.data(), to);
            cv::warpPerspective(bgr, crop, m,
                                cv::Size(static_cast<int>(std::lround(width)),
                                         static_cast<int>(std::lround(height))),
                                cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            bounds = cv::boundingRect(std::vector<cv::Point2f>(c.begin(), c.end())) & whole;
        }
        cv::Mat grey;
        cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
        // A crop whose median grey is under 128 is inverted, colour and grey alike, so that every
        // line reaches the reader dark on light.
        if (median_grey(grey) < 128) {
            cv::bitwise_not(crop, crop);
            cv::bitwise_not(grey, grey);
        }
        LineImage li;
        li.line.x = bounds.x;
        li.line.y = bounds.y;
        li.line.w = bounds.width;
        li.line.h = bounds.height;
        // Width is scaled so that the height becomes 48 rows, and never falls below one output
        // step of 8 columns: a 300 × 24 crop becomes 600 columns.
        const int columns =
            std::max(k_step_columns,
                     static_cast<int>(std::lround(crop.cols * double(k_line_height) / crop.rows)));
        // Source pixels per input column: bounds 300 wide over 600 columns give 0.5.
        li.scale = double(bounds.width) / columns;
        li.left = bounds.x;
        // Ink is measured on the unscaled grey crop; x_scale stretches its columns over the width
        // of the bounds.
        measure_ink(grey, bounds.x, bounds.y, double(bounds.width) / grey.cols, li.line);
        cv::resize(crop, li.pixels, cv::Size(columns, k_line_height), 0, 0, cv::INTER_LINEAR);
        lines.push_back(std::move(li));
    }
    return lines;
}

// Lines side by side in one input of the recogniser.
struct Strip {
    // The input width: k_strip_width, or a multiple of k_wide_bucket for a strip that holds a
    // single wide line.
    int width = 0;
    // Indexes into the lines vector; pack_strips puts each index in exactly one strip.
    std::vector<size_t> lines;
    // The first column of each line in the strip, parallel to lines.
    std::vector<int> offsets;
};

// Orders line indexes widest first, and the stable sort keeps detection order among equal widths.
// used[s] counts the columns taken in strip s, each line together with the gap before it.
std::vector<Strip> pack_strips(const std::vector<LineImage>& lines) {
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return lines[a].pixels.cols > lines[b].pixels.cols;
    });
    std::vector<Strip> strips;
    std::vector<int> used;
    for (size_t i : order) {
        const int need = k_line_gap + lines[i].pixels.cols;
        // A line that cannot fit between a leading and a trailing gap gets a strip of its own,
        // rounded up to 512 columns: 1500 columns need 1532 + 32 = 1564, so that strip is 2048
        // wide. Such a strip is never 1536 wide, so the search below never adds to it.
        if (need + k_line_gap > k_strip_width) {
            const int width =
                (need + k_line_gap + k_wide_bucket - 1) / k_wide_bucket * k_wide_bucket;
            strips.push_back({width, {i}, {k_line_gap}});
            used.push_back(width);
            continue;
        }
        // First fit, widest lines first.
        size_t s = 0;
        // Skips wide strips and strips without room for the line plus a trailing gap. For three
        // 700-column lines, the first sits at 32 (used 732) and the second at 764 (used 1464). The
        // third would need 1464 + 732 + 32 = 2228 > 1536 columns, so it opens a new strip.
        while (s < strips.size() &&
               (strips[s].width != k_strip_width || used[s] + need + k_line_gap > k_strip_width)) {
            ++s;
        }
        if (s == strips.size()) {
            strips.push_back({k_strip_width, {}, {}});
            used.push_back(0);
        }
        strips[s].lines.push_back(i);
        strips[s].offsets.push_back(used[s] + k_line_gap);
        used[s] += need;
    }
    return strips;
}

cv::Mat strip_blob(const Strip& strip, const std::vector<LineImage>& lines) {
    // The gaps and the tail stay white, like the ground that every line was turned to.
    cv::Mat canvas(k_line_height, strip.width, CV_8UC3, cv::Scalar(255, 255, 255));
    for (size_t k = 0; k < strip.lines.size(); ++k) {
        const cv::Mat& pixels = lines[strip.lines[k]].pixels;
        pixels.copyTo(canvas(cv::Rect(strip.offsets[k], 0, pixels.cols, pixels.rows)));
    }
    // (x / 255 - 0.5) / 0.5
    return cv::dnn::blobFromImage(canvas, 1 / 127.5, cv::Size(), cv::Scalar(127.5, 127.5, 127.5),
                                  false, false);
}

// The characters of one strip's output, each given to the line whose columns hold it.
void read_strip(const cv::Mat& out, const Strip& strip, std::vector<LineImage>& lines,
                const std::vector<std::string>& dictionary) {
    // The output's second and third dimensions are its time steps and its classes.
    const size_t steps = static_cast<size_t>(out.size[1]);
    const size_t classes = static_cast<size_t>(out.size[2]);
    auto picks = ctc_greedy(out.ptr<float>(0), steps, classes);
    std::vector<double> sums(strip.lines.size(), 0);
    std::vector<size_t> counts(strip.lines.size(), 0);
    for (const auto& pick : picks) {
        // Each step covers 8 input columns, so a pick over steps 3 to 5 spans columns 24 to 48,
        // with its centre at 36.
        const double first = double(pick.first * k_step_columns);
        const double last = double((pick.last + 1) * k_step_columns);
        const double centre = (first + last) / 2;
        for (size_t k = 0; k < strip.lines.size(); ++k) {
            LineImage& li = lines[strip.lines[k]];
            const double from = strip.offsets[k];
            const double to = from + li.pixels.cols;
            if (centre < from - k_line_gap / 2.0 || centre >= to + k_line_gap / 2.0) {
                continue;
            }
            // Label k reads dictionary entry k − 1, and a label past the dictionary's end reads as
            // a space.
            std::string text =
                pick.label - 1 < dictionary.size() ? dictionary[pick.label - 1] : " ";
            // Glyph x positions go back to source pixels through the line's left edge and scale.
            li.line.glyphs.push_back({std::move(text), li.left + (first - from) * li.scale,
                                      li.left + (last - from) * li.scale});
            sums[k] += pick.probability;
            ++counts[k];
            break;
        }
    }
    // A line's score is the mean probability of its picks, and 0 when it got none.
    for (size_t k = 0; k < strip.lines.size(); ++k) {
        lines[strip.lines[k]].line.score = counts[k] ? sums[k] / double(counts[k]) : 0;
    }
}

// One entry per text line, with any trailing carriage return removed. Empty lines are kept so that
// later entries keep their index. A missing file gives an empty list, which load reports.
std::vector<std::string> read_dictionary(const std::filesystem::path& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

} // namespace

// Everything a recognition needs, shared between the recognizer and any running recognition, so
// that release frees it only when its last user is done.
struct OpenCvDnnRecognizer::Networks {
    cv::dnn::Net detector;
    // The size of the detector's last input; empty until the first detection.
    cv::Size detector_input;
    // The detector's ONNX bytes, kept so that the detector can be read afresh.
    std::vector<uchar> detector_bytes;
    // One reader per thread, because each worker runs forward on its own network.
    std::vector<cv::dnn::Net> readers;
    std::vector<std::string> dictionary;
};

PpOcrFiles PpOcrFiles::in(const std::filesystem::path& folder) {
    return {folder / "ch_PP-OCRv4_det.onnx", folder / "ch_PP-OCRv4_rec.onnx",
            folder / "ppocr_keys_v1.txt"};
}

// A thread count of 0 becomes 1.
OpenCvDnnRecognizer::OpenCvDnnRecognizer(PpOcrFiles files, size_t threads)
    : m_files(std::move(files)), m_threads(std::max<size_t>(threads, 1)) {
    // The importer's notes on standard error are for its developers.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
}

// The loader is taken out under the lock and joined outside it, because the loader locks m_mutex
// itself as it finishes; joining while holding the lock would deadlock.
OpenCvDnnRecognizer::~OpenCvDnnRecognizer() {
    std::thread loader;
    {
        std::lock_guard lock(m_mutex);
        loader = std::move(m_loader);
    }
    if (loader.joinable()) {
        loader.join();
    }
}

// The number of CPUs the calling thread may run on, kept between 1 and 4; a failed query gives 1.
size_t OpenCvDnnRecognizer::default_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        n = static_cast<size_t>(CPU_COUNT(&set));
    }
    return std::clamp<size_t>(n, 1, 4);
}

// Returns null with error set on any failure, and every exception thrown while reading the
// networks becomes its what() text.
std::shared_ptr<OpenCvDnnRecognizer::Networks> OpenCvDnnRecognizer::load(std::string& error) {
    auto nets = std::make_shared<Networks>();
    try {
        auto bytes = read_whole_file(m_files.detector);
        auto reader = read_whole_file(m_files.recogniser);
        if (!bytes || !reader) {
            error = !bytes ? bytes.error().short_text() : reader.error().short_text();
            return nullptr;
        }
        // The bytes are stored in the networks before the detector is read, so that it can be
        // rebuilt later from the same buffer.
        nets->detector_bytes.assign(bytes->begin(), bytes->end());
        nets->detector = cv::dnn::readNetFromONNX(nets->detector_bytes);
        const std::vector<uchar> reader_bytes(reader->begin(), reader->end());
        // Each reader set up once at the strip width, as every strip but a wide line's is.
        cv::Mat blank(k_line_height, k_strip_width, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::Mat blob = cv::dnn::blobFromImage(blank, 1 / 127.5, cv::Size(),
                                              cv::Scalar(127.5, 127.5, 127.5), false, false);
        for (size_t i = 0; i < m_threads; ++i) {
            nets->readers.push_back(cv::dnn::readNetFromONNX(reader_bytes));
            nets->readers.back().setInput(blob);
            nets->readers.back().forward();
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    // The dictionary is read last, only after both networks have loaded.
    nets->dictionary = read_dictionary(m_files.dictionary);
    if (nets->dictionary.empty()) {
        error = "the dictionary is empty";
        return nullptr;
    }
    return nets;
}

// Waits for a background load rather than starting a second one, then returns what that load left
// or loads synchronously. This load runs without the lock held, and a failed one leaves m_networks
// empty, so the next call tries again.
std::shared_ptr<OpenCvDnnRecognizer::Networks> OpenCvDnnRecognizer::networks(std::string& error) {
    std::thread loader;
    {
        std::lock_guard lock(m_mutex);
        loader = std::move(m_loader);
    }
    // A load under way finishes first and leaves its networks behind.
    if (loader.joinable()) {
        loader.join();
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_networks) {
            return m_networks;
        }
    }
    auto nets = load(error);
    std::lock_guard lock(m_mutex);
    if (nets) {
        m_networks = nets;
    }
    return nets;
}

// True only once networks are stored; while a load is under way it still answers false.
bool OpenCvDnnRecognizer::loaded() {
    std::lock_guard lock(m_mutex);
    return m_networks != nullptr;
}

// Starts at most one background load, and does nothing when networks are loaded or a loader thread
// is held. A finished loader stays joinable until networks or the destructor joins it. models is
// not used.
void OpenCvDnnRecognizer::prepare(const std::vector<std::string>& models) {
    (void)models;
    std::lock_guard lock(m_mutex);
    if (m_networks || m_loader.joinable()) {
        return;
    }
    m_loader = std::thread([this] {
        // Below the user's work: the overlay that is opening comes first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::string ignored;
        auto nets = load(ignored);
        std::lock_guard inner(m_mutex);
        // A failed background load is discarded; the next recognize loads again and reports the
        // error.
        if (nets && !m_networks) {
            m_networks = std::move(nets);
        }
    });
}

void OpenCvDnnRecognizer::release() {
    std::shared_ptr<Networks> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::move(m_networks);
    }
    // A request still reading keeps its own reference; the memory goes with the last one.
    dropped.reset();
    ::malloc_trim(0);
}

std::variant<OcrPage, RecognitionError>
OpenCvDnnRecognizer::recognize(const std::string& path, const std::vector<std::string>& models) {
    (void)models;
    // The file is read and decoded before m_run is taken, so a bad file fails without waiting for
    // a running recognition. models is not used.
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return failed(RecognitionFailure::Unreadable, bytes.error().short_text());
    }
    cv::Mat bgr = decode_bgr(*bytes);
    // The encoded bytes are freed before detection, which holds the decoded image and the network
    // buffers.
    bytes->clear();
    bytes->shrink_to_fit();
    if (bgr.empty()) {
        return failed(RecognitionFailure::NotAnImage);
    }

    // Allows one recognition at a time: the detector and its recorded input size are changed in
    // place, and each reader is driven by one worker thread.
    std::lock_guard run(m_run);
    std::string error;
    // The returned pointer keeps the networks alive through a release during this run.
    auto nets = networks(error);
    if (!nets) {
        return failed(RecognitionFailure::ModelsMissing, error);
    }
    OcrPage page;
    page.width = bgr.cols;
    page.height = bgr.rows;
    try {
        // Detection at the image's resolution, on a margin of its own ground colour, the size
        // a multiple of 32 as the network's strides need.
        cv::Mat framed;
        // The frame takes the border colour, so that text touching an edge stands on its own
        // ground.
        cv::copyMakeBorder(bgr, framed, k_detect_margin, k_detect_margin, k_detect_margin,
                           k_detect_margin, cv::BORDER_CONSTANT, border_colour(bgr));
        const double pixels = double(framed.cols) * framed.rows;
        // Keeps the pixel count at 1.5e6 at most: a 1920 × 1080 image framed to 1952 × 1112 has
        // 2,170,624 pixels, which gives a scale of √(1.5e6 / 2,170,624) ≈ 0.83.
        const double scale =
            pixels > k_detect_max_pixels ? std::sqrt(k_detect_max_pixels / pixels) : 1.0;
        cv::Mat scaled = framed;
        if (scale < 1) {
            cv::resize(framed, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
        }
        // Rounds up to a multiple of 32, so 1623 becomes 1632. The padding goes only to the right
        // and the bottom, so map coordinates keep their origin.
        const int dw = (scaled.cols + 31) / 32 * 32;
        const int dh = (scaled.rows + 31) / 32 * 32;
        cv::Mat input;
        cv::copyMakeBorder(scaled, input, 0, dh - scaled.rows, 0, dw - scaled.cols,
                           cv::BORDER_CONSTANT, border_colour(bgr));
        cv::Mat normalised;
        input.convertTo(normalised, CV_32FC3, 1 / 255.0);
        cv::subtract(normalised, cv::Scalar(0.485, 0.456, 0.406), normalised);
        cv::divide(normalised, cv::Scalar(0.229, 0.224, 0.225), normalised);
        if (nets->detector_input != input.size() && !nets->detector_input.empty()) {
            // OpenCV 4.6 reads a smaller input wrongly after a larger one (no text at all);
            // a network read afresh for each new size does not.
            nets->detector = cv::dnn::readNetFromONNX(nets->detector_bytes);
        }
        nets->detector_input = input.size();
        nets->detector.setInput(cv::dnn::blobFromImage(normalised));
        cv::Mat out = nets->detector.forward();
        // Views the first channel of the [batch, channel, height, width] output as a 2-D map
        // without copying; the view stays valid only while out lives.
        cv::Mat probability(out.size[2], out.size[3], CV_32FC1, out.ptr<float>());
        // Map pixels per source pixel: the map's share of the input width times the detection
        // scale. With a full-size map and a scale of 0.83, map x 100 becomes 100 / 0.83 − 16 ≈
        // 104.5 in cut_lines.
        const double map_scale = double(probability.cols) / input.cols * scale;
        auto boxes = db_text_boxes(probability);
        auto lines = cut_lines(bgr, boxes, map_scale);
        auto strips = pack_strips(lines);

        // Workers take strip indexes from next until the strips run out; broken stops all of them
        // after any strip fails.
        std::atomic<size_t> next{0};
        std::atomic<bool> broken{false};
        // Threads share the lines vector, but each writes only the lines of its own strips, and no
        // other strip holds those lines.
        auto work = [&](cv::dnn::Net& net) {
            for (size_t s = next++; s < strips.size() && !broken; s = next++) {
                try {
                    net.setInput(strip_blob(strips[s], lines));
                    read_strip(net.forward(), strips[s], lines, nets->dictionary);
                } catch (const std::exception&) {
                    broken = true;
                }
            }
        };
        // One thread per reader, with no more threads than strips. The calling thread works on
        // reader 0 and the others on readers 1 onward. With no strips nothing runs, and the page
        // has no lines.
        const size_t helpers = std::min(nets->readers.size(), strips.size());
        std::vector<std::thread> threads;
        for (size_t i = 1; i < helpers; ++i) {
            threads.emplace_back(work, std::ref(nets->readers[i]));
        }
        if (helpers > 0) {
            work(nets->readers[0]);
        }
        for (auto& t : threads) {
            t.join();
        }
        // One failed strip fails the whole recognition.
        if (broken) {
            return failed(RecognitionFailure::EngineFailed);
        }
        // Lines keep their detection order, not their strip order.
        for (auto& li : lines) {
            page.lines.push_back(std::move(li.line));
        }
    } catch (const std::exception&) {
        // Any exception during detection, cutting or packing is reported the same way.
        return failed(RecognitionFailure::EngineFailed);
    }
    return page;
}

} // namespace zorvi
