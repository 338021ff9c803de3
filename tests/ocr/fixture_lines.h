#pragma once
// The committed recognition fixtures (tests/ocr/fixtures, made by make_fixtures.sh) and what
// they show, for the tests of both recognisers.
#include "base/result.h"
#include "platform/recognizer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zorvi {

inline const std::string fixtures = ZORVI_OCR_FIXTURES;

struct Expected {
    std::string text;
    // The ink box of the rendered line, in fractions of the image.
    double x, y, w, h;
};

// Line boxes may carry a little margin around the ink.
inline constexpr double box_tolerance = 0.02;

// The lines and their boxes; with `margin`, a box may hold the ink with a margin above and
// below of up to that share of the ink's height (a text detector's boxes reach beyond the
// letters).
inline void expect_lines(const Result<std::vector<OcrLine>>& got, const std::vector<Expected>& want,
                         double margin = 0) {
    ASSERT_TRUE(got) << got.error().long_text();
    ASSERT_EQ(got->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        const OcrLine& line = (*got)[i];
        EXPECT_EQ(line.text, want[i].text);
        EXPECT_NEAR(line.x, want[i].x, box_tolerance);
        EXPECT_NEAR(line.w, want[i].w, margin > 0 ? 2 * box_tolerance : box_tolerance);
        if (margin == 0) {
            EXPECT_NEAR(line.y, want[i].y, box_tolerance);
            EXPECT_NEAR(line.h, want[i].h, box_tolerance);
            continue;
        }
        const double slack = 0.1 * want[i].h;
        EXPECT_LE(line.y, want[i].y + slack);
        EXPECT_GE(line.y, want[i].y - margin * want[i].h);
        EXPECT_GE(line.y + line.h, want[i].y + want[i].h - slack);
        EXPECT_LE(line.y + line.h, want[i].y + want[i].h + margin * want[i].h);
    }
}

inline const std::vector<Expected> english = {
    {"Save the capture to a file", 0.039, 0.176, 0.353, 0.106},
    {"Copy the text to the clipboard", 0.039, 0.471, 0.419, 0.106},
    {"Pin the image on the screen", 0.039, 0.765, 0.391, 0.106},
};
inline const std::vector<Expected> chinese = {
    {"截图已保存到剪贴板", 0.0375, 0.153, 0.281, 0.118},
    {"文字识别已完成", 0.0375, 0.447, 0.219, 0.118},
    {"打开设置窗口", 0.0375, 0.741, 0.184, 0.118},
};

// Each fixture, the languages it is read with and its lines.
struct FixtureRow {
    const char* name;
    std::string file;
    std::vector<std::string> languages;
    std::vector<Expected> lines;
};

inline std::vector<FixtureRow> fixture_rows() {
    return {
        {"English, RGBA PNG", "en_lines.png", {"en-US"}, english},
        {"English with Chinese first", "en_lines.png", {"zh-Hans", "en-US"}, english},
        {"English, JPEG", "en_lines.jpg", {"en-US"}, english},
        {"Simplified Chinese, 16-bit grey PNG", "zh_lines.png", {"zh-Hans", "en-US"}, chinese},
        {"light text on a dark ground",
         "dark.png",
         {"en-US"},
         {{"Dark mode is on", 0.052, 0.4375, 0.331, 0.1875}}},
        {"no text", "blank.png", {"zh-Hans", "en-US"}, {}},
    };
}

} // namespace zorvi
