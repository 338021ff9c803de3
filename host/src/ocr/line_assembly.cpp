#include "ocr/line_assembly.h"

#include "base/utf8.h"

#include <algorithm>

namespace zorvi {

bool is_unspaced(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || // CJK radicals
           (c >= 0x3000 && c <= 0x303F) || // CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x30FF) || // hiragana, katakana
           (c >= 0x31F0 && c <= 0x31FF) || // katakana extensions
           (c >= 0x3400 && c <= 0x4DBF) || // ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) || // unified ideographs
           (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) || // compatibility forms
           (c >= 0xFF01 && c <= 0xFF0F) || // full-width punctuation
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65) || // full-width and half-width punctuation
           (c >= 0x20000 && c <= 0x3FFFF); // ideographs, extensions B and later
}

bool is_cjk_letter(char32_t c) {
    return is_unspaced(c) && !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFE30 && c <= 0xFE4F) &&
           !(c >= 0xFF01 && c <= 0xFF65);
}

char32_t first_char(const std::string& s) {
    char32_t cp = 0;
    if (!s.empty()) {
        utf8_char_at(s, 0, cp);
    }
    return cp;
}

char32_t last_char(const std::string& s) {
    if (s.empty()) {
        return 0;
    }
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
    }
    char32_t cp = 0;
    utf8_char_at(s, i, cp);
    return cp;
}

namespace {

// Gaps up to this many line heights are word gaps (a blank, or a few blanks of monospaced
// code); wider ones part columns. Table and settings columns measure 8 and more line heights.
constexpr double k_word_gap_heights = 2.0;
// Between the syllables of one Korean word the engine's boxes stand 0-4 px apart at 16 px, and
// 6-10 px between words.
constexpr double k_syllable_gap_heights = 0.3;

bool is_hangul(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

char32_t full_width_of(char c) {
    switch (c) {
    case ',':
        return 0xFF0C;
    case ':':
        return 0xFF1A;
    case ';':
        return 0xFF1B;
    case '!':
        return 0xFF01;
    case '?':
        return 0xFF1F;
    default:
        return 0;
    }
}

// ASCII punctuation that follows an ideograph or kana (blanks between) and comes before
// another one or ends the text, as the full-width form.
std::string widen_cjk_punctuation(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t wide = full_width_of(text[i]);
        if (wide != 0) {
            size_t before = out.find_last_not_of(' ');
            size_t after = text.find_first_not_of(' ', i + 1);
            bool cjk_before =
                before != std::string::npos && is_cjk_letter(last_char(out.substr(0, before + 1)));
            bool cjk_after =
                after == std::string::npos || is_cjk_letter(first_char(text.substr(after, 4)));
            if (cjk_before && cjk_after) {
                append_utf8(out, wide);
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Drops each run of blanks that has an unspaced character on both sides.
std::string close_unspaced_gaps(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != ' ') {
            char32_t cp = 0;
            size_t n = utf8_char_at(text, i, cp);
            out.append(text, i, n);
            i += n;
            continue;
        }
        size_t end = text.find_first_not_of(' ', i);
        bool between = !out.empty() && end != std::string::npos && is_unspaced(last_char(out)) &&
                       is_unspaced(first_char(text.substr(end, 4)));
        if (!between) {
            out.append(text, i, (end == std::string::npos ? text.size() : end) - i);
        }
        i = end == std::string::npos ? text.size() : end;
    }
    return out;
}

struct Piece {
    std::vector<const OcrWord*> words;
    double left = 0, top = 0, right = 0, bottom = 0;

    void add(const OcrWord& word) {
        if (words.empty()) {
            left = word.x;
            top = word.y;
            right = word.x + word.w;
            bottom = word.y + word.h;
        } else {
            left = std::min(left, word.x);
            top = std::min(top, word.y);
            right = std::max(right, word.x + word.w);
            bottom = std::max(bottom, word.y + word.h);
        }
        words.push_back(&word);
    }
    double height() const { return bottom - top; }

    // The box over the words, the heights of those that stand out left out: the engine's box
    // of a single CJK character or a short word sometimes reaches half a line above and below
    // the ink (21 px for a 13 px character), which the line's box should not take over.
    Piece ink() const {
        std::vector<double> heights;
        for (const auto* w : words) {
            heights.push_back(w->h);
        }
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const double limit = 1.5 * heights[heights.size() / 2];
        Piece box;
        for (const auto* w : words) {
            if (w->h > limit) {
                continue;
            }
            box.add(*w);
        }
        for (const auto* w : words) {
            box.left = std::min(box.left, w->x);
            box.right = std::max(box.right, w->x + w->w);
        }
        return box;
    }
};

// Whether two pieces share a visual line: their heights overlap by at least half the
// smaller one.
bool same_line(const Piece& a, const Piece& b) {
    const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    const double smaller = std::min(a.height(), b.height());
    return smaller > 0 && overlap >= 0.5 * smaller;
}

// The blank between two pieces side by side, 0 when they overlap (the engine's word boxes
// often reach into their neighbours).
double gap_between(const Piece& a, const Piece& b) {
    return std::max({b.left - a.right, a.left - b.right, 0.0});
}

bool word_gap(double gap, const Piece& a, const Piece& b) {
    return gap <= k_word_gap_heights * std::max(a.height(), b.height());
}

} // namespace

std::string cjk_spacing_fitted(const std::string& text) {
    return close_unspaced_gaps(widen_cjk_punctuation(text));
}

std::string join_words(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (word.empty()) {
            continue;
        }
        if (!text.empty() && !(is_unspaced(last_char(text)) && is_unspaced(first_char(word)))) {
            text += ' ';
        }
        text += word;
    }
    return cjk_spacing_fitted(text);
}

std::vector<OcrLine> assemble_lines(const OcrPage& page) {
    // The engine's lines, cut at gaps wider than a word gap.
    std::vector<Piece> pieces;
    const OcrWord* previous = nullptr;
    for (const auto& word : page.words) {
        if (word.text.find_first_not_of(" \t\r\n\f") == std::string::npos) {
            continue;
        }
        bool starts_piece = previous == nullptr || previous->line != word.line;
        if (!starts_piece) {
            Piece alone;
            alone.add(word);
            starts_piece = !word_gap(word.x - pieces.back().right, pieces.back(), alone);
        }
        if (starts_piece) {
            pieces.emplace_back();
        }
        pieces.back().add(word);
        previous = &word;
    }

    // Pieces of one visual line, joined with their words left to right; the earlier piece
    // keeps its place.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < pieces.size() && !joined; ++i) {
            for (size_t j = i + 1; j < pieces.size() && !joined; ++j) {
                const Piece& a = pieces[i];
                const Piece& b = pieces[j];
                if (!same_line(a, b) || !word_gap(gap_between(a, b), a, b)) {
                    continue;
                }
                std::vector<const OcrWord*> words = a.words;
                words.insert(words.end(), b.words.begin(), b.words.end());
                std::stable_sort(words.begin(), words.end(),
                                 [](const OcrWord* l, const OcrWord* r) { return l->x < r->x; });
                Piece merged;
                for (const auto* w : words) {
                    merged.add(*w);
                }
                pieces[i] = std::move(merged);
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }

    std::vector<OcrLine> lines;
    const double width = page.width > 0 ? page.width : 1;
    const double height = page.height > 0 ? page.height : 1;
    for (const auto& piece : pieces) {
        // Hangul syllables that the engine read as words of their own, closer together than
        // a blank, are one word again.
        std::vector<std::string> texts;
        const OcrWord* before = nullptr;
        for (const auto* w : piece.words) {
            if (before != nullptr && !texts.back().empty() && !w->text.empty() &&
                is_hangul(last_char(texts.back())) && is_hangul(first_char(w->text)) &&
                w->x - (before->x + before->w) < k_syllable_gap_heights * piece.height()) {
                texts.back() += w->text;
            } else {
                texts.push_back(w->text);
            }
            before = w;
        }
        const Piece box = piece.ink();
        lines.push_back({join_words(texts), box.left / width, box.top / height,
                         (box.right - box.left) / width, (box.bottom - box.top) / height});
    }
    return lines;
}

} // namespace zorvi
