/*
 * Builds a fixed list of synthetic text images, each with the lines a recogniser should read from
 * it, draws them into a temporary directory made once per process, and scores recognised lines
 * against the expected ones. images() builds the list on first use; render() writes every image
 * still missing into one manifest of HTML pages, runs the page renderer once over it, then
 * converts the images marked JPEG from their PNGs. score() measures edit distance twice: on text
 * with blank runs collapsed, also counting word gaps lost or gained, and on text with blanks
 * removed, adding indentation differences when line counts match.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace zorvi::corpus {
namespace {

// Most images are read with this language list; images of other scripts pass their own.
const std::vector<std::string> zh_en = {"zh-Hans", "en-US"};

const std::vector<std::string> ui_lines = {
    "Save the capture to a file",
    "Copy the text to the clipboard (Ctrl+C)",
    "Pin the image on the screen",
    "Quarterly report for the northern region",
};

// Lines one below the other, `step` pixels apart, starting at the top left.
Image stacked(std::string group, std::string name, std::vector<std::string> languages,
              std::string font, int px, bool dark, const std::vector<std::string>& lines, int width,
              int step) {
    // The expected lines are the lines themselves; runs start empty and get one run per line at x
    // 16.
    Image image{std::move(group),
                std::move(name),
                std::move(languages),
                width,
                0,
                std::move(font),
                px,
                dark,
                {},
                lines};
    // The first baseline sits a 12 px margin plus one font size down, and the height ends half a
    // font size below the last baseline plus the same margin: px 11, step 22 and four lines give
    // baselines 23, 45, 67, 89 and a height of 89 + 5 + 12 = 106.
    int baseline = 12 + px;
    for (const auto& line : lines) {
        image.runs.push_back({16, baseline, line});
        baseline += step;
    }
    image.height = baseline - step + px / 2 + 12;
    return image;
}

// Rows of label and value, the values in a column of their own.
Image columns(std::string group, std::string name, std::vector<std::string> languages,
              std::string font, int px,
              const std::vector<std::pair<std::string, std::string>>& rows, int value_x,
              int width) {
    Image image{std::move(group),
                std::move(name),
                std::move(languages),
                width,
                0,
                std::move(font),
                px,
                false,
                {},
                {}};
    int baseline = 16 + px;
    for (const auto& [label, value] : rows) {
        image.runs.push_back({20, baseline, label});
        image.runs.push_back({value_x, baseline, value});
        // A label and its value are one row, read as one line.
        image.expected.push_back(label + "\t" + value);
        // Rows advance by two font sizes plus 4 px; the height takes that step back and adds px +
        // 12 below the last baseline, so px 14 and six rows give a last baseline of 30 + 5 * 32 =
        // 190 and a height of 216.
        baseline += px * 2 + 4;
    }
    image.height = baseline - px - 4 + 12;
    return image;
}

std::vector<Image> build() {
    std::vector<Image> all;
    // Four sizes, two fonts and two themes give sixteen interface images, each 30 font sizes wide
    // with lines two font sizes apart.
    for (int px : {11, 13, 16, 20}) {
        for (const char* font : {"DejaVu-Sans", "DejaVu-Sans-Mono"}) {
            for (bool dark : {false, true}) {
                // Comparing against a std::string compares the font's text rather than the
                // pointer.
                std::string name =
                    std::string(font == std::string("DejaVu-Sans") ? "sans" : "mono") + "-" +
                    std::to_string(px) + (dark ? "-dark" : "-light");
                all.push_back(
                    stacked("ui", name, zh_en, font, px, dark, ui_lines, px * 30, px * 2));
            }
        }
    }
    all.push_back(stacked("en-paragraph", "en-paragraph", zh_en, "DejaVu-Sans", 15, false,
                          {"Zorvi lives in the status bar. One hot key freezes every display,",
                           "and an overlay on each display lets you select a region, draw",
                           "on it, read colours and extract its text. The result goes to",
                           "the clipboard, to a PNG file or to a pinned window that stays",
                           "above the others until you close it again."},
                          620, 24));
    all.push_back(stacked("zh-paragraph", "zh-Hans", zh_en, "Noto-Sans-CJK-SC", 16, false,
                          {"截图只保存在本机，不会上传到任何服务器。",
                           "按下快捷键后，所有显示器的画面都会被冻结，",
                           "你可以在每个显示器上选择区域、添加标注、",
                           "读取颜色并提取其中的文字，结果可以复制到剪贴板。"},
                          460, 28));
    all.push_back(stacked(
        "zh-Hant", "zh-Hant-paragraph", {"zh-Hant", "en-US"}, "Noto-Sans-CJK-TC", 16, false,
        {"截圖只儲存在本機，不會上傳到任何伺服器。", "按下快速鍵後，所有顯示器的畫面都會被凍結，",
         "你可以在每個顯示器上選擇區域、加入標註、",
         "讀取顏色並擷取其中的文字，結果可以複製到剪貼簿。"},
        460, 28));
    all.push_back(stacked("zh-Hant", "zh-Hant-notice-dark", {"zh-Hant", "en-US"},
                          "Noto-Sans-CJK-TC", 15, true,
                          {"系統更新將於週六凌晨兩點開始，預計需要三十分鐘。",
                           "更新期間無法登入帳號，請提前儲存您的工作。",
                           "若有任何問題，請聯絡技術支援團隊。", "感謝您的耐心與配合。"},
                          480, 28));
    all.push_back(stacked("mixed", "mixed-16", zh_en, "Noto-Sans-CJK-SC", 16, false,
                          {"Mixed 中文 and English 123", "截图已保存到 ~/Pictures 文件夹",
                           "版本 2.4.1 于 2024 年 3 月发布", "使用 Ctrl+Shift+A 开始截图",
                           "共 38 个文件，总大小 12.5 MB"},
                          520, 30));
    all.push_back(stacked("mixed", "mixed-13-dark", zh_en, "Noto-Sans-CJK-SC", 13, true,
                          {"下载速度 3.2 MB/s，剩余 5 分钟", "打开 Settings 修改 Hot key",
                           "第 12 行出现错误 Error 404"},
                          420, 24));
    all.push_back(
        stacked("code", "code", zh_en, "DejaVu-Sans-Mono", 14, false,
                {"int main(int argc, char** argv) {", "    if (argc < 2) return 1;",
                 "    auto [x, y] = parse(argv[1]); // x, y", "    std::cout << x + y << \"\\n\";",
                 "    return x == y ? 0 : -1;", "}"},
                520, 22));
    {
        std::vector<std::string> log;
        // Forty lines, numbered with two digits; the number in the link is seven times the line
        // number.
        for (int i = 1; i <= 40; ++i) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "Line %02d: lorem ipsum dolor sit amet http://example.com/item/%d", i,
                          i * 7);
            log.emplace_back(line);
        }
        all.push_back(stacked("log", "log-40", zh_en, "DejaVu-Sans-Mono", 13, false, log, 640, 20));
    }
    all.push_back(columns("table", "table-en", zh_en, "DejaVu-Sans", 14,
                          {{"Name", "Value"},
                           {"Display", "1920 x 1080"},
                           {"Scale", "100%"},
                           {"Colour depth", "24 bits"},
                           {"Refresh rate", "60 Hz"},
                           {"Frame time", "16.7 ms"}},
                          320, 560));
    all.push_back(columns("settings", "settings-zh", zh_en, "Noto-Sans-CJK-SC", 14,
                          {{"通用", "界面语言：简体中文"},
                           {"截图快捷键", "Super+Shift+A"},
                           {"保存位置", "~/Pictures/Zorvi"},
                           {"文字识别语言", "简体中文"},
                           {"开机时启动", "已开启"}},
                          260, 560));
    all.push_back(
        stacked("ja", "ja", {"ja-JP", "en-US"}, "Noto-Sans-CJK-JP", 16, false,
                {"スクリーンショットを保存しました。", "設定画面でショートカットを変更できます。",
                 "テキストをクリップボードにコピーします。"},
                480, 30));
    all.push_back(stacked("ko", "ko", {"ko-KR", "en-US"}, "Noto-Sans-CJK-KR", 16, false,
                          {"스크린샷을 저장했습니다.", "설정 창에서 단축키를 바꿀 수 있습니다.",
                           "텍스트를 클립보드에 복사합니다."},
                          480, 30));
    // add_screens appends its images to the same list after the built ones.
    add_screens(all);
    return all;
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // Each single quote closes the quoted text, adds an escaped quote and reopens it, so it's
        // becomes 'it'\''s' and the shell passes the text as one word.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte picks the sequence length and the mask keeps its payload bits, 0x1F for
        // two bytes, 0x0F for three, 0x07 for four; each following byte adds its low six bits. A
        // sequence cut short by the end of the string keeps the bits read so far, and the index
        // stepping past the end stops the loop.
        size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = n == 1 ? b : b & (0x7F >> (n + 1));
        for (size_t k = 1; k < n && i + k < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out += cp;
        i += n;
    }
    return out;
}

// The lines as one text, every run of blanks and line ends as one blank.
std::u32string flattened(const std::vector<std::string>& lines) {
    std::u32string out;
    for (const auto& line : lines) {
        // Appending a line end joins lines with one blank; a blank at the start or after another
        // blank is skipped, so "a  b" and " c" become "a b c" once the trailing blank is trimmed
        // below.
        for (char32_t c : code_points(line + "\n")) {
            bool blank = c == U' ' || c == U'\n' || c == U'\t';
            if (blank && (out.empty() || out.back() == U' ')) {
                continue;
            }
            out += blank ? U' ' : c;
        }
    }
    while (!out.empty() && out.back() == U' ') {
        out.pop_back();
    }
    return out;
}

// Edit distance with the blanks that one side has and the other lost or gained.
void align(const std::u32string& got, const std::u32string& want, Score& score) {
    const size_t n = got.size();
    const size_t m = want.size();
    // The whole table is kept, unlike in distance, because the path through it is traced back
    // afterwards.
    std::vector<uint32_t> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> uint32_t& { return d[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i) {
        at(i, 0) = static_cast<uint32_t>(i);
    }
    for (size_t j = 0; j <= m; ++j) {
        at(0, j) = static_cast<uint32_t>(j);
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                                 at(i - 1, j - 1) + (got[i - 1] != want[j - 1] ? 1u : 0u)});
        }
    }
    score.errors += at(n, m);
    // Tracing back prefers a match or substitution, then a character only in got, then one only in
    // want; a blank only in want counts as merged words, a blank only in got as a split. Got "ab"
    // against want "a b" costs 1 and counts one merge.
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 &&
            at(i, j) == at(i - 1, j - 1) + (got[i - 1] != want[j - 1] ? 1u : 0u)) {
            if (got[i - 1] != want[j - 1]) {
                score.merged += want[j - 1] == U' ';
                score.split += got[i - 1] == U' ';
            }
            --i;
            --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            score.split += got[i - 1] == U' ';
            --i;
        } else {
            score.merged += want[j - 1] == U' ';
            --j;
        }
    }
}

} // namespace

const std::vector<Image>& images() {
    // Built on the first call and kept for the process; the language initialises a local static
    // once.
    static const std::vector<Image> all = build();
    return all;
}

std::filesystem::path render_dir() {
    // mkdtemp replaces the Xs with a unique suffix and creates the directory; without it nothing
    // can be drawn, so the process exits.
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/zorvi-ocr-corpus-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

void remove_render_dir() {
    std::error_code ignored;
    // Errors are ignored so that removing the directory never ends the run with an exception.
    std::filesystem::remove_all(render_dir(), ignored);
}

namespace {

std::string css_font(const std::string& font) {
    std::string family = font;
    // Dashes become spaces and the family is quoted, so A-B-C becomes 'A B C'.
    std::replace(family.begin(), family.end(), '-', ' ');
    return "'" + family + "'";
}

std::string html_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only the characters that start markup or an entity are escaped; quotes stay, since runs
        // sit in element content.
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The document of an image: its own, or its runs placed where their baselines lie.
std::string document(const Image& image) {
    std::string html = "<!doctype html><html><head><meta charset='utf-8'><style>"
                       "html,body{margin:0;padding:0;overflow:hidden;width:" +
                       std::to_string(image.width) + "px;height:" + std::to_string(image.height) +
                       "px;background:" + (image.dark ? "#1e1f22" : "#ffffff") +
                       ";color:" + (image.dark ? "#dcdde0" : "#1f2329") +
                       ";font-family:" + css_font(image.font) +
                       ";font-size:" + std::to_string(image.px) +
                       "px;-webkit-font-smoothing:antialiased}"
                       ".run{position:absolute;white-space:pre;line-height:1}</style></head><body>";
    // An image with its own markup skips the runs; the page size, colours and font still apply.
    if (!image.html.empty()) {
        html += image.html;
    } else {
        for (const auto& run : image.runs) {
            // A line box of 1 em whose baseline sits about 0.8 em down in these fonts.
            const int top = run.baseline - image.px * 4 / 5;
            html += "<div class='run' style='left:" + std::to_string(run.x) +
                    "px;top:" + std::to_string(top) + "px'>" + html_escaped(run.text) + "</div>";
        }
    }
    return html + "</body></html>";
}

std::filesystem::path file_of(const Image& image, const std::filesystem::path& dir) {
    // A JPEG image differs only by extension; its PNG is drawn first under the same stem.
    return dir / (image.group + "-" + image.name + (image.jpeg ? ".jpg" : ".png"));
}

} // namespace

std::filesystem::path render(const Image& image, const std::filesystem::path& dir) {
    auto file = file_of(image, dir);
    // An existing file is returned without starting the renderer, so asking again for a drawn
    // image costs one filesystem check.
    if (std::filesystem::exists(file)) {
        return file;
    }
    // Every image not drawn yet, in one run of the renderer; this one too when it is not part
    // of the corpus (the benchmark's timed images).
    std::vector<const Image*> wanted;
    for (const auto& other : images()) {
        wanted.push_back(&other);
    }
    if (std::none_of(wanted.begin(), wanted.end(),
                     [&](const Image* other) { return file_of(*other, dir) == file; })) {
        wanted.push_back(&image);
    }
    // The manifest is rewritten on each call and lists only images whose PNG is missing: a line
    // with path, width and height, the page, then a line holding only the 0x1E character.
    const auto manifest = dir / "manifest";
    {
        std::ofstream out(manifest, std::ios::binary);
        for (const Image* other : wanted) {
            auto png = file_of(*other, dir).replace_extension(".png");
            if (!std::filesystem::exists(png)) {
                out << png.string() << " " << other->width << " " << other->height << "\n"
                    << document(*other) << "\n\x1e\n";
            }
        }
    }
    const std::string cmd = shell_quote(ZORVI_RENDER_PAGES) + " " + shell_quote(manifest.string());
    // A failing renderer ends the process, since later reads would find no files.
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "rendering the corpus failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    for (const Image* other : wanted) {
        auto target = file_of(*other, dir);
        // JPEG images are made at quality 70 from their PNG, only when the JPEG is not there yet;
        // the PNG is left in place.
        if (other->jpeg && !std::filesystem::exists(target)) {
            auto png = std::filesystem::path(target).replace_extension(".png");
            const std::string jpeg = "convert " + shell_quote(png.string()) + " -quality 70 " +
                                     shell_quote(target.string());
            if (std::system(jpeg.c_str()) != 0) {
                std::fprintf(stderr, "convert failed: %s\n", jpeg.c_str());
                std::exit(1);
            }
        }
    }
    return file;
}

namespace {

std::u32string unspaced(const std::vector<std::string>& lines) {
    std::u32string out;
    for (const auto& line : lines) {
        for (char32_t c : code_points(line)) {
            if (c != U' ' && c != U'\t' && c != U'\n') {
                out += c;
            }
        }
    }
    return out;
}

size_t distance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row stands in for the table: diagonal holds the previous row's value at j - 1 before
        // it is overwritten, and up saves row[j] for the next column.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

size_t leading_blanks(const std::string& line) {
    // Only spaces count, not tabs; a line of nothing but spaces has no indent.
    size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? 0 : n;
}

} // namespace

Score score(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    Score s;
    // With equal line counts each line is compared with its own expected line; otherwise all lines
    // are flattened into one text and compared whole, with no indentation measured.
    s.line_count_exact = got.size() == expected.size();
    if (s.line_count_exact) {
        for (size_t i = 0; i < got.size(); ++i) {
            auto want = flattened({expected[i]});
            // Character counts add up the expected lengths, so errors can be divided by them for a
            // rate.
            s.characters += want.size();
            align(flattened({got[i]}), want, s);
            auto want_unspaced = unspaced({expected[i]});
            s.characters_unspaced += want_unspaced.size();
            s.errors_unspaced += distance(unspaced({got[i]}), want_unspaced);
            // Flattening drops leading blanks, so indentation is measured here: got "  x" against
            // "    x" adds 2 to both error counts and one to indent_lines.
            const size_t a = leading_blanks(got[i]), b = leading_blanks(expected[i]);
            if (a != b) {
                ++s.indent_lines;
                s.errors += a > b ? a - b : b - a;
                s.errors_unspaced += a > b ? a - b : b - a;
            }
        }
    } else {
        auto want = flattened(expected);
        s.characters = want.size();
        align(flattened(got), want, s);
        auto want_unspaced = unspaced(expected);
        s.characters_unspaced = want_unspaced.size();
        s.errors_unspaced = distance(unspaced(got), want_unspaced);
    }
    return s;
}

} // namespace zorvi::corpus
