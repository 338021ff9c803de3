#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace zorvi {

// The settings of the detector's post-processing (Differentiable Binarization, Liao et al.
// 2020): pixels above `threshold` are text, a region is kept when its mean probability reaches
// `box_threshold`, and its box grows by the offset D = A * `unclip_ratio` / L (A its area, L its
// perimeter) that undoes the shrinking the model was trained with.
struct DbSettings {
    float threshold = 0.3f;
    float box_threshold = 0.6f;
    float unclip_ratio = 1.5f;
    // Regions whose shorter side is below this many pixels of the map are noise.
    float min_side = 3.0f;
    size_t max_boxes = 1000;
};

// One text region: its corners in pixels of the probability map, clockwise from the top left
// (pixel edges: a region of the pixels 20 to 119 spans 20 to 120 before it grows), and its
// mean probability.
struct DbBox {
    std::array<cv::Point2f, 4> corners;
    float score = 0;
};

// The text regions of a probability map (CV_32FC1, values 0 to 1), in no particular order.
std::vector<DbBox> db_text_boxes(const cv::Mat& probability, const DbSettings& settings = {});

// The corners of a rotated rectangle, clockwise from the one nearest the top left.
std::array<cv::Point2f, 4> ordered_corners(const cv::RotatedRect& rect);

} // namespace zorvi
