#include "platform/linux/text_boxes_db.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace zorvi {

std::array<cv::Point2f, 4> ordered_corners(const cv::RotatedRect& rect) {
    cv::Point2f points[4];
    rect.points(points);
    std::array<cv::Point2f, 4> p = {points[0], points[1], points[2], points[3]};
    // The two leftmost points are the left edge; of each edge the upper one comes first.
    std::sort(p.begin(), p.end(),
              [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    cv::Point2f top_left = p[0].y <= p[1].y ? p[0] : p[1];
    cv::Point2f bottom_left = p[0].y <= p[1].y ? p[1] : p[0];
    cv::Point2f top_right = p[2].y <= p[3].y ? p[2] : p[3];
    cv::Point2f bottom_right = p[2].y <= p[3].y ? p[3] : p[2];
    return {top_left, top_right, bottom_right, bottom_left};
}

namespace {

// The mean probability inside the region's outline.
float region_score(const cv::Mat& probability, const std::vector<cv::Point>& contour) {
    cv::Rect bounds =
        cv::boundingRect(contour) & cv::Rect(0, 0, probability.cols, probability.rows);
    if (bounds.empty()) {
        return 0;
    }
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8UC1);
    std::vector<std::vector<cv::Point>> shifted(1);
    for (const auto& p : contour) {
        shifted[0].emplace_back(p.x - bounds.x, p.y - bounds.y);
    }
    cv::fillPoly(mask, shifted, cv::Scalar(1));
    return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

} // namespace

std::vector<DbBox> db_text_boxes(const cv::Mat& probability, const DbSettings& settings) {
    std::vector<DbBox> boxes;
    if (probability.empty() || probability.type() != CV_32FC1) {
        return boxes;
    }
    cv::Mat text;
    cv::compare(probability, settings.threshold, text, cv::CMP_GT);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& contour : contours) {
        if (boxes.size() >= settings.max_boxes) {
            break;
        }
        // The contour runs through the centres of the edge pixels; the region covers them
        // whole, half a pixel further out on every side, and a pixel's centre lies half a
        // pixel right of and below its top left corner.
        cv::RotatedRect rect = cv::minAreaRect(contour);
        rect.size.width += 1;
        rect.size.height += 1;
        rect.center += cv::Point2f(0.5f, 0.5f);
        if (std::min(rect.size.width, rect.size.height) < settings.min_side) {
            continue;
        }
        const float score = region_score(probability, contour);
        if (score < settings.box_threshold) {
            continue;
        }
        const float w = rect.size.width;
        const float h = rect.size.height;
        const float offset = w * h * settings.unclip_ratio / (2 * (w + h));
        rect.size.width = w + 2 * offset;
        rect.size.height = h + 2 * offset;
        if (std::min(rect.size.width, rect.size.height) < settings.min_side + 2) {
            continue;
        }
        boxes.push_back({ordered_corners(rect), score});
    }
    return boxes;
}

} // namespace zorvi
