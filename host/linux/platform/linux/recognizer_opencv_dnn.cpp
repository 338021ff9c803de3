#include "platform/linux/recognizer_opencv_dnn.h"

#include "base/file_read.h"
#include "base/program_files.h"
#include "platform/linux/ctc_greedy.h"
#include "platform/linux/text_boxes_db.h"
#include "platform/linux/traditional_chinese.h"
#include "platform/platform_failure.h"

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
// Ground added above and below each cut line, as a share of its height, before it is scaled
// to `k_line_height`: the recogniser's work grows with the columns it reads, and the smaller
// text needs a sixth fewer of them. The corpus reads about as well with it (0.94 / 0.71 % over
// 0.88 / 0.66 % pooled); at 0.15 small text starts losing its word blanks and mixed lines
// their characters.
constexpr double k_line_margin = 0.1;
// The recogniser reads strips of this one width, lines and pieces of lines side by side: a
// network set up for one input shape runs again at about a third of the cost of its first run
// at a new shape (whose buffers the kernel must hand out and clear again), so no request
// changes it. Narrow strips read as fast per column as wide ones and let the threads share
// the work evenly. Before each piece lies a blank of `k_piece_gap` columns.
constexpr int k_strip_width = 512;
constexpr int k_piece_gap = 16;
// A line longer than the room left in a strip is cut where its ink leaves a gap: first where a
// word space lies (this many columns of the line image), else between two characters.
constexpr int k_word_gap_columns = 10;
constexpr int k_letter_gap_columns = 2;
// A piece shorter than this is not worth a cut: the line goes to the next strip whole.
constexpr int k_min_piece = 96;
// The detector reads inputs of this one shape, for the same reason: the image, scaled down to
// the width when it is wider, in bands of this height that overlap by `k_band_overlap` rows;
// an image taller than `k_max_bands` bands is scaled down to fit them.
constexpr int k_detect_width = 1024;
constexpr int k_detect_height = 384;
constexpr int k_band_overlap = 64;
constexpr int k_max_bands = 3;
// Blank around the image before detection, so that text that touches its edges is found.
constexpr int k_detect_margin = 16;
// The niceness of the load ahead: the lowest, so that on two processors an overlay shown while
// the models load takes its time as without the load wherever it can.
constexpr int k_load_nice = 19;
// Blocks of at least this many bytes get a mapping of their own (see the constructor).
constexpr int k_own_mapping_bytes = 256 * 1024;

// The processors this process may run on, at least 1.
size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return 1;
}

RecognitionError failed(RecognitionFailure failure, std::string detail = {}) {
    return RecognitionError{failure, std::move(detail)};
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// The image file's pixels as 8-bit B, G, R; transparent parts read as white. Leptonica reads
// the file (as for the other engine): OpenCV's own image reader would bring more than a hundred
// libraries into the program.
cv::Mat decode_bgr(const std::string& bytes) {
    std::unique_ptr<Pix, PixDeleter> pix(
        pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
    if (!pix) {
        return {};
    }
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
        const l_uint32* in = data + static_cast<ptrdiff_t>(y) * wpl;
        uint8_t* out = bgr.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const l_uint32 p = in[x];
            const uint32_t a = alpha ? (p & 0xff) : 255;
            const uint32_t rgb_of[3] = {(p >> 8) & 0xff, (p >> 16) & 0xff, (p >> 24) & 0xff};
            if (a == 255) { // a screenshot's pixels nearly all are
                out[0] = static_cast<uint8_t>(rgb_of[0]);
                out[1] = static_cast<uint8_t>(rgb_of[1]);
                out[2] = static_cast<uint8_t>(rgb_of[2]);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>((rgb_of[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    return bgr;
}

// The most common colour along the image's border: the ground the text stands on.
cv::Scalar border_colour(const cv::Mat& bgr) {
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
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        colour[c] = v[v.size() / 2];
    }
    return colour;
}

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
    OcrTextLine line;
    cv::Mat pixels; // CV_8UC3, k_line_height rows
    // Source pixels per column of `pixels`, and where `pixels` starts in the source.
    double scale = 1;
    double left = 0;
    // The columns of `pixels` without ink, where the line may be cut into pieces.
    std::vector<uint8_t> blank;
    // The least ink in each column, for a cut where no column is blank.
    std::vector<int> ink;
};

// Where the line has ink: the column runs without any and the rows between which it lies.
void measure_ink(const cv::Mat& grey, double left, double top, double x_scale, OcrTextLine& line) {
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
    int first_row = -1, last_row = -1;
    for (int y = 0; y < grey.rows; ++y) {
        if (row_ink[static_cast<size_t>(y)] > limit) {
            first_row = first_row < 0 ? y : first_row;
            last_row = y;
        }
    }
    line.ink_top = top + (first_row < 0 ? 0 : first_row);
    line.ink_bottom = top + (last_row < 0 ? grey.rows : last_row + 1);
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

// The rows of a line found on a scaled-down copy of the image, refined on the image itself: a
// box of the detector's map there is coarser than the text (a map pixel covers several image
// rows) and may take in a neighbouring line's ink. The band of rows with ink around the box's
// middle, widened as the detector widens a line found at full size.
cv::Rect refined_rows(const cv::Mat& bgr, cv::Rect bounds) {
    cv::Mat grey;
    cv::cvtColor(bgr(bounds), grey, cv::COLOR_BGR2GRAY);
    const uint8_t ground = median_grey(grey);
    std::vector<int> row_ink(static_cast<size_t>(grey.rows), 0);
    int strongest = 0;
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            row_ink[static_cast<size_t>(y)] =
                std::max(row_ink[static_cast<size_t>(y)], std::abs(int(row[x]) - int(ground)));
        }
        strongest = std::max(strongest, row_ink[static_cast<size_t>(y)]);
    }
    const int limit = std::max(40, strongest * 2 / 5);
    auto inked = [&](int y) { return row_ink[static_cast<size_t>(y)] > limit; };
    // The inked row nearest the middle.
    const int middle = grey.rows / 2;
    int seed = -1;
    for (int d = 0; d <= grey.rows / 2 && seed < 0; ++d) {
        seed = middle - d >= 0 && inked(middle - d)          ? middle - d
               : middle + d < grey.rows && inked(middle + d) ? middle + d
                                                             : -1;
    }
    if (seed < 0) {
        return bounds;
    }
    // Grow over gaps of a row or two (a dot over its letter), not over the gap between lines.
    int top = seed, bottom = seed;
    for (bool grown = true; grown;) {
        grown = false;
        const int gap = std::max(1, (bottom - top + 1) / 8);
        for (int g = 1; g <= gap + 1 && top - g >= 0; ++g) {
            if (inked(top - g)) {
                top -= g;
                grown = true;
                break;
            }
        }
        for (int g = 1; g <= gap + 1 && bottom + g < grey.rows; ++g) {
            if (inked(bottom + g)) {
                bottom += g;
                grown = true;
                break;
            }
        }
    }
    // At full size the detector's box reaches about a fifth of the ink's height and a pixel
    // beyond it on either side.
    const int height = bottom - top + 1;
    const int pad = static_cast<int>(std::lround(0.22 * height)) + 1;
    const int from = std::max(0, top - pad), to = std::min(grey.rows, bottom + 1 + pad);
    return cv::Rect(bounds.x, bounds.y + from, bounds.width, to - from);
}

// The line images of the detector's boxes, corners in pixels of the source image.
std::vector<LineImage>
cut_lines(const cv::Mat& bgr, const std::vector<std::array<cv::Point2f, 4>>& boxes, bool coarse) {
    std::vector<LineImage> lines;
    const cv::Rect whole(0, 0, bgr.cols, bgr.rows);
    for (const auto& c : boxes) {
        const double width = cv::norm(c[1] - c[0]);
        const double height = cv::norm(c[3] - c[0]);
        if (width < 2 || height < 2) {
            continue;
        }
        cv::Mat crop;
        cv::Rect bounds;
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
            if (coarse) {
                bounds = refined_rows(bgr, bounds);
            }
            crop = bgr(bounds).clone();
        } else {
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
        if (median_grey(grey) < 128) {
            cv::bitwise_not(crop, crop);
            cv::bitwise_not(grey, grey);
        }
        LineImage li;
        li.line.x = bounds.x;
        li.line.y = bounds.y;
        li.line.w = bounds.width;
        li.line.h = bounds.height;
        measure_ink(grey, bounds.x, bounds.y, double(bounds.width) / grey.cols, li.line);
        const int margin = static_cast<int>(std::lround(k_line_margin * crop.rows));
        cv::Mat framed;
        cv::copyMakeBorder(crop, framed, margin, margin, 0, 0, cv::BORDER_CONSTANT,
                           border_colour(crop));
        const int columns = std::max(
            k_step_columns,
            static_cast<int>(std::lround(framed.cols * double(k_line_height) / framed.rows)));
        li.scale = double(bounds.width) / columns;
        li.left = bounds.x;
        cv::resize(framed, li.pixels, cv::Size(columns, k_line_height), 0, 0, cv::INTER_LINEAR);
        // Where the resized line may be cut: columns whose darkest pixel is near the ground.
        cv::Mat small;
        cv::cvtColor(li.pixels, small, cv::COLOR_BGR2GRAY);
        li.ink.assign(static_cast<size_t>(columns), 0);
        for (int y = 0; y < small.rows; ++y) {
            const uint8_t* row = small.ptr<uint8_t>(y);
            for (int x = 0; x < columns; ++x) {
                li.ink[static_cast<size_t>(x)] =
                    std::max(li.ink[static_cast<size_t>(x)], 255 - int(row[x]));
            }
        }
        li.blank.resize(li.ink.size());
        for (size_t x = 0; x < li.ink.size(); ++x) {
            li.blank[x] = li.ink[x] < 48;
        }
        lines.push_back(std::move(li));
    }
    return lines;
}

// Columns [from, to) of one line image, placed at `offset` in a strip.
struct Piece {
    size_t line = 0;
    int from = 0;
    int to = 0;
    int offset = 0;
};

using Strip = std::vector<Piece>;

// Where to cut a line between its columns `low` and `high`: the middle of the rightmost blank
// run of at least `run` columns whose middle lies in (low, high], or -1.
int cut_in_blank(const LineImage& li, int low, int high, int run) {
    for (int x = high; x > low;) {
        if (!li.blank[static_cast<size_t>(x - 1)]) {
            --x;
            continue;
        }
        int start = x - 1;
        while (start > 0 && li.blank[static_cast<size_t>(start - 1)]) {
            --start;
        }
        // The run [start, end) may reach past `high`; only its middle must lie before it.
        int end = x;
        while (end < static_cast<int>(li.blank.size()) && li.blank[static_cast<size_t>(end)]) {
            ++end;
        }
        const int middle = (start + end) / 2;
        if (end - start >= run && middle > low && middle <= high) {
            return middle;
        }
        x = start;
    }
    return -1;
}

// The line images as pieces in strips of `k_strip_width`. A line longer than a strip holds is cut
// at a gap in its ink (a word space before a gap between letters), or where it has least ink;
// the pieces go, widest first, each into the first strip with room for it. Strips are read
// apart and each character goes back to its line by its piece, so the order in which the
// pieces lie does not matter, and filling the room that the ends of long lines leave saves a
// quarter of the strips of a screen's worth of text over filling the strips in turn.
std::vector<Strip> pack_strips(const std::vector<LineImage>& lines) {
    const int room = k_strip_width - k_piece_gap;
    std::vector<Piece> pieces;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineImage& li = lines[i];
        int from = 0;
        const int to = li.pixels.cols;
        while (to - from > room) {
            int cut = cut_in_blank(li, from + k_min_piece, from + room, k_word_gap_columns);
            if (cut < 0) {
                cut = cut_in_blank(li, from + k_min_piece, from + room, k_letter_gap_columns);
            }
            if (cut < 0) {
                // No gap at all: the column with least ink in the last quarter of the room.
                cut = from + room;
                for (int x = from + room * 3 / 4; x < from + room; ++x) {
                    if (li.ink[static_cast<size_t>(x)] < li.ink[static_cast<size_t>(cut - 1)]) {
                        cut = x + 1;
                    }
                }
            }
            pieces.push_back({i, from, cut, 0});
            from = cut;
        }
        if (to > from) {
            pieces.push_back({i, from, to, 0});
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.to - a.from > b.to - b.from; });
    std::vector<Strip> strips;
    std::vector<int> used;
    for (auto& piece : pieces) {
        const int width = piece.to - piece.from;
        size_t s = 0;
        while (s < strips.size() && used[s] + k_piece_gap + width > k_strip_width) {
            ++s;
        }
        if (s == strips.size()) {
            strips.emplace_back();
            used.push_back(0);
        }
        piece.offset = used[s] + k_piece_gap;
        used[s] = piece.offset + width;
        strips[s].push_back(piece);
    }
    return strips;
}

// The recogniser's input for one strip, (x / 255 - 0.5) / 0.5 of every channel, written into
// `blob`, which each reader keeps from strip to strip for the reason `DetectorBuffers` gives.
void strip_blob(const Strip& strip, const std::vector<LineImage>& lines, cv::Mat& blob) {
    blob.create(std::vector<int>{1, 3, k_line_height, k_strip_width}, CV_32F);
    const size_t plane = size_t(k_line_height) * k_strip_width;
    float* out = blob.ptr<float>();
    std::fill(out, out + 3 * plane, 1.0f); // white
    for (const auto& piece : strip) {
        const cv::Mat& pixels = lines[piece.line].pixels;
        for (int y = 0; y < k_line_height; ++y) {
            const uint8_t* in = pixels.ptr<uint8_t>(y) + 3 * piece.from;
            float* row = out + size_t(y) * k_strip_width + size_t(piece.offset);
            for (int x = 0; x < piece.to - piece.from; ++x, in += 3) {
                for (int c = 0; c < 3; ++c) {
                    row[size_t(c) * plane + size_t(x)] = in[c] / 127.5f - 1.0f;
                }
            }
        }
    }
}

// One character read in a strip, for the line it belongs to.
struct ReadGlyph {
    size_t line = 0;
    OcrGlyph glyph;
    float probability = 0;
};

// The characters of one strip's output, each given to the piece whose columns hold it. The
// recogniser gives logits as [1, classes, 1, steps]; `by_step` holds them step by step.
std::vector<ReadGlyph> read_strip(const cv::Mat& out, const Strip& strip,
                                  const std::vector<LineImage>& lines,
                                  const std::vector<std::string>& dictionary, cv::Mat& by_step) {
    const cv::Mat by_class(out.size[1], out.size[3], CV_32FC1,
                           const_cast<float*>(out.ptr<float>()));
    cv::transpose(by_class, by_step);
    // The last class is the word space.
    auto picks =
        ctc_greedy(by_step.ptr<float>(0), static_cast<size_t>(by_step.rows),
                   static_cast<size_t>(by_step.cols), 0, static_cast<size_t>(by_step.cols) - 1);
    std::vector<ReadGlyph> out_glyphs;
    const Piece* previous_piece = nullptr;
    for (const auto& pick : picks) {
        const double first = double(pick.first * k_step_columns);
        const double last = double((pick.last + 1) * k_step_columns);
        const double centre = (first + last) / 2;
        for (const auto& piece : strip) {
            const double from = piece.offset;
            const double to = from + piece.to - piece.from;
            if (centre < from - k_piece_gap / 2.0 || centre >= to + k_piece_gap / 2.0) {
                continue;
            }
            const LineImage& li = lines[piece.line];
            const double shift = piece.from - from;
            std::string text =
                pick.label - 1 < dictionary.size() ? dictionary[pick.label - 1] : " ";
            // The steps before a piece's first character lie in the gap before the piece.
            const double space = previous_piece == &piece ? pick.space_before : 0;
            out_glyphs.push_back({piece.line,
                                  {std::move(text), li.left + (first + shift) * li.scale,
                                   li.left + (last + shift) * li.scale, space},
                                  pick.probability});
            previous_piece = &piece;
            break;
        }
    }
    return out_glyphs;
}

// The detector's boxes of an image, corners in pixels of the image, and the scale at which it
// read the image.
struct Detection {
    std::vector<std::array<cv::Point2f, 4>> corners;
    double scale = 1;
};

// The detector's buffers, kept from band to band and request to request: large blocks each get
// a mapping of their own (see the constructor), and on these machines the kernel takes about
// 10 ms to hand out and clear each megabyte of a fresh one.
struct DetectorBuffers {
    cv::Mat framed;
    cv::Mat scaled;
    cv::Mat blob;
    cv::Mat probability;
};

// The detector's input for one band of the framed image: rows [top, top + rows) placed at the
// top of an input of the detector's shape, the rest of the ground colour; each channel as
// (x / 255 - mean) / deviation.
void band_blob(const cv::Mat& framed, int top, int rows, const cv::Scalar& ground, cv::Mat& blob) {
    static constexpr double k_mean[3] = {0.485, 0.456, 0.406};
    static constexpr double k_deviation[3] = {0.229, 0.224, 0.225};
    blob.create(std::vector<int>{1, 3, k_detect_height, k_detect_width}, CV_32F);
    const size_t plane = size_t(k_detect_height) * k_detect_width;
    float lookup[3][256];
    float fill[3];
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            lookup[c][v] = static_cast<float>((v / 255.0 - k_mean[c]) / k_deviation[c]);
        }
        fill[c] = lookup[c][static_cast<int>(ground[c])];
    }
    float* out = blob.ptr<float>();
    for (int y = 0; y < k_detect_height; ++y) {
        const uint8_t* in = y < rows ? framed.ptr<uint8_t>(top + y) : nullptr;
        const int inside = in != nullptr ? std::min(framed.cols, k_detect_width) : 0;
        for (int c = 0; c < 3; ++c) {
            float* row = out + size_t(c) * plane + size_t(y) * k_detect_width;
            for (int x = 0; x < inside; ++x) {
                row[x] = lookup[c][in[3 * x + c]];
            }
            std::fill(row + inside, row + k_detect_width, fill[c]);
        }
    }
}

Detection detect(cv::dnn::Net& detector, const cv::Mat& bgr, DetectorBuffers& buffers) {
    const cv::Scalar ground = border_colour(bgr);
    cv::copyMakeBorder(bgr, buffers.framed, k_detect_margin, k_detect_margin, k_detect_margin,
                       k_detect_margin, cv::BORDER_CONSTANT, ground);
    const cv::Mat* framed_in = &buffers.framed;
    const int stride = k_detect_height - k_band_overlap;
    double scale = std::min(1.0, double(k_detect_width) / buffers.framed.cols);
    scale = std::min(scale, double(k_max_bands * stride + k_band_overlap) / buffers.framed.rows);
    if (scale < 1) {
        cv::resize(buffers.framed, buffers.scaled,
                   cv::Size(std::min(k_detect_width,
                                     static_cast<int>(std::lround(buffers.framed.cols * scale))),
                            static_cast<int>(std::lround(buffers.framed.rows * scale))),
                   0, 0, cv::INTER_AREA);
        framed_in = &buffers.scaled;
    }
    const cv::Mat& framed = *framed_in;
    // One map for the whole framed image; each band gives the rows it has context for on both
    // sides, the first and the last band their outer rows too.
    cv::setNumThreads(static_cast<int>(available_processors()));
    buffers.probability.create(framed.rows, framed.cols, CV_32FC1);
    cv::Mat& probability = buffers.probability;
    probability.setTo(0);
    for (int top = 0;; top += stride) {
        const int rows = std::min(k_detect_height, framed.rows - top);
        band_blob(framed, top, rows, ground, buffers.blob);
        detector.setInput(buffers.blob);
        cv::Mat out = detector.forward();
        const cv::Mat map(out.size[2], out.size[3], CV_32FC1, out.ptr<float>());
        const bool last = top + k_detect_height >= framed.rows;
        const int from = top == 0 ? 0 : k_band_overlap / 2;
        const int to = last ? rows : k_detect_height - k_band_overlap / 2;
        map(cv::Rect(0, from, framed.cols, to - from))
            .copyTo(probability(cv::Rect(0, top + from, framed.cols, to - from)));
        if (last) {
            break;
        }
    }
    Detection detection;
    detection.scale = scale;
    for (const auto& box : db_text_boxes(probability)) {
        std::array<cv::Point2f, 4> c;
        for (size_t i = 0; i < 4; ++i) {
            c[i] = cv::Point2f(static_cast<float>(box.corners[i].x / scale - k_detect_margin),
                               static_cast<float>(box.corners[i].y / scale - k_detect_margin));
        }
        detection.corners.push_back(c);
    }
    return detection;
}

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

struct OpenCvDnnRecognizer::Networks {
    cv::dnn::Net detector;
    DetectorBuffers detector_buffers;
    std::vector<cv::dnn::Net> readers;
    // Each reader's input, kept from strip to strip.
    std::vector<cv::Mat> reader_inputs;
    std::vector<std::string> dictionary;
    // Opened at the first request for Traditional Chinese, given back with the networks.
    std::unique_ptr<TraditionalChinese> traditional;
};

PpOcrFiles PpOcrFiles::in(const std::filesystem::path& folder) {
    return {folder / "ch_PP-OCRv4_det.onnx", folder / "ch_PP-OCRv4_rec.onnx",
            folder / "ppocr_keys_v1.txt"};
}

PpOcrFiles PpOcrFiles::of_this_program() {
    const auto models = this_program_files().models;
    if (models.empty()) {
        return {};
    }
    return in(models / "ppocr-v4");
}

OpenCvDnnRecognizer::OpenCvDnnRecognizer(PpOcrFiles files, size_t threads)
    : m_files(std::move(files)), m_threads(std::max<size_t>(threads, 1)) {
    // The importer's notes on standard error are for its developers.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    // glibc raises its threshold for mapping a block of its own each time such a block is
    // freed, and the networks' buffers of several megabytes then come from the reading
    // threads' heaps, whose free ends malloc_trim does not give back (30 MB left after release).
    // A fixed threshold keeps every large block in a mapping of its own, unmapped when freed.
    ::mallopt(M_MMAP_THRESHOLD, k_own_mapping_bytes);
}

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

size_t OpenCvDnnRecognizer::default_threads() {
    return std::min<size_t>(available_processors(), 4);
}

std::shared_ptr<OpenCvDnnRecognizer::Networks> OpenCvDnnRecognizer::load(std::string& error) {
    auto nets = std::make_shared<Networks>();
    try {
        auto detector = read_whole_file(m_files.detector);
        auto reader = read_whole_file(m_files.recogniser);
        if (!detector || !reader) {
            error = !detector ? detector.error().short_text() : reader.error().short_text();
            return nullptr;
        }
        const std::vector<uchar> reader_bytes(reader->begin(), reader->end());
        reader->clear();
        nets->readers.resize(m_threads);
        nets->reader_inputs.resize(m_threads);
        // Every network read and set up at the one shape it runs at, the readers side by side.
        std::vector<std::thread> threads;
        std::atomic<bool> broken{false};
        for (size_t i = 0; i < m_threads; ++i) {
            threads.emplace_back([&, i] {
                try {
                    cv::dnn::Net net = cv::dnn::readNetFromONNX(reader_bytes);
                    strip_blob({}, {}, nets->reader_inputs[i]);
                    net.setInput(nets->reader_inputs[i]);
                    net.forward();
                    nets->readers[i] = std::move(net);
                } catch (const std::exception&) {
                    broken = true;
                }
            });
        }
        cv::setNumThreads(static_cast<int>(m_threads));
        nets->detector =
            cv::dnn::readNetFromONNX(std::vector<uchar>(detector->begin(), detector->end()));
        nets->detector.setInput(cv::Mat(std::vector<int>{1, 3, k_detect_height, k_detect_width},
                                        CV_32F, cv::Scalar(0)));
        nets->detector.forward();
        for (auto& t : threads) {
            t.join();
        }
        if (broken) {
            error = platform_failure_text(PlatformFailure::LineRecogniserUnreadable);
            return nullptr;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    nets->dictionary = read_dictionary(m_files.dictionary);
    if (nets->dictionary.empty()) {
        error = platform_failure_text(PlatformFailure::DictionaryEmpty);
        return nullptr;
    }
    return nets;
}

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

bool OpenCvDnnRecognizer::loaded() {
    std::lock_guard lock(m_mutex);
    return m_networks != nullptr;
}

bool OpenCvDnnRecognizer::loading() {
    std::lock_guard lock(m_mutex);
    return m_loading;
}

namespace {

bool names_traditional(const std::vector<std::string>& models) {
    return std::find(models.begin(), models.end(), k_traditional_chinese_model) != models.end();
}

} // namespace

void OpenCvDnnRecognizer::prepare(const std::vector<std::string>& models) {
    const bool traditional = names_traditional(models);
    std::lock_guard lock(m_mutex);
    if (m_networks || m_loading) {
        return;
    }
    if (m_loader.joinable()) {
        // An earlier load has finished; its thread takes no lock any more.
        m_loader.join();
    }
    m_loading = true;
    m_loader = std::thread([this, generation = m_generation, traditional] {
        // Below the user's work: the overlay that has just opened comes first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), k_load_nice);
        std::string ignored;
        auto nets = load(ignored);
        if (nets && traditional) {
            // Its tables take 0.1-0.2 s to open: ahead too, not at the first request.
            nets->traditional = std::make_unique<TraditionalChinese>();
        }
        std::lock_guard inner(m_mutex);
        // Given back while loading: the networks go with this thread.
        if (nets && !m_networks && generation == m_generation) {
            m_networks = std::move(nets);
        }
        m_loading = false;
    });
}

void OpenCvDnnRecognizer::release() {
    std::shared_ptr<Networks> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::move(m_networks);
        ++m_generation;
    }
    // A request still reading keeps its own reference; the memory goes with the last one.
    dropped.reset();
    ::malloc_trim(0);
}

std::variant<OcrPage, RecognitionError>
OpenCvDnnRecognizer::recognize(const std::string& path, const std::vector<std::string>& models) {
    const bool traditional = names_traditional(models);
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return failed(RecognitionFailure::Unreadable, bytes.error().short_text());
    }
    cv::Mat bgr = decode_bgr(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();
    if (bgr.empty()) {
        return failed(RecognitionFailure::NotAnImage);
    }

    std::lock_guard run(m_run);
    std::string error;
    auto nets = networks(error);
    if (!nets) {
        return failed(RecognitionFailure::ModelsMissing, error);
    }
    if (traditional && !nets->traditional) {
        nets->traditional = std::make_unique<TraditionalChinese>();
    }
    OcrPage page;
    page.width = bgr.cols;
    page.height = bgr.rows;
    try {
        const auto boxes = detect(nets->detector, bgr, nets->detector_buffers);
        auto lines = cut_lines(bgr, boxes.corners, boxes.scale < 0.9);
        const auto strips = pack_strips(lines);

        // The readers run one strip each at a time on threads of their own, without threads
        // inside: side by side they read about twice the columns a second that one network
        // spread over the same processors does.
        cv::setNumThreads(1);
        std::atomic<size_t> next{0};
        std::atomic<bool> broken{false};
        std::vector<std::vector<ReadGlyph>> read(strips.size());
        auto work = [&](cv::dnn::Net& net, cv::Mat& input) {
            cv::Mat by_step; // the output by time step, kept from strip to strip
            for (size_t s = next++; s < strips.size() && !broken; s = next++) {
                try {
                    strip_blob(strips[s], lines, input);
                    net.setInput(input);
                    read[s] =
                        read_strip(net.forward(), strips[s], lines, nets->dictionary, by_step);
                } catch (const std::exception&) {
                    broken = true;
                }
            }
        };
        const size_t helpers = std::min(nets->readers.size(), strips.size());
        std::vector<std::thread> threads;
        for (size_t i = 1; i < helpers; ++i) {
            threads.emplace_back(work, std::ref(nets->readers[i]),
                                 std::ref(nets->reader_inputs[i]));
        }
        if (helpers > 0) {
            work(nets->readers[0], nets->reader_inputs[0]);
        }
        for (auto& t : threads) {
            t.join();
        }
        if (broken) {
            return failed(RecognitionFailure::EngineFailed);
        }
        std::vector<double> sums(lines.size(), 0);
        for (auto& strip_glyphs : read) {
            for (auto& g : strip_glyphs) {
                sums[g.line] += g.probability;
                lines[g.line].line.glyphs.push_back(std::move(g.glyph));
            }
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            auto& glyphs = lines[i].line.glyphs;
            // The pieces of a line may have been read in any order.
            std::stable_sort(glyphs.begin(), glyphs.end(),
                             [](const OcrGlyph& a, const OcrGlyph& b) { return a.left < b.left; });
            lines[i].line.score = glyphs.empty() ? 0 : sums[i] / double(glyphs.size());
            page.lines.push_back(std::move(lines[i].line));
        }
        if (traditional) {
            nets->traditional->mend(page.lines);
        }
    } catch (const std::exception&) {
        return failed(RecognitionFailure::EngineFailed);
    }
    return page;
}

} // namespace zorvi
