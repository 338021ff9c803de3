// The detector's post-processing on synthetic probability maps and greedy CTC decoding on
// synthetic time steps: no network, no display.
#include "platform/linux/ctc_greedy.h"
#include "platform/linux/text_boxes_db.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace zorvi {
namespace {

struct Rect {
    int x, y, w, h;
    float p;
};

cv::Mat map_with(int width, int height, const std::vector<Rect>& regions) {
    cv::Mat m = cv::Mat::zeros(height, width, CV_32FC1);
    for (const auto& r : regions) {
        m(cv::Rect(r.x, r.y, r.w, r.h)).setTo(r.p);
    }
    return m;
}

struct Bounds {
    float left, top, right, bottom;
};

Bounds bounds_of(const DbBox& box) {
    Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& c : box.corners) {
        b.left = std::min(b.left, c.x);
        b.top = std::min(b.top, c.y);
        b.right = std::max(b.right, c.x);
        b.bottom = std::max(b.bottom, c.y);
    }
    return b;
}

TEST(DbTextBoxes, RegionsOfAProbabilityMapBecomeGrownBoxes) {
    struct Case {
        const char* name;
        std::vector<Rect> regions;
        // Expected boxes, sorted by top then left: left, top, right, bottom.
        std::vector<Bounds> boxes;
    };
    // A 100 x 10 region grows by D = 100 * 10 * 1.5 / 220 = 6.82 on every side.
    const std::vector<Case> cases = {
        {"one line", {{20, 30, 100, 10, 0.9f}}, {{13.18f, 23.18f, 126.82f, 46.82f}}},
        {"two lines keep apart",
         {{20, 30, 100, 10, 0.9f}, {20, 60, 100, 10, 0.9f}},
         {{13.18f, 23.18f, 126.82f, 46.82f}, {13.18f, 53.18f, 126.82f, 76.82f}}},
        // Mean probability 0.5 is below the box threshold 0.6: a faint smear is no text.
        {"faint region dropped", {{20, 30, 100, 10, 0.5f}}, {}},
        // At or below the pixel threshold 0.3 nothing is text at all.
        {"below the pixel threshold", {{20, 30, 100, 10, 0.3f}}, {}},
        // Shorter side 2 px: below the 3 px of noise.
        {"thin rule dropped", {{20, 30, 100, 2, 0.95f}}, {}},
        // A 10 x 10 square: D = 100 * 1.5 / 40 = 3.75.
        {"single character", {{50, 50, 10, 10, 0.8f}}, {{46.25f, 46.25f, 63.75f, 63.75f}}},
        // A region touching the map's edge keeps its edge side.
        {"at the top left corner", {{0, 0, 40, 10, 0.9f}}, {{-6.0f, -6.0f, 46.0f, 16.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto boxes = db_text_boxes(map_with(200, 100, c.regions));
        std::sort(boxes.begin(), boxes.end(), [](const DbBox& a, const DbBox& b) {
            return bounds_of(a).top < bounds_of(b).top;
        });
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Bounds got = bounds_of(boxes[i]);
            EXPECT_NEAR(got.left, c.boxes[i].left, 0.05);
            EXPECT_NEAR(got.top, c.boxes[i].top, 0.05);
            EXPECT_NEAR(got.right, c.boxes[i].right, 0.05);
            EXPECT_NEAR(got.bottom, c.boxes[i].bottom, 0.05);
        }
    }
}

TEST(DbTextBoxes, ScoreIsTheMeanInsideTheRegionAndCornersRunClockwise) {
    cv::Mat m = map_with(200, 100, {{20, 30, 50, 10, 0.9f}, {70, 30, 50, 10, 0.5f}});
    auto boxes = db_text_boxes(m);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].score, 0.7, 1e-4);
    const auto& c = boxes[0].corners;
    EXPECT_LT(c[0].x, c[1].x); // top left, top right
    EXPECT_NEAR(c[0].y, c[1].y, 1e-3);
    EXPECT_GT(c[2].y, c[1].y); // bottom right under top right
    EXPECT_NEAR(c[3].x, c[0].x, 1e-3);
}

TEST(DbTextBoxes, ARotatedRegionGivesARotatedBox) {
    cv::Mat m = cv::Mat::zeros(200, 200, CV_32FC1);
    cv::RotatedRect region({100, 100}, {120, 14}, 20);
    cv::Point2f p[4];
    region.points(p);
    std::vector<cv::Point> poly(p, p + 4);
    cv::fillConvexPoly(m, poly, cv::Scalar(0.9));
    auto boxes = db_text_boxes(m);
    ASSERT_EQ(boxes.size(), 1u);
    const auto& c = boxes[0].corners;
    const double angle = std::atan2(c[1].y - c[0].y, c[1].x - c[0].x) * 180 / CV_PI;
    EXPECT_NEAR(angle, 20, 1.5);
    EXPECT_GT(cv::norm(c[1] - c[0]), 120 + 2 * 4.0);
}

TEST(DbTextBoxes, AnEmptyOrWrongMapGivesNoBoxes) {
    EXPECT_TRUE(db_text_boxes(cv::Mat()).empty());
    EXPECT_TRUE(db_text_boxes(cv::Mat::ones(10, 10, CV_8UC1)).empty());
}

// Rows of time steps as the recogniser gives them, logits: the winner of each step has the
// softmax probability `p`, the other classes share the rest.
std::vector<float> steps_of(const std::vector<size_t>& winners, size_t classes, float p = 0.9f) {
    std::vector<float> rows(winners.size() * classes, std::log((1 - p) / float(classes - 1)));
    for (size_t t = 0; t < winners.size(); ++t) {
        rows[t * classes + winners[t]] = std::log(p);
    }
    return rows;
}

TEST(CtcGreedy, CollapsesRunsAndDropsBlanks) {
    struct Case {
        const char* name;
        std::vector<size_t> steps;
        // label, first, last per character.
        std::vector<std::array<size_t, 3>> picks;
    };
    const std::vector<Case> cases = {
        {"blank only", {0, 0, 0}, {}},
        {"one run", {0, 3, 3, 3, 0}, {{3, 1, 3}}},
        {"two classes side by side", {1, 1, 2, 2}, {{1, 0, 1}, {2, 2, 3}}},
        // "ll": a class twice needs a blank between.
        {"repeat with a blank between", {4, 0, 4}, {{4, 0, 0}, {4, 2, 2}}},
        {"repeat without a blank is one", {4, 4, 4}, {{4, 0, 2}}},
        {"at both ends", {5, 0, 0, 0, 6}, {{5, 0, 0}, {6, 4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = steps_of(c.steps, 8);
        auto picks = ctc_greedy(rows.data(), c.steps.size(), 8);
        ASSERT_EQ(picks.size(), c.picks.size());
        for (size_t i = 0; i < picks.size(); ++i) {
            EXPECT_EQ(picks[i].label, c.picks[i][0]);
            EXPECT_EQ(picks[i].first, c.picks[i][1]);
            EXPECT_EQ(picks[i].last, c.picks[i][2]);
            EXPECT_NEAR(picks[i].probability, 0.9, 1e-6);
        }
    }
}

TEST(CtcGreedy, ProbabilityIsTheMeanSoftmaxOverTheRun) {
    // Logits need not be normalised: step 0 gives e^2 / (e^2 + 2) = 0.7870 to class 1, step 1
    // 1 / (1 + 2 / e) = 0.5761 (0 against -1 twice); step 2 is a blank.
    std::vector<float> rows = {
        0.0f,  2.0f, 0.0f,  // step 0
        -1.0f, 0.0f, -1.0f, // step 1
        3.0f,  0.0f, 1.0f,  // step 2
    };
    auto picks = ctc_greedy(rows.data(), 3, 3);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].last, 1u);
    EXPECT_NEAR(picks[0].probability, (0.78699 + 0.57612) / 2, 1e-4);
    EXPECT_TRUE(ctc_greedy(nullptr, 3, 3).empty());
}

// The word space the recogniser saw between two characters without reading it: its highest
// probability over the blank steps between them.
TEST(CtcGreedy, SpaceSeenBetweenCharactersButNotRead) {
    // Classes: 0 blank, 1 and 2 letters, 3 the space. Logits chosen so that the softmax of
    // class 3 is 0.2 at step 1 and 0.4 at step 2: (blank 0.6, space 0.2, letters 0.1 each)
    // and (blank 0.45, space 0.4, letters 0.075 each).
    auto step = [](std::vector<double> p) {
        std::vector<float> row;
        for (double v : p) {
            row.push_back(static_cast<float>(std::log(v)));
        }
        return row;
    };
    std::vector<float> rows;
    for (const auto& r : {step({0.05, 0.85, 0.05, 0.05}), step({0.6, 0.1, 0.1, 0.2}),
                          step({0.45, 0.075, 0.075, 0.4}), step({0.05, 0.05, 0.85, 0.05}),
                          step({0.9, 0.03, 0.03, 0.04}), step({0.05, 0.85, 0.05, 0.05})}) {
        rows.insert(rows.end(), r.begin(), r.end());
    }
    auto picks = ctc_greedy(rows.data(), 6, 4, 0, 3);
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_NEAR(picks[0].space_before, 0, 1e-6); // nothing before the first
    EXPECT_NEAR(picks[1].space_before, 0.4, 1e-4);
    EXPECT_NEAR(picks[2].space_before, 0.04, 1e-4);
    // Without a space class nothing is measured.
    EXPECT_NEAR(ctc_greedy(rows.data(), 6, 4)[1].space_before, 0, 1e-6);
}

} // namespace
} // namespace zorvi
