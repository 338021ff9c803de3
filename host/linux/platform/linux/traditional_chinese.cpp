#include "platform/linux/traditional_chinese.h"

#include "base/utf8.h"

#include <opencc/opencc.h>

#include <vector>

namespace zorvi {
namespace {

opencc_t handle(void* h) {
    return static_cast<opencc_t>(h);
}

bool opened(void* h) {
    return h != nullptr && handle(h) != reinterpret_cast<opencc_t>(-1);
}

// The UTF-8 text cut into its code points.
std::vector<std::string> code_points(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = utf8_char_at(text, i, cp);
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace

TraditionalChinese::TraditionalChinese() {
    // Simplified to traditional in OpenCC's standard forms: the characters a page shows, not
    // a region's wording (s2twp would turn 软件 into 軟體, which no screen showed).
    m_to_traditional = opencc_open("s2t.json");
    m_to_simplified = opencc_open("t2s.json");
}

TraditionalChinese::~TraditionalChinese() {
    for (void* h : {m_to_traditional, m_to_simplified}) {
        if (opened(h)) {
            opencc_close(handle(h));
        }
    }
}

bool TraditionalChinese::usable() const {
    return opened(m_to_traditional) && opened(m_to_simplified);
}

std::string TraditionalChinese::converted(void* converter, const std::string& text) const {
    char* out = opencc_convert_utf8(handle(converter), text.data(), text.size());
    if (out == nullptr) {
        return text;
    }
    std::string result(out);
    opencc_convert_utf8_free(out);
    return result;
}

bool TraditionalChinese::traditional_only(const std::string& character) const {
    // A character that has a simplified form of its own; one written alike in both (人, 的) or
    // a simplified one (数) converts to itself.
    return usable() && static_cast<unsigned char>(character[0]) >= 0xe0 &&
           converted(m_to_simplified, character) != character;
}

bool TraditionalChinese::simplified_only(const std::string& character) const {
    return usable() && static_cast<unsigned char>(character[0]) >= 0xe0 &&
           converted(m_to_traditional, character) != character;
}

void TraditionalChinese::mend(std::vector<OcrTextLine>& lines) const {
    if (!usable()) {
        return;
    }
    // How many characters of each line are written so in one script only.
    std::vector<std::pair<int, int>> counts; // traditional, simplified
    int traditional = 0, simplified = 0;
    for (const auto& line : lines) {
        auto& [t, s] = counts.emplace_back(0, 0);
        for (const auto& glyph : line.glyphs) {
            t += !glyph.text.empty() && traditional_only(glyph.text);
            s += !glyph.text.empty() && simplified_only(glyph.text);
        }
        traditional += t;
        simplified += s;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto [t, s] = counts[i];
        // A line that shows at least as many traditional as simplified characters is
        // Traditional Chinese (the simplified ones are the misreadings); so is a short one (a
        // table cell, a label) with no evidence of its own on a page that shows as many. A
        // line with simplified characters and no traditional one is Simplified Chinese
        // wherever it stands.
        const bool by_page = traditional >= simplified && traditional > 0 && !(t == 0 && s >= 2);
        if (s > 0 && ((t > 0 && t >= s) || by_page)) {
            mend(lines[i]);
        }
    }
}

void TraditionalChinese::mend(OcrTextLine& line) const {
    std::string text;
    for (const auto& glyph : line.glyphs) {
        text += glyph.text;
    }
    // Which traditional form a simplified character takes depends on its word (发 is 發 in 發表,
    // 髮 in 頭髮), and the phrase table knows the words in simplified writing only: the whole
    // line goes to simplified and back, and only the characters read in a simplified form take
    // what comes back; those read as traditional stay as read.
    const auto from = code_points(text);
    const auto to = code_points(converted(m_to_traditional, converted(m_to_simplified, text)));
    size_t next = 0;
    for (auto& glyph : line.glyphs) {
        const auto own = code_points(glyph.text);
        if (!glyph.text.empty() && simplified_only(glyph.text)) {
            // The conversion keeps the number of characters; should it not, the glyph's own.
            std::string mended;
            for (size_t i = 0; i < own.size() && to.size() == from.size(); ++i) {
                mended += to[next + i];
            }
            glyph.text =
                to.size() == from.size() ? mended : converted(m_to_traditional, glyph.text);
        }
        next += own.size();
    }
}

} // namespace zorvi
