/*
 * Checks the figures kept over readings: an accumulator fed value by value, the parser that turns
 * a main text into a number, and an object that follows a table and sums up its current group. The
 * table tests build that object first and then append rows, so the figures arrive through the
 * table's announcements and lag behind while its refresh is suspended. Limits are set on the
 * table, which marks its own cells, and the same limits decide the out-of-limits count in the
 * figures.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "records/RecordStatistics.h"
#include "records/RecordTable.h"

namespace ohmwise::records {
namespace {

using decode::WallClock;

// Stamps are offsets from one fixed instant, so an expected span is simply the difference of two
// offsets.
WallClock::time_point At(int64_t ms) {
    return WallClock::time_point(std::chrono::milliseconds(1'800'000'000'000 + ms));
}

// The range is the same for all rows, so the unit alone tells groups apart in these tests.
void AppendLive(RecordTable& table, int64_t ms, const std::string& value, const std::string& unit) {
    table.AppendRecord(
        {.stamp = At(ms), .rangeMin = 0, .rangeMax = 6, .mainText = value, .mainUnit = unit});
}

// Mean and sample deviation the long way: two passes over the values.
struct TwoPass {
    double mean = 0;
    double deviation = 0;
};
// Needs at least two values, because the squares are divided by the count less one.
TwoPass Compute(const std::vector<double>& values) {
    TwoPass out;
    for (double v : values) out.mean += v;
    out.mean /= static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - out.mean) * (v - out.mean);
    out.deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    return out;
}

TEST(RunningStatisticsTest, StaysExactFarFromZero) {
    // A naive sum of squares cancels every digit here; Welford keeps them.
    const std::vector<double> values = {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16};
    RunningStatistics figures;
    // kNoPointTime adds a value without an instant, which is why HasTime() stays false below.
    for (double v : values) figures.Add(v, kNoPointTime);
    const TwoPass expected = Compute(values);
    EXPECT_EQ(figures.Count(), 4);
    EXPECT_DOUBLE_EQ(figures.Mean(), expected.mean);
    EXPECT_NEAR(figures.StandardDeviation(), expected.deviation, 1e-6);
    // The mean is 1e9 + 10, so the differences are -6, -3, 3 and 6, their squares add up to 90,
    // and 90 / 3 is 30.
    EXPECT_NEAR(figures.StandardDeviation(), std::sqrt(30.0), 1e-6);
    EXPECT_EQ(figures.Minimum(), 1e9 + 4);
    EXPECT_EQ(figures.Maximum(), 1e9 + 16);
    EXPECT_FALSE(figures.HasTime());
}

TEST(RunningStatisticsTest, EmptyAndSingleReading) {
    RunningStatistics figures;
    // NaN is unequal even to itself, so an ordinary comparison could not check this.
    EXPECT_TRUE(std::isnan(figures.Mean()));
    EXPECT_TRUE(std::isnan(figures.StandardDeviation()));
    figures.Add(-2.5, 1000);
    figures.Add(-2.5, 400);  // an earlier instant widens the span backwards
    EXPECT_EQ(figures.StandardDeviation(), 0.0);
    EXPECT_EQ(figures.SpanMs(), 600);
}

TEST(RecordStatisticsTest, ParsesMainTexts) {
    // Both "." and "," work as decimal separator, but the whole text must be one finite number: a
    // trailing unit, a second point, "nan" and "inf" all give no value. "-0.000" matches because
    // negative zero equals zero.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.2345", 1.2345}, {"-12,5", -12.5}, {"+0.5", 0.5}, {"1e3", 1000.0},
        {"OL", {}},         {"-.----", {}},   {"", {}},      {"1.2.3", {}},
        {"12 V", {}},       {"nan", {}},      {"inf", {}},   {"-0.000", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseMainValue(c.text), c.value) << c.text;
    }
}

TEST(RecordStatisticsTest, FollowsTheCurrentGroupAndStartsOverOnClear) {
    RecordTable table;
    RecordStatistics statistics(table);
    AppendLive(table, 0, "5.000", "VDC");
    AppendLive(table, 100, "1.000", "VAC");  // another function: a new group
    AppendLive(table, 250, "OL", "VAC");     // no number: not counted
    AppendLive(table, 1250, "3.000", "VAC");
    AppendLive(table, 1400, "2,000", "VAC");
    EXPECT_EQ(statistics.GroupUnit(), "VAC");
    const RunningStatistics& figures = statistics.Current();
    // The "VAC" readings 1, 3 and 2 count. "OL" is left out but does not end the group. The
    // deviation is sqrt((1 + 1 + 0) / 2) = 1, and the span runs from 100 to 1400.
    EXPECT_EQ(figures.Count(), 3);
    EXPECT_DOUBLE_EQ(figures.Mean(), 2.0);
    EXPECT_DOUBLE_EQ(figures.StandardDeviation(), 1.0);
    EXPECT_EQ(figures.Minimum(), 1.0);
    EXPECT_EQ(figures.Maximum(), 3.0);
    EXPECT_EQ(figures.SpanMs(), 1300);

    table.Clear();
    EXPECT_EQ(statistics.Current().Count(), 0);
    EXPECT_EQ(statistics.GroupUnit(), "");
}

TEST(RecordStatisticsTest, ASuspendedBatchIsTakenInOnce) {
    RecordTable table;
    RecordStatistics statistics(table);
    QSignalSpy changed(&statistics, &RecordStatistics::Changed);
    table.SuspendRefresh();
    for (int i = 0; i < 50; ++i) AppendLive(table, i, std::to_string(i), "mVDC");
    EXPECT_EQ(statistics.Current().Count(), 0) << "rows not yet announced";
    table.ResumeRefresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(statistics.Current().Count(), 50);
    // The numbers 0 to 49 add up to 1225, and 1225 / 50 is 24.5.
    EXPECT_DOUBLE_EQ(statistics.Current().Mean(), 24.5);
}

TEST(RecordStatisticsTest, LimitsMarkRowsOfTheirUnitAndAreCounted) {
    RecordTable table;
    RecordStatistics statistics(table);
    AppendLive(table, 0, "1.500", "VDC");
    AppendLive(table, 1, "2.500", "VDC");
    AppendLive(table, 2, "0.100", "VDC");
    AppendLive(table, 3, "9.000", "mVDC");  // another unit: the limits do not apply
    AppendLive(table, 4, "3.000", "VDC");
    QSignalSpy marks(&table, &QAbstractItemModel::dataChanged);
    table.SetLimits({.low = 0.5, .high = 2.0, .unit = "VDC"});
    // Setting limits announces the changed marks once, not once per row.
    EXPECT_EQ(marks.count(), 1);
    const std::vector<bool> expected = {false, true, true, false, true};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(table.IsOutOfLimits(row), expected[size_t(row)]) << row;
        // Column 4 is the main value.
        const QModelIndex cell = table.index(row, 4);
        EXPECT_EQ(cell.data(RecordTable::kOutOfLimitsRole).toBool(), expected[size_t(row)]);
        EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).isValid(), expected[size_t(row)]);
    }
    // The group is the last "VDC" run: 3.000 alone, which is above.
    EXPECT_EQ(statistics.Current().Count(), 1);
    EXPECT_EQ(statistics.Current().OutOfLimits(), 1);

    AppendLive(table, 5, "1.000", "VDC");
    AppendLive(table, 6, "-4", "VDC");
    // 3.000 lies above the high limit and -4 below the low one; 1.000 is inside. Without the low
    // limit only 3.000 is left.
    EXPECT_EQ(statistics.Current().OutOfLimits(), 2);
    table.SetLimits({.low = std::nullopt, .high = 2.0, .unit = "VDC"});  // no low limit
    EXPECT_EQ(statistics.Current().OutOfLimits(), 1);
    table.SetLimits({});
    EXPECT_EQ(statistics.Current().OutOfLimits(), 0);
    EXPECT_FALSE(table.IsOutOfLimits(6));
}

TEST(RecordStatisticsTest, OverChartPointsInAnXRange) {
    RecordTable table;
    RecordStatistics statistics(table);
    AppendLive(table, 0, "1", "VDC");
    table.SetLimits({.low = std::nullopt, .high = 3.5, .unit = "VDC"});
    TrendSeries series;
    for (int x = 1; x <= 6; ++x) series.InsertPoint(x, x, "", 1000 * x);
    // Both ends of the range belong to it, so x = 2, 3, 4 and 5 count: the mean is 14 / 4, the
    // span 5000 - 2000, and 4 and 5 exceed the limit of 3.5.
    const RunningStatistics figures = statistics.OverPoints(series.PagePoints(1), 2, 5);
    EXPECT_EQ(figures.Count(), 4);
    EXPECT_DOUBLE_EQ(figures.Mean(), 3.5);
    EXPECT_EQ(figures.SpanMs(), 3000);
    EXPECT_EQ(figures.OutOfLimits(), 2);
}

}  // namespace
}  // namespace ohmwise::records
