#include "chart/ChartGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ohmwise::chart {

AxisLimits DisplayRange(AxisLimits limits, AxisLimits fallback) {
    if (!std::isfinite(limits.minimum) || !std::isfinite(limits.maximum)) limits = fallback;
    if (limits.minimum > limits.maximum) std::swap(limits.minimum, limits.maximum);
    if (limits.minimum == limits.maximum) return {limits.minimum - 1.0, limits.maximum + 1.0};
    return limits;
}

double NiceTickInterval(double span, int maxIntervals) {
    if (!std::isfinite(span) || span <= 0) return 1.0;
    const double rough = span / std::max(1, maxIntervals);
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        // A hair of tolerance: 20 / 4 must give 5, not 10 for rounding noise.
        if (step * decade >= rough * (1 - 1e-9)) return step * decade;
    }
    return 10.0 * decade;
}

AxisLimits PageXRange(std::span<const TrendPoint> points) {
    if (points.empty()) return {0.0, 1.0};
    return DisplayRange({points.front().x, points.back().x}, {0.0, 1.0});
}

qsizetype NearestPointIndex(std::span<const TrendPoint> points, double x) {
    if (points.empty()) return -1;
    const auto byX = [](const TrendPoint& p, double value) { return p.x < value; };
    const auto right = std::lower_bound(points.begin(), points.end(), x, byX);
    if (right == points.begin()) return 0;
    // The first point of the run that shares the left neighbour's x.
    const auto left = std::lower_bound(points.begin(), right, std::prev(right)->x, byX);
    if (right == points.end() || x - left->x <= right->x - x) return left - points.begin();
    return right - points.begin();
}

std::vector<PlacedLabel> StaggerLabels(const LabelLayoutInput& input) {
    std::vector<PlacedLabel> placed;
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::array<double, 2> rowRight{kNone, kNone};
    double lastCentre = kNone;
    double lastWidth = 0;
    // The narrowest label measured so far bounds how close the next one can
    // be, which settles most candidates of a dense page without measuring.
    double narrowest = std::numeric_limits<double>::infinity();
    int row = 1;
    for (qsizetype index = 0; index < input.count; ++index) {
        const double centre = input.centreAt(index);
        if (!std::isfinite(centre)) continue;
        const int nextRow = 1 - row;
        if (std::isfinite(narrowest) &&
            centre - lastCentre < (lastWidth + narrowest) / 4.0 + input.gap / 2.0) {
            continue;
        }
        const double width = input.widthAt(index);
        narrowest = std::min(narrowest, width);
        if (centre - lastCentre < (lastWidth + width) / 4.0 + input.gap / 2.0) continue;
        // On whole pixels, as the labels are drawn: a box is then exactly as
        // wide as its text.
        const double left = std::max(
            input.minLeft, std::min(std::round(centre - width / 2.0), input.maxRight - width));
        if (left < rowRight[static_cast<size_t>(nextRow)] + input.gap) continue;
        placed.push_back({index, nextRow, left, left + width});
        rowRight[static_cast<size_t>(nextRow)] = left + width;
        lastCentre = centre;
        lastWidth = width;
        row = nextRow;
    }
    return placed;
}

}  // namespace ohmwise::chart
