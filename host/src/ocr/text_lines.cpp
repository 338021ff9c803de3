#include "ocr/text_lines.h"

#include "base/utf8.h"
#include "ocr/line_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zorvi {
namespace {

// Below this mean confidence the recogniser read no text (an icon, a rule, a photo's edge).
constexpr double k_min_score = 0.5;
// Where the model read no blank, a gap in the ink of this share of the line box's height is a
// word space: at 16 px a word space leaves 5-6 px in a 22 px box, the letters of a word at most
// 3 px ("D r"). In a line where the model read blanks, the gap must also reach this share of
// their median gap: monospaced fonts leave 4-5 px beside an "i" and 8 px for a blank.
constexpr double k_space_share = 0.22;
constexpr double k_space_of_word_gap = 0.65;
// Between an ideograph and a Latin letter or digit a blank leaves about 0.25 of the box's
// height, no blank less than 0.08.
constexpr double k_cjk_space_share = 0.13;
// A word space the recogniser gave at least this probability between two characters counts as
// one it read: at 11-12 px a word space is narrower than one of its time steps and it reads
// none, yet gives the space 0.1-0.5 there and less than 0.03 between the letters of a word.
constexpr double k_space_probability = 0.08;
// A blank the model read where the ink leaves less than this share of the box's height is
// none ("clip board"): letters of a word leave 1-3 px in a 22 px box, a word space 5-6, and
// 3 px at 11 px.
constexpr double k_no_space_share = 0.1;
// Pieces of one row further apart than this many ink heights are cells (a tab between).
constexpr double k_cell_gap_heights = 1.6;
// Monospaced lines: their character widths agree within this share; indentation is counted in
// characters up to `k_max_indent`, and a left edge further in belongs to another column.
constexpr double k_pitch_tolerance = 0.04;
// A shorter row's own estimate is rougher: the side bearings of its first and last character
// weigh more.
constexpr double k_short_row_tolerance = 0.15;
constexpr int k_max_indent = 40;
// Rows whose heights differ by at most this share of the taller one are of one size.
constexpr double k_size_tolerance = 0.4;
// The first character's ink ends at the first blank; wider than this many cells it is two
// characters that touch, and the ink's left edge stands for the cell's.
constexpr double k_first_glyph_pitches = 1.2;
// A row is monospaced when at least this many of its gaps agree this well on their place in
// the cell (1: all in one place; proportional text gives 0.1-0.3) for a character width
// within this share of the one its text and width give.
constexpr size_t k_min_grid_gaps = 5;
constexpr double k_grid_agreement = 0.6;
constexpr double k_pitch_search = 0.12;

bool is_latin_or_digit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// The ASCII form of full-width punctuation and symbols, 0 for any other character.
char32_t ascii_of(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
        return c - 0xFF01 + 0x21;
    }
    switch (c) {
    case 0x3000:
        return ' ';
    case 0xD7: // the recogniser reads a Latin "x" between blanks as the multiplication sign
        return 'x';
    case 0x3B8: // and a monospaced zero with a dot or a bar as a theta
        return '0';
    case 0x2018:
    case 0x2019:
        return '\'';
    case 0x201C:
    case 0x201D:
        return '"';
    default:
        return 0;
    }
}

std::u32string code_points(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += utf8_char_at(text, i, cp);
        out += cp;
    }
    return out;
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        append_utf8(out, c);
    }
    return out;
}

// The nearest character on one side of `i` that is not a blank, 0 at the end of the text.
char32_t neighbour(const std::u32string& t, size_t i, int direction) {
    for (ptrdiff_t k = static_cast<ptrdiff_t>(i) + direction;
         k >= 0 && k < static_cast<ptrdiff_t>(t.size()); k += direction) {
        if (t[static_cast<size_t>(k)] != U' ') {
            return t[static_cast<size_t>(k)];
        }
    }
    return 0;
}

double glyph_centre(const OcrGlyph& g) {
    return (g.left + g.right) / 2;
}

// The widest stretch without ink between two places of the line.
double widest_blank(const OcrTextLine& line, double from, double to) {
    double widest = 0;
    for (const auto& b : line.blanks) {
        widest = std::max(widest, std::min(b.to, to) - std::max(b.from, from));
    }
    return widest;
}

double ink_height(const OcrTextLine& line) {
    const double h = line.ink_bottom - line.ink_top;
    return h > 0 ? h : line.h;
}

// Where the ink starts and ends: the box without its blank margins.
double ink_left(const OcrTextLine& line) {
    double left = line.x;
    for (const auto& b : line.blanks) {
        if (b.from <= left + 0.5 && b.to > left) {
            left = b.to;
        }
    }
    return left;
}

double ink_right(const OcrTextLine& line) {
    double right = line.x + line.w;
    for (auto it = line.blanks.rbegin(); it != line.blanks.rend(); ++it) {
        if (it->to >= right - 0.5 && it->from < right) {
            right = it->from;
        }
    }
    return right;
}

struct Row {
    std::vector<const OcrTextLine*> pieces;
    double top = 0, bottom = 0, left = 0, right = 0;
    std::string text;
    double height = 0;
    // Width of one character when the row is monospaced text, else 0.
    double pitch = 0;
    size_t characters = 0;
};

bool same_row(const Row& row, const OcrTextLine& line) {
    const double top = line.ink_top, bottom = line.ink_bottom;
    const double overlap = std::min(row.bottom, bottom) - std::max(row.top, top);
    const double smaller = std::min(row.bottom - row.top, bottom - top);
    return smaller > 0 && overlap >= 0.5 * smaller;
}

bool mostly_ascii(const std::string& text) {
    size_t ascii = 0, all = 0;
    for (char32_t c : code_points(text)) {
        ++all;
        ascii += c < 0x80;
    }
    return all > 0 && ascii * 10 >= all * 9;
}

// Where a monospaced row's first character cell starts: its glyph sits in the middle of a
// cell of `pitch`, so a narrow first letter ("i") starts its ink further right than a wide
// one ("w") in a cell at the same place.
double cell_left(const Row& row, double pitch) {
    const OcrTextLine& piece = *row.pieces.front();
    double end = row.left;
    for (const auto& b : piece.blanks) {
        if (b.from > row.left + 0.5) {
            end = b.from;
            break;
        }
    }
    if (end <= row.left || end - row.left > k_first_glyph_pitches * pitch) {
        return row.left;
    }
    return (row.left + end) / 2 - pitch / 2;
}

// How well the gaps of a piece lie on a grid of `pitch`: a gap between two letters of a
// monospaced font is centred on the border of their cells and a blank cell on its middle, so
// at twice the angle every gap's phase in the cell points one way (1); in a proportional font
// the phases spread round the circle (near 0). Gaps wider than a blank cell and more are left
// out, and so are the margins.
double grid_agreement(const OcrTextLine& piece, double left, double right, double pitch,
                      size_t& gaps) {
    double sx = 0, sy = 0;
    gaps = 0;
    for (const auto& b : piece.blanks) {
        if (b.from <= left || b.to >= right || b.to - b.from > 1.5 * pitch) {
            continue;
        }
        const double phase = (b.from + b.to) / 2 / pitch;
        sx += std::cos(4 * M_PI * phase);
        sy += std::sin(4 * M_PI * phase);
        ++gaps;
    }
    return gaps > 0 ? std::hypot(sx, sy) / double(gaps) : 0;
}

// The character width of a row of monospaced text near `estimate`: the width whose grid its
// gaps fit best, when they fit it well; 0 when the row is not monospaced.
double grid_pitch(const Row& row, double estimate) {
    double best = 0, best_agreement = 0;
    size_t best_gaps = 0;
    for (double f = 1 - k_pitch_search; f <= 1 + k_pitch_search; f += 0.0025) {
        size_t gaps = 0;
        const double a =
            grid_agreement(*row.pieces.front(), row.left, row.right, estimate * f, gaps);
        if (a > best_agreement) {
            best = estimate * f;
            best_agreement = a;
            best_gaps = gaps;
        }
    }
    return best_gaps >= k_min_grid_gaps && best_agreement >= k_grid_agreement ? best : 0;
}

} // namespace

std::string punctuation_fitted(const std::string& text) {
    std::u32string t = code_points(text);
    for (size_t i = 0; i < t.size(); ++i) {
        const char32_t ascii = ascii_of(t[i]);
        if (ascii == 0 || (t[i] >= 0xFF10 && t[i] <= 0xFF19)) {
            continue;
        }
        const char32_t before = neighbour(t, i, -1);
        const char32_t after = neighbour(t, i, +1);
        // Beside an ideograph or kana the full-width form is the written one.
        if (is_cjk_letter(before) || is_cjk_letter(after)) {
            continue;
        }
        if (is_latin_or_digit(before) || is_latin_or_digit(after) || before < 0x80 ||
            after < 0x80) {
            t[i] = ascii;
        }
    }
    return cjk_spacing_fitted(utf8_of(t));
}

std::string line_text(const OcrTextLine& line) {
    // The gaps at the blanks the model read tell this line's word space: a blank it missed is
    // taken where the ink leaves most of that. Without any, a share of the box's height (which
    // the detector makes about 1.4 font sizes) stands in for it.
    std::vector<double> spaces;
    const OcrGlyph* before = nullptr;
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        const OcrGlyph& g = line.glyphs[i];
        if (g.text != " ") {
            if (before != nullptr && g.space_before >= k_space_probability) {
                spaces.push_back(widest_blank(line, glyph_centre(*before), glyph_centre(g)));
            }
            before = &g;
            continue;
        }
        auto after =
            std::find_if(line.glyphs.begin() + static_cast<ptrdiff_t>(i), line.glyphs.end(),
                         [](const OcrGlyph& x) { return x.text != " "; });
        if (before != nullptr && after != line.glyphs.end()) {
            spaces.push_back(widest_blank(line, glyph_centre(*before), glyph_centre(*after)));
        }
    }
    double space = k_space_share * line.h;
    if (!spaces.empty()) {
        std::nth_element(spaces.begin(), spaces.begin() + static_cast<ptrdiff_t>(spaces.size() / 2),
                         spaces.end());
        space = std::max(space, k_space_of_word_gap * spaces[spaces.size() / 2]);
    }
    std::string text;
    const OcrGlyph* previous = nullptr;
    bool model_blank = false;
    for (const auto& glyph : line.glyphs) {
        if (glyph.text == " ") {
            model_blank = previous != nullptr;
            continue;
        }
        model_blank =
            model_blank || (previous != nullptr && glyph.space_before >= k_space_probability);
        if (previous != nullptr) {
            const double gap = widest_blank(line, glyph_centre(*previous), glyph_centre(glyph));
            const char32_t left = last_char(previous->text), right = first_char(glyph.text);
            // Ideographs fill their square: beside one, a blank leaves a narrower gap.
            const bool beside_ideograph = (is_cjk_letter(left) && is_latin_or_digit(right)) ||
                                          (is_latin_or_digit(left) && is_cjk_letter(right));
            const double needed = beside_ideograph ? k_cjk_space_share * line.h : space;
            const bool blank = model_blank
                                   ? gap >= k_no_space_share * line.h
                                   : !(is_unspaced(left) && is_unspaced(right)) && gap >= needed;
            if (blank) {
                text += ' ';
            }
        }
        text += glyph.text;
        previous = &glyph;
        model_blank = false;
    }
    return punctuation_fitted(text);
}

std::vector<OcrLine> assemble_text_lines(const OcrPage& page) {
    // Rows of pieces, each piece joined to the first row it shares most of its height with.
    std::vector<const OcrTextLine*> kept;
    for (const auto& line : page.lines) {
        if (line.score >= k_min_score && !line.glyphs.empty()) {
            kept.push_back(&line);
        }
    }
    std::vector<Row> rows;
    for (const auto* line : kept) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const Row& r) { return same_row(r, *line); });
        if (row == rows.end()) {
            rows.emplace_back();
            row = rows.end() - 1;
            row->top = line->ink_top;
            row->bottom = line->ink_bottom;
            row->left = ink_left(*line);
            row->right = ink_right(*line);
        }
        row->pieces.push_back(line);
        row->top = std::min(row->top, line->ink_top);
        row->bottom = std::max(row->bottom, line->ink_bottom);
        row->left = std::min(row->left, ink_left(*line));
        row->right = std::max(row->right, ink_right(*line));
    }

    for (auto& row : rows) {
        std::stable_sort(row.pieces.begin(), row.pieces.end(),
                         [](const OcrTextLine* a, const OcrTextLine* b) { return a->x < b->x; });
        row.height = row.bottom - row.top;
        const OcrTextLine* before = nullptr;
        for (const auto* piece : row.pieces) {
            std::string text = line_text(*piece);
            if (text.empty()) {
                continue;
            }
            if (before != nullptr) {
                const double gap = ink_left(*piece) - ink_right(*before);
                text = (gap > k_cell_gap_heights * ink_height(*piece) ? "\t" : " ") + text;
                if (!row.text.empty() && is_unspaced(last_char(row.text)) &&
                    is_unspaced(first_char(text.substr(1))) && text[0] == ' ') {
                    text.erase(0, 1);
                }
            }
            row.text += text;
            before = piece;
        }
        if (row.pieces.size() == 1 && mostly_ascii(row.text)) {
            row.characters = code_points(row.text).size();
            if (row.characters >= 8) {
                // The last character's ink is about 0.6 of a character wide; the blanks the
                // model read or missed make the count a little off, the gaps' grid does not.
                row.pitch = grid_pitch(row, (row.right - row.left) /
                                                (static_cast<double>(row.characters) - 0.4));
            }
        }
    }

    // Indentation of monospaced text: where several long rows of about one size agree on one
    // character width, every row of ASCII text of that size whose own width per character is
    // near it (short rows like "}" are taken as they are) takes leading blanks for how many
    // characters its first cell starts right of the leftmost row's. Rows of one font differ in
    // height with their letters (descenders), so the size is only compared roughly.
    auto similar_size = [](const Row& a, const Row& b) {
        return std::abs(a.height - b.height) <= k_size_tolerance * std::max(a.height, b.height);
    };
    auto fits = [](const Row& row, double pitch) {
        const size_t n = code_points(row.text).size();
        if (n < 3) {
            return true;
        }
        const double own = (row.right - row.left) / (static_cast<double>(n) - 0.4);
        return std::abs(own - pitch) <= k_short_row_tolerance * pitch;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!mostly_ascii(rows[i].text) || rows[i].pieces.size() != 1) {
            continue;
        }
        std::vector<double> pitches;
        for (const auto& other : rows) {
            if (other.pitch > 0 && similar_size(other, rows[i])) {
                pitches.push_back(other.pitch);
            }
        }
        if (pitches.size() < 2) {
            continue;
        }
        std::vector<double> sorted = pitches;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const double pitch = sorted[sorted.size() / 2];
        const size_t agreeing =
            static_cast<size_t>(std::count_if(pitches.begin(), pitches.end(), [&](double p) {
                return std::abs(p - pitch) <= k_pitch_tolerance * pitch;
            }));
        if (agreeing < 2 || !fits(rows[i], pitch)) {
            continue;
        }
        double base = cell_left(rows[i], pitch);
        for (const auto& other : rows) {
            if (mostly_ascii(other.text) && other.pieces.size() == 1 &&
                similar_size(other, rows[i]) && fits(other, pitch)) {
                base = std::min(base, cell_left(other, pitch));
            }
        }
        const double steps = (cell_left(rows[i], pitch) - base) / pitch;
        const long indent = std::lround(steps);
        if (indent > 0 && indent <= k_max_indent &&
            std::abs(steps - static_cast<double>(indent)) < 0.35) {
            rows[i].text.insert(0, static_cast<size_t>(indent), ' ');
        }
    }

    std::vector<OcrLine> lines;
    const double width = page.width > 0 ? page.width : 1;
    const double height = page.height > 0 ? page.height : 1;
    for (const auto& row : rows) {
        if (row.text.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        double top = row.pieces.front()->y, bottom = top, left = row.pieces.front()->x;
        double right = left;
        for (const auto* p : row.pieces) {
            top = std::min(top, p->y);
            bottom = std::max(bottom, p->y + p->h);
            left = std::min(left, p->x);
            right = std::max(right, p->x + p->w);
        }
        lines.push_back({row.text, left / width, top / height, (right - left) / width,
                         (bottom - top) / height});
    }
    return lines;
}

} // namespace zorvi
