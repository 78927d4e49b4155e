/*
 * Checks the chart series through its public calls alone: points held in x order, pages of 1000,
 * left axis limits, cursor readout, page text and change signals. A fixture supplies a fresh
 * series and a running x for every test, so expectations can be written as absolute positions and
 * counts. Points go in singly or as a batch, and the tests then read positions, pages and limits
 * back. Where the right answer is hard to write down, a slower reference gives it: one-by-one
 * insertion for merging, a plain scan for value ranges. Signal spies are attached after the set-up
 * whose signals should not count.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "records/TrendSeries.h"

namespace ohmwise::records {
namespace {

// Both locales are fixed rather than taken from the machine, because the readout's decimal mark
// follows the series' locale: 1.2345 here, 1,2345 with the comma locale.
const QLocale kPointLocale(QLocale::English, QLocale::UnitedStates);
const QLocale kCommaLocale(QLocale::German, QLocale::Germany);
// Time first, then a line break, then the date. The readout turns this round to "23/01/05
// 12:34:56", so a swapped or unsplit label shows up in the text.
constexpr const char* kLabel = "12:34:56\r\n23/01/05";

class TrendSeriesTest : public ::testing::Test {
protected:
    // Points with x = 1..count, as decoded rows numbered from 1.
    void AddRising(int count, bool follow = true) {
        // The counter carries on between calls, so a second call adds points to the right of the
        // first ones. The y of 1.0 lies inside the initial -10..10 limits and so moves no axis.
        for (int i = 0; i < count; ++i) {
            series_.AddTrendPoint(static_cast<double>(next_++), 1.0, kLabel, follow);
        }
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (qsizetype i = 0; i < series_.Count(); ++i) labels.emplace_back(series_.Label(i));
        return labels;
    }

    TrendSeries series_{kPointLocale};
    // Tests that add points themselves take their x from here too, which keeps them to the right
    // of earlier rows. Points put in with explicit numbers do not advance it.
    int next_ = 1;
};

TEST_F(TrendSeriesTest, PointsStayInXOrderEqualXGoesAfter) {
    const struct {
        double x;
        const char* label;
        // The position holds at the moment of insertion, and later points may shift it: "b" lands
        // at 1 but ends at 5 once c, d, e and g have gone in before it.
        qsizetype index;  // where it lands
    } adds[] = {
        {1, "a", 0}, {3, "b", 1}, {2, "c", 1}, {2, "d", 2},
        {0, "e", 0}, {3, "f", 5}, {1, "g", 2}, {9, "h", 7},
    };
    // The table is one running sequence, so its order matters. After a(1) and b(3), c(2) goes
    // between them at 1, and d(2) goes behind its equal at 2, giving a c d b.
    for (const auto& a : adds) {
        EXPECT_EQ(series_.InsertPoint(a.x, a.x * 10, a.label), a.index) << a.label;
    }
    const std::vector<std::string> expected = {"e", "a", "g", "c", "d", "b", "f", "h"};
    EXPECT_EQ(Labels(), expected);
    for (qsizetype i = 0; i < series_.Count(); ++i) {
        EXPECT_EQ(series_.Point(i).y, series_.Point(i).x * 10);  // y travels with its x
        if (i > 0) {
            EXPECT_LE(series_.Point(i - 1).x, series_.Point(i).x);
        }
    }
}

TEST_F(TrendSeriesTest, ImportedNumbersInterleaveWithExistingPoints) {
    AddRising(3);  // rows 1..3
    // Numbers 1 to 3 each meet a decoded row with the same x and go right behind it, while 4 and 5
    // extend the series. That gives 1 1 2 2 3 3 4 5.
    for (int no = 1; no <= 5; ++no) series_.InsertPoint(no, 0.5, "Load");
    const std::vector<double> xs = {1, 1, 2, 2, 3, 3, 4, 5};
    ASSERT_EQ(series_.Count(), 8);
    for (qsizetype i = 0; i < 8; ++i) EXPECT_EQ(series_.Point(i).x, xs[i]) << i;
    EXPECT_EQ(series_.Label(1), "Load");  // after the decoded point with the same number
    EXPECT_EQ(series_.Label(0), kLabel);
}

// A file's points merged at once land exactly where inserting them one by
// one puts them: by x, and on equal x after the points already there and in
// the file's order.
TEST_F(TrendSeriesTest, MergedPointsLandWhereInsertingThemOneByOnePutsThem) {
    struct Point {
        double x;
        std::string label;
    };
    // With "repeated numbers" the merged order is 0, then 2 2 from the chart, 2 2 2 from the file,
    // 5 from the chart, 5 5 from the file, then 7. The NaN case spells out no order of its own; it
    // just has to match what insertion does.
    const struct {
        const char* name;
        std::vector<double> existing;
        std::vector<double> file;
    } cases[] = {
        {"into an empty chart, rising", {}, {1, 2, 3, 4}},
        {"descending", {}, {5, 4, 3, 2, 1}},
        {"beside itself", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"repeated numbers", {2, 2, 5}, {5, 2, 2, 7, 2, 0, 5}},
        {"all before", {10, 11}, {3, 1, 2}},
        {"all after", {1, 2}, {9, 3, 3}},
        {"infinities", {1}, {INFINITY, -INFINITY, 1}},
        {"a NaN", {1, 3}, {2, NAN, 0}},
    };
    // Both series start from the same points, and insertion acts as the reference. Labels and y
    // values carry the position in the source list, so two points with equal x that changed places
    // are noticed although their x values match.
    for (const auto& c : cases) {
        TrendSeries inserted(kPointLocale);
        TrendSeries merged(kPointLocale);
        TrendPointBatch batch;
        for (size_t i = 0; i < c.existing.size(); ++i) {
            const std::string label = "old" + std::to_string(i);
            inserted.AddTrendPoint(c.existing[i], 1, label, true);
            merged.AddTrendPoint(c.existing[i], 1, label, true);
        }
        for (size_t i = 0; i < c.file.size(); ++i) {
            const std::string label = "file" + std::to_string(i);
            inserted.InsertPoint(c.file[i], static_cast<double>(i), label);
            batch.Add(c.file[i], static_cast<double>(i), label);
        }
        // The batch is handed over by move, which is why it is declared inside the loop and each
        // case fills a new one.
        merged.MergePoints(std::move(batch));
        // Fatal on purpose: the loop below uses one index for both series, and with unequal counts
        // it could read past the end of the shorter one.
        ASSERT_EQ(merged.Count(), inserted.Count()) << c.name;
        for (qsizetype i = 0; i < merged.Count(); ++i) {
            EXPECT_EQ(merged.Label(i), inserted.Label(i)) << c.name << " at " << i;
            EXPECT_EQ(merged.Point(i).y, inserted.Point(i).y) << c.name << " at " << i;
        }
    }
}

TEST_F(TrendSeriesTest, MergingLeavesThePageAndCountsThePages) {
    AddRising(1500);
    // Adding 1500 points while following has moved the view to page 2. It is put back before the
    // spy is attached, so the spy sees nothing but the merge.
    series_.ShowPage(1);
    QSignalSpy page(&series_, &TrendSeries::PageChanged);
    TrendPointBatch batch;
    // Added from 1000 down to 1, so the batch arrives in reverse and the merge has to order it.
    for (int i = 1000; i >= 1; --i) batch.Add(i, 0, "Load");
    series_.MergePoints(std::move(batch));
    EXPECT_EQ(series_.Count(), 2500);
    EXPECT_EQ(series_.Page(), 1);
    // One signal for the whole merge, not one per point. The page stays 1, but 2500 points need 3
    // pages instead of 2, and that new count is the second argument.
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page[0][1].toInt(), 3);
    EXPECT_EQ(series_.Label(1), "Load");  // after the decoded point 1
    EXPECT_EQ(series_.Label(0), kLabel);
}

TEST_F(TrendSeriesTest, FollowingShowsTheLastOfThreePages) {
    AddRising(2500);
    EXPECT_EQ(series_.PageCount(), 3);
    EXPECT_EQ(series_.Page(), 3);
    EXPECT_EQ(series_.PageNumberText(), "The 3 Page,Total 3 Pages");

    series_.ShowPage(1);
    AddRising(1);  // every new live point brings the last page back
    EXPECT_EQ(series_.Page(), 3);
    AddRising(500);  // 3001 points: a fourth page, and it is shown
    EXPECT_EQ(series_.PageNumberText(), "The 4 Page,Total 4 Pages");
}

TEST_F(TrendSeriesTest, PointsWithoutFollowingLeaveThePage) {
    AddRising(1500);
    series_.ShowPage(1);
    // Growing from 1500 to 2500 points adds a third page, yet without following the view stays
    // where the user put it.
    AddRising(1000, /*follow=*/false);
    EXPECT_EQ(series_.Page(), 1);
    EXPECT_EQ(series_.PageCount(), 3);
    // This point goes in before all others and shifts them one place along, but the page number
    // shown still does not change.
    series_.InsertPoint(0, 0, "");  // the import's insert leaves the page too
    EXPECT_EQ(series_.Page(), 1);
}

TEST_F(TrendSeriesTest, PageNumberIsHeldBetweenOneAndThePageCount) {
    AddRising(2500, false);
    // One series serves all the cases, so a request starts from the page the previous one left.
    // Starting from 3, for example, a request for 0 must give 1. The extreme integers would
    // overflow if a page were added to or subtracted from before being limited.
    const struct {
        int requested;
        int shown;
    } cases[] = {{1000, 3},
                 {2, 2},
                 {3, 3},
                 {4, 3},
                 {0, 1},
                 {-7, 1},
                 {std::numeric_limits<int>::max(), 3},
                 {std::numeric_limits<int>::min(), 1}};
    for (const auto& c : cases) {
        series_.ShowPage(c.requested);
        EXPECT_EQ(series_.Page(), c.shown) << c.requested;
    }
}

TEST_F(TrendSeriesTest, PageCountsAndViewSizes) {
    // An empty series still counts as one page, so the lowest page number is 1 throughout. The
    // sizes sit on both sides of the boundary: 1000 points fill one page exactly, and the 1001st
    // opens a second.
    const struct {
        int points;
        int pages;
        std::vector<size_t> sizes;  // of pages 1..pages
    } cases[] = {
        {0, 1, {0}},
        {1, 1, {1}},
        {1000, 1, {1000}},
        {1001, 2, {1000, 1}},
        {2500, 3, {1000, 1000, 500}},
    };
    for (const auto& c : cases) {
        TrendSeries series(kPointLocale);
        for (int i = 1; i <= c.points; ++i) series.AddTrendPoint(i, 0, "", false);
        ASSERT_EQ(series.PageCount(), c.pages) << c.points;
        for (int page = 1; page <= c.pages; ++page) {
            const auto view = series.PagePoints(page);
            EXPECT_EQ(view.size(), c.sizes[static_cast<size_t>(page - 1)]) << c.points;
            if (!view.empty()) {
                // Here x equals the point's number, so a page's first x shows where its slice
                // starts: page 3 begins at 2 * 1000 + 1 = 2001.
                EXPECT_EQ(view.front().x, (page - 1) * 1000 + 1) << c.points;
            }
        }
        // Asking for the points of a page outside the range gives an empty view. It is not held to
        // the nearest page as a request to show one is.
        EXPECT_TRUE(series.PagePoints(0).empty());
        EXPECT_TRUE(series.PagePoints(c.pages + 1).empty());
    }
}

TEST_F(TrendSeriesTest, PreviousAndNextPageWithTheirEnableStates) {
    EXPECT_FALSE(series_.CanShowPreviousPage());
    EXPECT_FALSE(series_.CanShowNextPage());
    AddRising(2500, false);
    // The points came in without following, so the view is still on page 1 and there is something
    // to step forward to.
    EXPECT_EQ(series_.Page(), 1);
    EXPECT_FALSE(series_.CanShowPreviousPage());
    EXPECT_TRUE(series_.CanShowNextPage());
    series_.NextPage();
    EXPECT_EQ(series_.Page(), 2);
    EXPECT_TRUE(series_.CanShowPreviousPage());
    EXPECT_TRUE(series_.CanShowNextPage());
    series_.NextPage();
    // The first of these two calls reaches page 3, and the second finds no further page and
    // changes nothing.
    series_.NextPage();
    EXPECT_EQ(series_.Page(), 3);
    EXPECT_FALSE(series_.CanShowNextPage());
    series_.PreviousPage();
    EXPECT_EQ(series_.Page(), 2);
    EXPECT_EQ(series_.CurrentPagePoints().front().x, 1001);
}

TEST_F(TrendSeriesTest, LeftAxisWidensAndNeverShrinks) {
    // The extra parentheses are needed: the preprocessor does not group by braces, so the comma
    // between the limits would otherwise split the macro's arguments.
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-10, 10}));
    EXPECT_FALSE(series_.LeftAxisAutomatic());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The limits build up from step to step. 15 raises the top, 5 falls inside and changes
    // nothing, and -12.5 lowers the bottom while the top stays at 15. The non-finite values at the
    // end must leave both bounds alone.
    const struct {
        double y;
        AxisLimits after;
    } steps[] = {
        {15, {-10, 15}},    {5, {-10, 15}},     {-12.5, {-12.5, 15}}, {0, {-12.5, 15}},
        {nan, {-12.5, 15}}, {inf, {-12.5, 15}}, {-inf, {-12.5, 15}},  // no axis spans these
    };
    for (const auto& s : steps) {
        series_.AddTrendPoint(next_++, s.y, kLabel, true);
        EXPECT_EQ(series_.LeftAxisLimits(), s.after) << s.y;
    }
}

TEST_F(TrendSeriesTest, RangeFollowingSetsLimitsThenThePointWidens) {
    series_.SetLeftAxisLimits(-6, 6);
    series_.AddTrendPoint(1, 7.5, kLabel, true);
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-6, 7.5}));
    series_.SetLeftAxisLimits(-60, 60);  // a new range may also narrow them
    series_.AddTrendPoint(2, 1, kLabel, true);
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-60, 60}));

    // Swapped bounds are put in order rather than refused. The result, -6..6, is also narrower
    // than the -60..60 before it, so setting limits can shrink the axis although adding points
    // cannot.
    series_.SetLeftAxisLimits(6, -6);  // the wrong way round
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-6, 6}));
    // A NaN bound can't be ordered against the other one, and the limits stay at -6..6.
    series_.SetLeftAxisLimits(std::nan(""), 6);
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-6, 6}));
}

TEST_F(TrendSeriesTest, ClearSeriesKeepsAxisAndReadout) {
    series_.SetLeftAxisAutomatic(true);
    AddRising(1200);
    // Raises the stored top from 10 to 15, so the check after clearing can tell kept limits from
    // the initial ones. Automatic scaling is on by now, and the stored limits widen all the same.
    series_.AddTrendPoint(next_++, 15, kLabel, true);
    ASSERT_TRUE(series_.ChartTool1SnapChange(0));
    // A copy taken before clearing, to compare with what the series still reports afterwards.
    const QString readout = series_.Readout();

    series_.ClearSeries();
    EXPECT_EQ(series_.Count(), 0);
    EXPECT_EQ(series_.PageCount(), 1);
    EXPECT_EQ(series_.Page(), 1);
    EXPECT_TRUE(series_.CurrentPagePoints().empty());
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-10, 15}));
    EXPECT_TRUE(series_.LeftAxisAutomatic());
    EXPECT_EQ(series_.Readout(), readout);

    series_.AddTrendPoint(1, 2, "x y", true);  // usable again, labels included
    EXPECT_EQ(series_.Label(0), "x y");
}

TEST_F(TrendSeriesTest, AutomaticScalingFollowsThePageData) {
    // Page 1 gets y from 1 to 1000 and page 2 a flat -50, so the two pages must give clearly
    // different ranges.
    for (int i = 1; i <= 1500; ++i) series_.InsertPoint(i, i <= 1000 ? i : -50.0, "");
    series_.SetLeftAxisLimits(-6, 6);
    EXPECT_EQ(series_.EffectiveLeftAxis(1), (AxisLimits{-6, 6}));  // off: the stored limits

    series_.SetLeftAxisAutomatic(true);
    EXPECT_EQ(series_.EffectiveLeftAxis(1), (AxisLimits{1, 1000}));
    // A flat page yields equal bounds. No margin is added here, so whoever draws the axis has to
    // cope with a range of zero height.
    EXPECT_EQ(series_.EffectiveLeftAxis(2), (AxisLimits{-50, -50}));
    EXPECT_EQ(series_.EffectiveLeftAxis(3), (AxisLimits{-6, 6}));  // no points there

    // The 1501st point falls on page 2, where 7 becomes the new maximum beside -50. The stored
    // limits go from -6..6 to -6..7 at the same time.
    series_.AddTrendPoint(1501, 7, "", false);  // stored limits still move, unused
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-6, 7}));
    EXPECT_EQ(series_.EffectiveLeftAxis(2), (AxisLimits{-50, 7}));
}

TEST_F(TrendSeriesTest, CursorReadoutOfTheFifthPoint) {
    // The first four points have another label and value, so reading a neighbour instead of the
    // fifth point would change the text.
    for (int i = 0; i < 4; ++i) series_.AddTrendPoint(i + 1, 0, "00:00:00\r\n23/01/01", true);
    series_.AddTrendPoint(5, 1.2345, kLabel, true);
    QSignalSpy changed(&series_, &TrendSeries::ReadoutChanged);

    // The argument counts from 0 and the text from 1, so position 4 reads "index:5".
    const auto readout = series_.ChartTool1SnapChange(4);
    const QString expected = "index:5 DateTime:  23/01/05 12:34:56  MainValue: 1.2345";
    ASSERT_TRUE(readout);
    EXPECT_EQ(*readout, expected);
    EXPECT_EQ(series_.Readout(), expected);
    EXPECT_EQ(changed.count(), 1);

    // The new locale takes effect at the next snap of the same point; the stored value is
    // formatted afresh.
    series_.SetLocale(kCommaLocale);
    EXPECT_EQ(series_.ChartTool1SnapChange(4),
              QString("index:5 DateTime:  23/01/05 12:34:56  MainValue: 1,2345"));
}

TEST_F(TrendSeriesTest, ReadoutValueFormatAndOddLabels) {
    // Values get four decimals without digit grouping, and one that rounds to zero loses its minus
    // sign. The date part is passed on as text, so a four-digit year comes through unchanged. A
    // label without a line break is shown whole, and an empty one leaves just the spaces around
    // it.
    const struct {
        const char* label;
        double y;
        const char* readout;
    } cases[] = {
        {kLabel, 2, "index:1 DateTime:  23/01/05 12:34:56  MainValue: 2.0000"},
        {kLabel, -3.5, "index:1 DateTime:  23/01/05 12:34:56  MainValue: -3.5000"},
        {kLabel, 1234567.5, "index:1 DateTime:  23/01/05 12:34:56  MainValue: 1234567.5000"},
        {kLabel, -0.00001, "index:1 DateTime:  23/01/05 12:34:56  MainValue: 0.0000"},
        {kLabel, 0.00005, "index:1 DateTime:  23/01/05 12:34:56  MainValue: 0.0001"},
        {"12:34:56", 0, "index:1 DateTime: 12:34:56  MainValue: 0.0000"},  // no blank: all is B
        {"", 0, "index:1 DateTime:   MainValue: 0.0000"},
        {"12:34:56\r\n2023-01-05", 0, "index:1 DateTime:  2023-01-05 12:34:56  MainValue: 0.0000"},
    };
    for (const auto& c : cases) {
        TrendSeries series(kPointLocale);
        series.AddTrendPoint(1, c.y, c.label, true);
        EXPECT_EQ(series.ChartTool1SnapChange(0), QString(c.readout)) << c.readout;
    }
}

TEST_F(TrendSeriesTest, NoReadoutWithoutAPointThere) {
    EXPECT_EQ(series_.ChartTool1SnapChange(0), std::nullopt);  // empty series
    EXPECT_TRUE(series_.Readout().isEmpty());

    AddRising(3);
    ASSERT_TRUE(series_.ChartTool1SnapChange(2));
    const QString kept = series_.Readout();
    QSignalSpy changed(&series_, &TrendSeries::ReadoutChanged);
    // One below the first position, one past the last of three points, and one far outside.
    for (const qsizetype index : {qsizetype{-1}, qsizetype{3}, qsizetype{1000000}}) {
        EXPECT_EQ(series_.ChartTool1SnapChange(index), std::nullopt) << index;
    }
    series_.ClearSeries();
    EXPECT_EQ(series_.ChartTool1SnapChange(0), std::nullopt);
    // Neither the failed snaps nor clearing touched the last good text, and no change was
    // announced for them.
    EXPECT_EQ(series_.Readout(), kept);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TrendSeriesTest, PageFormatFromTheLanguageFile) {
    EXPECT_EQ(series_.PageNumberText(), "The 1 Page,Total 1 Pages");  // design text
    AddRising(1001);
    // 1001 points added while following put the view on page 2 of 2.
    series_.SetPageFormat(QStringLiteral("Страница %d из %d"));
    EXPECT_EQ(series_.PageNumberText(), QStringLiteral("Страница 2 из 2"));
    series_.SetPageFormat(QString());  // key missing from the language file
    EXPECT_EQ(series_.PageNumberText(), "");
    // Just %d is filled in; %s and the lone percent sign at the end are copied as they stand. The
    // text comes from outside the code, and a printf-style call would take %s as a request for a
    // string pointer.
    series_.SetPageFormat(QStringLiteral("%s of %d%"));
    EXPECT_EQ(series_.PageNumberText(), "%s of 2%");
}

TEST_F(TrendSeriesTest, SignalsTellTheWidgetWhatChanged) {
    QSignalSpy inserted(&series_, &TrendSeries::PointInserted);
    QSignalSpy page(&series_, &TrendSeries::PageChanged);
    QSignalSpy axis(&series_, &TrendSeries::LeftAxisChanged);
    QSignalSpy cleared(&series_, &TrendSeries::SeriesCleared);

    AddRising(1000);
    EXPECT_EQ(inserted.count(), 1000);
    EXPECT_EQ(page.count(), 0);                         // still page 1 of 1
    // The 1001st point leaves the page at 1 but raises the page count, and a change of either
    // number is announced. The value 20 passes the upper limit of 10, which gives the one axis
    // signal.
    series_.AddTrendPoint(next_++, 20, kLabel, false);  // page 1 of 2, axis to 20
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page[0][0].toInt(), 1);
    EXPECT_EQ(page[0][1].toInt(), 2);
    ASSERT_EQ(axis.count(), 1);
    EXPECT_EQ(axis[0][1].toDouble(), 20);
    series_.AddTrendPoint(next_++, 1, kLabel, true);  // follow: page 2 of 2
    EXPECT_EQ(page.count(), 2);
    // 0.5 sorts before x = 1, so the signal must report position 0, not the end of the series.
    series_.InsertPoint(0.5, 0, "");
    EXPECT_EQ(inserted.last()[0].value<qsizetype>(), 0);

    series_.ClearSeries();
    EXPECT_EQ(cleared.count(), 1);
    // The third page signal comes from clearing, so the insertion before it sent none: 1003 points
    // still fill two pages.
    EXPECT_EQ(page.count(), 3);  // back to page 1 of 1
    EXPECT_EQ(axis.count(), 1);
}

}  // namespace
}  // namespace ohmwise::records

namespace ohmwise::records {
namespace {

// A label equal to the one stored last is shared, not stored again; every
// point still reads its own label, also after points go in between.
TEST_F(TrendSeriesTest, RepeatedLabelsAreSharedAndEveryPointKeepsItsOwn) {
    // The list ends in "b" so that the thousand points that follow repeat the label stored last.
    // The x values are 10 apart to leave room for later insertions.
    const char* labels[] = {"a", "a", "a", "b", "a", "", "", "long label\r\n27/01/01", "b"};
    double x = 0;
    for (const char* label : labels) series_.AddTrendPoint(x += 10, 1.0, label, true);
    const size_t shared = series_.MemoryBytes();
    for (int i = 0; i < 1000; ++i) series_.AddTrendPoint(x += 10, 1.0, "b", true);
    // The thousand repeats cost points, no label bytes.
    EXPECT_LE(series_.MemoryBytes() - shared, 1000 * sizeof(TrendPoint) * 2 + 4096);
    series_.InsertPoint(15, 2.0, "between");  // after the first point
    series_.InsertPoint(5, 2.0, "b");
    std::vector<std::string> expected = {"b", "a", "between"};
    // Skips the first label, since its "a" already stands between the two inserted points in the
    // list above.
    expected.insert(expected.end(), std::begin(labels) + 1, std::end(labels));
    expected.insert(expected.end(), 1000, "b");
    EXPECT_EQ(Labels(), expected);
}

// What the chart's envelope reads: the smallest and largest drawn y of any
// run, against a brute-force look over the points, while points are
// appended, inserted inside and the series is cleared. Points the chart does
// not draw (a non-finite x or y) are left out.
TEST_F(TrendSeriesTest, ValueRangeMatchesTheDrawnPointsOfAnyRun) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Runs are half-open, from first up to but not including last. Some start below 0 or end past
    // the count and must be cut to the points that exist; with a single point, the run from 1 to 0
    // is empty. A fatal assertion in here leaves this call, not the whole test.
    const auto check = [&](const char* when) {
        const qsizetype count = series_.Count();
        for (const auto& [first, last] :
             std::vector<std::pair<qsizetype, qsizetype>>{{0, count},
                                                          {1, count - 1},
                                                          {count / 3, count / 3 + 700},
                                                          {count - 5, count},
                                                          {-4, 3},
                                                          {count - 1, count + 9}}) {
            MinMax expected;
            for (qsizetype i = std::max<qsizetype>(first, 0); i < std::min(last, count); ++i) {
                const TrendPoint& p = series_.Point(i);
                if (std::isfinite(p.x) && std::isfinite(p.y)) expected.Take(p.y);
            }
            const MinMax got = series_.ValueRange(first, last);
            ASSERT_EQ(expected.Any(), got.Any()) << when << " " << first << ".." << last;
            // Without a drawn point there is no minimum or maximum to compare.
            if (!expected.Any()) continue;
            EXPECT_EQ(expected.minimum, got.minimum) << when << " " << first << ".." << last;
            EXPECT_EQ(expected.maximum, got.maximum) << when << " " << first << ".." << last;
        }
    };
    // Mostly a sine within -1..1, with a spike up to fifty times larger at every 1013th point. The
    // NaN and infinite values are assigned last and so replace whatever y was computed.
    for (int i = 1; i <= 20'000; ++i) {
        double y = std::sin(i * 0.37) * (i % 1013 == 0 ? 50 : 1);
        if (i % 777 == 0) y = nan;
        if (i % 919 == 0) y = -inf;
        series_.AddTrendPoint(i, y, kLabel, false);
    }
    // Its y is finite and far above the rest, so a range that checked y but not x would report
    // 1e6.
    series_.AddTrendPoint(inf, 1e6, kLabel, false);  // not drawn
    check("appended");
    // Both values lie beyond the earlier spikes of at most 50, so the range over all points must
    // change at both ends.
    series_.InsertPoint(10.5, -99.0, kLabel);
    series_.InsertPoint(15'000.5, 99.0, kLabel);
    check("inserted");
    for (int i = 0; i < 100; ++i) series_.AddTrendPoint(30'000 + i, i * 0.01, kLabel, false);
    check("appended after an insertion");
    // A file's points merged among them, a spike in the middle and one at
    // the end: the ranges already asked for must not be served stale.
    TrendPointBatch batch;
    // Larger again than the 99 inserted before, and out of x order, so the merge has to sort these
    // points and replace both extremes.
    batch.Add(12'000.5, 500.0, kLabel);
    batch.Add(40'000, -500.0, kLabel);
    batch.Add(5.5, 0.5, kLabel);
    series_.MergePoints(std::move(batch));
    check("merged");
    series_.SetLeftAxisAutomatic(true);
    // This form takes a run of points instead of a page number. The infinite-x point with y = 1e6
    // is in the run, yet the top stays at 500.
    EXPECT_EQ(series_.EffectiveLeftAxis(0, series_.Count()), (AxisLimits{-500.0, 500.0}));
    series_.ClearSeries();
    EXPECT_FALSE(series_.ValueRange(0, 10).Any());
    // After clearing, a single point must give 3..3, with nothing left over from the twenty
    // thousand earlier values.
    series_.AddTrendPoint(1, 3.0, kLabel, false);
    check("cleared");
}

}  // namespace
}  // namespace ohmwise::records
