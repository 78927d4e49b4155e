/*
 * Checks the arithmetic behind the chart without a window: axis ranges, the point nearest to a
 * position, tick steps and the layout of the bottom labels. The first three are tables of inputs
 * and expected results, including empty, reversed and non-finite input. The label tests fill a
 * LabelRun with centres and widths, let Place hand them to StaggerLabels through callbacks, and
 * mostly pass the result to ExpectStaggered, which checks the rules for any layout. LabelRun also
 * counts the width requests, so that the cost of a layout can be tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chart/ChartGeometry.h"

namespace ohmwise::chart {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// y differs from x except at 0, so a function that read the wrong coordinate would show it.
std::vector<TrendPoint> PointsAt(std::initializer_list<double> xs) {
    std::vector<TrendPoint> points;
    for (double x : xs) points.push_back({x, x * 2, 0, 0});
    return points;
}

TEST(DisplayRangeTest, AlwaysASpanTheAxisCanShow) {
    // Equal limits get one unit on either side, so 5..5 becomes 4..6, and reversed ones are
    // swapped. If either limit is NaN or infinite, the whole range falls back to -10..10.
    const struct {
        AxisLimits in;
        AxisLimits out;
    } cases[] = {
        {{-10, 10}, {-10, 10}}, {{5, 5}, {4, 6}},       {{0, 0}, {-1, 1}},
        {{3, -2}, {-2, 3}},     {{kNaN, 1}, {-10, 10}}, {{0, kInf}, {-10, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayRange(c.in), c.out) << c.in.minimum << ".." << c.in.maximum;
    }
}

TEST(PageXRangeTest, FirstToLastPoint) {
    // No points still give a usable span of 0..1, and a single point is put in the middle of a
    // span of two.
    EXPECT_EQ(PageXRange({}), (AxisLimits{0, 1}));
    const auto one = PointsAt({7});
    EXPECT_EQ(PageXRange(one), (AxisLimits{6, 8}));
    const auto many = PointsAt({1001, 1500, 2000});
    EXPECT_EQ(PageXRange(many), (AxisLimits{1001, 2000}));
}

TEST(NearestPointIndexTest, NearestInXFirstOfEqualCandidates) {
    // Indexes 1 and 2 share x = 2, and the answer must be 1. At 2.5 the distance to 2 and 3 is
    // equal, so the earlier index 1 wins again; positions beyond the ends give the end points.
    const auto points = PointsAt({1, 2, 2, 3, 5});
    const struct {
        double x;
        qsizetype index;
    } cases[] = {
        {-50, 0}, {1, 0},   {1.5, 0},  // a tie goes to the earlier point
        {1.6, 1}, {2, 1},   {2.4, 1},  // the first of the points at x = 2
        {2.5, 1}, {2.6, 3}, {4, 3},   {4.1, 4}, {100, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestPointIndex(points, c.x), c.index) << c.x;
    EXPECT_EQ(NearestPointIndex({}, 1.0), -1);
}

TEST(NiceTickIntervalTest, OneTwoFiveSteps) {
    // The result is the smallest step of 1, 2 or 5 times a power of ten that needs no more than
    // maxIntervals: 20 / 3 is 6.67, so the step is 10. A maximum of 0 counts as 1, and a span that
    // is zero, negative or NaN gives 1.
    const struct {
        double span;
        int maxIntervals;
        double interval;
    } cases[] = {
        {20, 4, 5}, {20, 10, 2}, {20, 3, 10}, {25, 5, 5},   {1, 5, 0.2}, {0.003, 3, 0.001},
        {7, 1, 10}, {7, 0, 10},  {0, 5, 1},   {kNaN, 5, 1}, {-3, 5, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NiceTickInterval(c.span, c.maxIntervals), c.interval)
            << c.span << " / " << c.maxIntervals;
    }
}

// --- bottom labels --------------------------------------------------------------------

struct LabelRun {
    std::vector<double> centres;
    std::vector<double> widths;
    // Counts calls of widthAt; Place does not reset it, so it adds up over several layouts of one
    // run.
    int measured = 0;

    std::vector<PlacedLabel> Place(double gap, double minLeft, double maxRight) {
        LabelLayoutInput input;
        input.count = static_cast<qsizetype>(centres.size());
        // The callbacks read this object's vectors, so centres and widths must have the same
        // length.
        input.centreAt = [this](qsizetype i) { return centres[static_cast<size_t>(i)]; };
        input.widthAt = [this](qsizetype i) {
            ++measured;
            return widths[static_cast<size_t>(i)];
        };
        input.gap = gap;
        input.minLeft = minLeft;
        input.maxRight = maxRight;
        return StaggerLabels(input);
    }
};

LabelRun EvenlySpaced(int count, double spacing, double width) {
    LabelRun run;
    for (int i = 0; i < count; ++i) {
        run.centres.push_back(i * spacing);
        run.widths.push_back(width);
    }
    return run;
}

// Rows alternate, and within a row each label keeps `gap` from the one before.
void ExpectStaggered(const std::vector<PlacedLabel>& placed, double gap) {
    // Minus infinity lets the first label of each row pass whatever the gap.
    double rowRight[2] = {-kInf, -kInf};
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedLabel& label = placed[i];
        // The row follows the position among the drawn labels, not the point's index, so skipped
        // points do not disturb the alternation.
        EXPECT_EQ(label.row, static_cast<int>(i % 2)) << "label " << i;
        if (i > 0) {
            EXPECT_GT(label.index, placed[i - 1].index);
        }
        EXPECT_GE(label.left, rowRight[label.row] + gap) << "label " << i;
        rowRight[label.row] = label.right;
    }
}

TEST(StaggerLabelsTest, SparseLabelsAllDrawnInAlternateRows) {
    LabelRun run = EvenlySpaced(6, 100, 50);
    // The limits lie far outside the labels, so no label is shifted at an edge.
    const auto placed = run.Place(8, -1000, 1000);
    ASSERT_EQ(placed.size(), 6u);
    ExpectStaggered(placed, 8);
    // Centre 200 with half of 50 on either side gives 175..225, in the upper row again.
    EXPECT_EQ(placed[2], (PlacedLabel{2, 0, 175, 225}));
}

TEST(StaggerLabelsTest, DenseLabelsEvenlyThinned) {
    // 50 px labels every 10 px: consecutive drawn labels need (50+50)/4 + 8/2
    // = 29 px, so every third label is drawn.
    LabelRun run = EvenlySpaced(30, 10, 50);
    const auto placed = run.Place(8, -1000, 1000);
    ExpectStaggered(placed, 8);
    ASSERT_EQ(placed.size(), 10u);
    for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i].index, 3 * i);
}

TEST(StaggerLabelsTest, UnevenWidthsNeverOverlapInARow) {
    // The fixed seed repeats the same layout on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.5, 40);
    std::uniform_real_distribution<double> width(10, 90);
    LabelRun run;
    double x = 0;
    for (int i = 0; i < 500; ++i) {
        run.centres.push_back(x += step(random));
        run.widths.push_back(width(random));
    }
    const auto placed = run.Place(6, -1000, 1e6);
    // ExpectStaggered passes on an empty layout, so a minimum number of labels is needed as well.
    EXPECT_GT(placed.size(), 20u);
    ExpectStaggered(placed, 6);
}

TEST(StaggerLabelsTest, PointsOutsideThePlotAreSkipped) {
    LabelRun run = EvenlySpaced(5, 100, 50);
    // A NaN centre marks a point that has no place in the plot.
    run.centres[0] = kNaN;
    run.centres[3] = kNaN;
    const auto placed = run.Place(8, -1000, 1000);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].index, 1);
    EXPECT_EQ(placed[1].index, 2);
    EXPECT_EQ(placed[2].index, 4);
}

TEST(StaggerLabelsTest, EdgeLabelsShiftInside) {
    LabelRun run;
    run.centres = {5, 300, 595};
    run.widths = {50, 50, 50};
    const auto placed = run.Place(8, 0, 600);
    ASSERT_EQ(placed.size(), 3u);
    // Centred on 5, the label would start at -20, and the last would end at 620; both are moved
    // just inside the limits, keeping the middle one at 275.
    EXPECT_EQ(placed[0].left, 0);
    EXPECT_EQ(placed[1].left, 275);
    EXPECT_EQ(placed[2].right, 600);
}

TEST(StaggerLabelsTest, DensePageMeasuresFewLabels) {
    // A full page squeezed into 1000 px: measuring every label text per
    // repaint is what a page of 1000 points must not cost.
    LabelRun run = EvenlySpaced(1000, 1, 50);
    const auto placed = run.Place(8, -1000, 2000);
    ExpectStaggered(placed, 8);
    EXPECT_GT(placed.size(), 20u);
    // With 29 px between drawn labels about 35 of the 1000 fit, so fewer than about 70 widths may
    // be asked for.
    EXPECT_LT(run.measured, 2 * static_cast<int>(placed.size()));
}

}  // namespace
}  // namespace ohmwise::chart
