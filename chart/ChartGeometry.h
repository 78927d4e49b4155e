#pragma once
// The arithmetic of the trend chart that does not need a painter: the ranges
// the axes show, the point the cursor snaps to, and which bottom labels fit.

#include <QtGlobal>
#include <functional>
#include <span>
#include <vector>

#include "chart/SeriesTypes.h"

namespace ohmwise::chart {

// An axis cannot show an empty or non-finite span: equal ends are widened by
// one unit each way (a flat trace sits in the middle), a non-finite end
// falls back to `fallback`.
AxisLimits DisplayRange(AxisLimits limits, AxisLimits fallback = TrendSeries::kStartLimits);

// A tick interval of 1, 2 or 5 times a power of ten that divides `span` into
// at most `maxIntervals` parts (at least one); 1 for an empty or
// non-finite span.
double NiceTickInterval(double span, int maxIntervals);

// The x span of a page: its first to its last point. Empty pages show 0..1.
AxisLimits PageXRange(std::span<const TrendPoint> points);

// Index in `points` (sorted by x) of the point nearest to `x` in x; of equal
// candidates the first. -1 for no points.
qsizetype NearestPointIndex(std::span<const TrendPoint> points, double x);

// Bottom labels alternate between two rows so that twice as many fit. A
// label is drawn only when it keeps `gap` pixels from the label before it in
// its row and the drawn labels stay evenly spread over both rows; the others
// are skipped. Labels are shifted inward to stay between `minLeft` and
// `maxRight`.
struct PlacedLabel {
    qsizetype index = 0;
    int row = 0;
    double left = 0;
    double right = 0;
    bool operator==(const PlacedLabel&) const = default;
};

struct LabelLayoutInput {
    qsizetype count = 0;
    std::function<double(qsizetype)> centreAt;  // ascending
    // Asked only for labels that might fit: measuring text is the costly part.
    std::function<double(qsizetype)> widthAt;
    double gap = 6;
    double minLeft = 0;
    double maxRight = 0;
};

std::vector<PlacedLabel> StaggerLabels(const LabelLayoutInput& input);

}  // namespace ohmwise::chart
