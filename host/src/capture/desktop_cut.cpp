/*
 * Maps each display's rectangle in points onto its pixels in one screenshot of the whole desktop.
 * The bounding box of all displays is found first. Its size against the picture's size gives a
 * density per axis, and each display's edges are scaled by those densities and rounded through
 * edge.
 */
#include "capture/desktop_cut.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorvi {
namespace {

// Rounds one edge to the nearest pixel and clamps it into 0..limit. A display's right edge and its
// neighbour's left edge come from the same offset, so they round to the same pixel.
uint32_t edge(double offset, double density, uint32_t limit) {
    const double at = std::round(offset * density);
    return static_cast<uint32_t>(std::clamp(at, 0.0, static_cast<double>(limit)));
}

std::string size_text(double width, double height) {
    return std::to_string(static_cast<long long>(width)) + "×" +
           std::to_string(static_cast<long long>(height));
}

} // namespace

Result<std::vector<PixelRect>> cut_desktop_picture(const std::vector<Display>& displays,
                                                   uint32_t picture_width,
                                                   uint32_t picture_height) {
    if (displays.empty()) {
        return Error("没有找到显示器");
    }
    // Starts from the first display rather than from zero, so a layout that lies wholly at
    // negative or wholly at positive coordinates still gets a tight box.
    double left = displays.front().x;
    double top = displays.front().y;
    double right = left + displays.front().width;
    double bottom = top + displays.front().height;
    for (const auto& d : displays) {
        left = std::min(left, static_cast<double>(d.x));
        top = std::min(top, static_cast<double>(d.y));
        right = std::max(right, static_cast<double>(d.x) + d.width);
        bottom = std::max(bottom, static_cast<double>(d.y) + d.height);
    }
    const double box_width = right - left;
    const double box_height = bottom - top;
    const std::string mismatch = "桌面截图 " + size_text(picture_width, picture_height) +
                                 " 与显示器布局 " + size_text(box_width, box_height) + " 不符";
    if (box_width <= 0 || box_height <= 0 || picture_width == 0 || picture_height == 0) {
        return Error(mismatch);
    }
    const double density_x = picture_width / box_width;
    const double density_y = picture_height / box_height;
    // The height the picture would have at its horizontal density: rounding leaves it at most
    // one pixel off.
    if (std::abs(density_x * box_height - picture_height) > 1.0 + 1e-9) {
        return Error(mismatch);
    }
    std::vector<PixelRect> rects;
    rects.reserve(displays.size());
    for (const auto& d : displays) {
        const uint32_t x0 = edge(d.x - left, density_x, picture_width);
        const uint32_t x1 = edge(d.x - left + d.width, density_x, picture_width);
        const uint32_t y0 = edge(d.y - top, density_y, picture_height);
        const uint32_t y1 = edge(d.y - top + d.height, density_y, picture_height);
        // A display whose rounded edges meet, such as a sliver narrower than half a pixel at this
        // density, gets no pixel and fails the whole cut.
        if (x1 <= x0 || y1 <= y0) {
            return Error(mismatch);
        }
        rects.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    return rects;
}

} // namespace zorvi
