#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "chart/BottomAxisLabels.h"
#include "chart/ChartCursorTool.h"
#include "chart/PageNumberTool.h"
#include "chart/TrendChartView.h"
#include "chart/TrendLine.h"
#include "records/TrendSeries.h"
#include "records/ui/TrendChartArea.h"
#include "tests/support/PaintedArea.h"
#include "tests/support/ScreenCheck.h"

namespace ohmwise::chart {

using records::ui::TrendChartArea;
namespace {

const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
constexpr const char* kLabel = "12:34:56\r\n23/01/05";

class TrendChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        area_.resize(900, 600);
        area_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    }

    // Live points with x = 1, 2, ... and y = 1.2345 + x / 100.
    void AddLive(int count, bool follow = true) {
        for (int i = 0; i < count; ++i) {
            ++next_;
            series_.AddTrendPoint(next_, 1.2345 + next_ / 100.0, kLabel, follow);
        }
    }

    TrendChartView& Chart() { return *area_.cht2; }
    ShownSeries& Series2() { return *area_.cht2->Series2; }
    PageNumberTool& PageTool() { return *area_.cht2->ChartTool2; }

    // What Qt Charts holds equals the model's shown page.
    void ExpectSeriesHoldsPage(int page) {
        const auto points = series_.PagePoints(page);
        ASSERT_EQ(Series2().Count(), static_cast<qsizetype>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            const QPointF at = Series2().At(static_cast<qsizetype>(i));
            ASSERT_EQ(at, QPointF(points[i].x, points[i].y)) << "point " << i;
        }
    }

    // The viewport position of the point at `valueIndex`, nudged right.
    QPoint ViewportPointOf(qsizetype valueIndex, int nudge = 2) {
        const TrendPoint& point = series_.Point(valueIndex);
        const QPointF inChart = Chart().Line()->MapToPosition(QPointF(point.x, point.y));
        return (inChart).toPoint() + QPoint(nudge, 0);
    }

    void MoveMouse(QPoint at) {
        QTest::mouseMove(&Chart(), at);
        QApplication::processEvents();
    }

    TrendSeries series_{kLocale};
    TrendChartArea area_{series_};
    int next_ = 0;
};

TEST_F(TrendChartTest, HoldsOnlyTheShownPage) {
    AddLive(2500);
    EXPECT_EQ(Series2().Count(), 500);
    ExpectSeriesHoldsPage(3);
    EXPECT_EQ(PageTool().Text(), "The 3 Page,Total 3 Pages");

    const struct {
        QToolButton* press;
        int page;
        int points;
        bool previous;
        bool next;
    } steps[] = {
        {PageTool().PreviousButton(), 2, 1000, true, true},
        {PageTool().PreviousButton(), 1, 1000, false, true},
        {PageTool().NextButton(), 2, 1000, true, true},
        {PageTool().NextButton(), 3, 500, true, false},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(step.press, Qt::LeftButton);
        SCOPED_TRACE("page " + std::to_string(step.page));
        EXPECT_EQ(series_.Page(), step.page);
        EXPECT_EQ(Series2().Count(), step.points);
        ExpectSeriesHoldsPage(step.page);
        EXPECT_EQ(PageTool().Text(), QStringLiteral("The %1 Page,Total 3 Pages").arg(step.page));
        EXPECT_EQ(PageTool().PreviousButton()->isEnabled(), step.previous);
        EXPECT_EQ(PageTool().NextButton()->isEnabled(), step.next);
    }
}

TEST_F(TrendChartTest, PageToolOnAnEmptyChart) {
    EXPECT_EQ(PageTool().Text(), "The 1 Page,Total 1 Pages");
    EXPECT_FALSE(PageTool().PreviousButton()->isEnabled());
    EXPECT_FALSE(PageTool().NextButton()->isEnabled());
    EXPECT_EQ(PageTool().findChild<QLabel*>("ChartTool2Text")->size(), PageNumberTool::kTextSize);

    area_.SetPageFormat(QString::fromUtf8("Стр. %d из %d"));
    EXPECT_EQ(PageTool().Text(), QString::fromUtf8("Стр. 1 из 1"));
    area_.SetPageFormat("");
    EXPECT_EQ(PageTool().Text(), "");
}

TEST_F(TrendChartTest, LivePointsFollowTheLastPage) {
    AddLive(10);
    ExpectSeriesHoldsPage(1);
    AddLive(1);  // goes to Qt Charts at once, no event loop needed
    EXPECT_EQ(Series2().Count(), 11);
    ExpectSeriesHoldsPage(1);

    AddLive(990);  // 1001 points: a second page is shown with its one point
    EXPECT_EQ(series_.Page(), 2);
    ExpectSeriesHoldsPage(2);
    EXPECT_EQ(PageTool().Text(), "The 2 Page,Total 2 Pages");
}

TEST_F(TrendChartTest, PointsOffTheShownPageLeaveItAlone) {
    AddLive(1500);
    series_.ShowPage(1);
    AddLive(3, /*follow=*/false);  // stored records do not move the chart
    EXPECT_EQ(series_.Page(), 1);
    ExpectSeriesHoldsPage(1);
    EXPECT_TRUE(PageTool().NextButton()->isEnabled());
}

TEST_F(TrendChartTest, InsertionInsideThePageReloadsIt) {
    AddLive(20);
    // Imported rows keep their numbers: they land among the existing points.
    for (int no = 1; no <= 5; ++no) series_.InsertPoint(no, -3.0, "Load");
    QApplication::processEvents();
    ExpectSeriesHoldsPage(1);
    EXPECT_EQ(Series2().At(1), QPointF(1, -3.0));  // after the live point numbered 1
    AddLive(1);
    QApplication::processEvents();
    ExpectSeriesHoldsPage(1);
}

TEST_F(TrendChartTest, ClearingEmptiesTheChart) {
    AddLive(1200);
    MoveMouse(ViewportPointOf(1100));
    ASSERT_TRUE(Chart().ChartTool1->LineVisible());
    series_.ClearSeries();
    EXPECT_EQ(Series2().Count(), 0);
    EXPECT_EQ(PageTool().Text(), "The 1 Page,Total 1 Pages");
    EXPECT_FALSE(Chart().ChartTool1->LineVisible());
    EXPECT_EQ(Chart().ChartTool1->SnappedIndex(), -1);
}

TEST_F(TrendChartTest, CursorSnapsToTheNearestPointAndWritesTheReadout) {
    AddLive(50);
    const struct {
        qsizetype index;
        int nudge;  // pixels off the point, less than half the spacing
    } cases[] = {{4, 2}, {0, -3}, {17, -2}, {49, 3}, {30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("point " + std::to_string(c.index));
        MoveMouse(ViewportPointOf(c.index, c.nudge));
        EXPECT_EQ(Chart().ChartTool1->SnappedIndex(), c.index);
        EXPECT_EQ(area_.lbl1->text(), *series_.ChartTool1SnapChange(c.index));
        EXPECT_TRUE(Chart().ChartTool1->LineVisible());
        EXPECT_NEAR(Chart().ChartTool1->LineX(),
                    Chart().Line()->MapToPosition(Series2().At(c.index)).x(), 0.5);
    }
    MoveMouse(ViewportPointOf(4));
    EXPECT_EQ(area_.lbl1->text(), "index:5 DateTime:  23/01/05 12:34:56  MainValue: 1.2845");
}

TEST_F(TrendChartTest, CursorIndexCountsTheWholeSeries) {
    AddLive(1010);  // page 2 holds points 1000..1009
    MoveMouse(ViewportPointOf(1000, -1));
    EXPECT_EQ(Chart().ChartTool1->SnappedIndex(), 1000);
    EXPECT_TRUE(area_.lbl1->text().startsWith("index:1001 DateTime:"));
}

TEST_F(TrendChartTest, CursorOverAnEmptyChartChangesNothing) {
    area_.lbl1->setText("last readout");
    QSignalSpy snaps(Chart().ChartTool1, &ChartCursorTool::SnapChange);
    for (const QPoint at : {QPoint(200, 200), QPoint(400, 250), QPoint(600, 300)}) MoveMouse(at);
    QTest::keyClick(&Chart(), Qt::Key_Right);
    EXPECT_EQ(snaps.count(), 0);
    EXPECT_EQ(area_.lbl1->text(), "last readout");
    EXPECT_FALSE(Chart().ChartTool1->LineVisible());
}

TEST_F(TrendChartTest, ReadoutStaysWhenTheMouseLeavesOrTheSnapHoldsStill) {
    AddLive(10);
    QSignalSpy snaps(Chart().ChartTool1, &ChartCursorTool::SnapChange);
    MoveMouse(ViewportPointOf(3));
    MoveMouse(ViewportPointOf(3, 1));  // same point: no new snap
    EXPECT_EQ(snaps.count(), 1);
    const QString readout = area_.lbl1->text();
    MoveMouse(QPoint(-50, -50));
    EXPECT_EQ(area_.lbl1->text(), readout);
}

TEST_F(TrendChartTest, KeysMoveTheCursorAndThePages) {
    AddLive(2100);
    Chart().setFocus();
    QTest::keyClick(&Chart(), Qt::Key_Left);  // from no snap: the page's last point
    EXPECT_EQ(Chart().ChartTool1->SnappedIndex(), 2099);
    QTest::keyClick(&Chart(), Qt::Key_Left);
    EXPECT_EQ(area_.lbl1->text(), *series_.ChartTool1SnapChange(2098));
    const struct {
        Qt::Key key;
        int page;
    } steps[] = {{Qt::Key_PageUp, 2},   {Qt::Key_Home, 1}, {Qt::Key_PageUp, 1},
                 {Qt::Key_PageDown, 2}, {Qt::Key_End, 3},  {Qt::Key_PageDown, 3}};
    for (const auto& step : steps) {
        QTest::keyClick(&Chart(), step.key);
        EXPECT_EQ(series_.Page(), step.page) << step.key;
    }
    series_.ShowPage(2);
    QTest::keyClick(&Chart(), Qt::Key_Right);  // the page changed: from its first point
    EXPECT_EQ(Chart().ChartTool1->SnappedIndex(), 1000);
}

TEST_F(TrendChartTest, LeftAxisFollowsTheSeriesLimits) {
    ValueAxis& left = *Chart().LeftAxis();
    EXPECT_EQ(left.Minimum(), -10);
    EXPECT_EQ(left.Maximum(), 10);
    series_.SetLeftAxisLimits(0, 6);
    EXPECT_EQ(left.Minimum(), 0);
    EXPECT_EQ(left.Maximum(), 6);
    series_.AddTrendPoint(1, 15, kLabel, true);  // widens the axis
    EXPECT_EQ(left.Maximum(), 15);
    series_.SetLeftAxisLimits(3, 3);  // an axis needs a span
    EXPECT_LT(left.Minimum(), 3);
    EXPECT_GT(left.Maximum(), 3);

    series_.ClearSeries();
    series_.InsertPoint(1, 2.5, kLabel);
    series_.InsertPoint(2, 7.5, kLabel);
    series_.SetLeftAxisAutomatic(true);  // the page's own values
    EXPECT_EQ(left.Minimum(), 2.5);
    EXPECT_EQ(left.Maximum(), 7.5);
    EXPECT_EQ(left.LabelFormat(), "%.4f");
}

TEST_F(TrendChartTest, LeftAxisUsesTheLocaleDecimalSeparator) {
    TrendSeries commaSeries(QLocale(QLocale::German, QLocale::Germany));
    TrendChartView chart(commaSeries);
    EXPECT_EQ(chart.AxisLocale().decimalPoint(), ",");
    EXPECT_EQ(chart.AxisLocale().toString(1234.5, 'f', 4), "1234,5000");
}

TEST_F(TrendChartTest, BottomAxisSpansThePageAndLabelsItsPoints) {
    AddLive(1300);
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 1001);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 1300);
    const auto placed = Chart().BottomLabels()->Layout();
    ASSERT_GT(placed.size(), 4u);
    EXPECT_EQ(placed.front().index, 0);
    EXPECT_EQ(placed[0].row, 0);
    EXPECT_EQ(placed[1].row, 1);
    series_.ShowPage(1);
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 1);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 1000);
}

// Each live point widens the bottom axis; the line must still hold every
// drawable point of the page, in order, with non-finite values left out. A
// reading a million times the others widens the left axis at once, which
// with the old tick interval would mean a hundred million ticks.
TEST_F(TrendChartTest, LivePointsThatMoveTheAxesKeepTheWholeLine) {
    AddLive(5);
    series_.AddTrendPoint(++next_, std::numeric_limits<double>::quiet_NaN(), kLabel, true);
    AddLive(4);
    series_.AddTrendPoint(++next_, 1e6, kLabel, true);
    ASSERT_EQ(Series2().Count(), 10);
    for (qsizetype i = 0; i < Series2().Count(); ++i) {
        const double expected = i < 5 ? i + 1 : i + 2;
        EXPECT_EQ(Series2().At(i).x(), expected) << i;
    }
    EXPECT_EQ(Series2().At(9).y(), 1e6);
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 1);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 11);
    EXPECT_GE(Chart().LeftAxis()->Maximum(), 1e6);
}

// On screen the labels' grid lines and ticks are filled as one-pixel
// rectangles; a picture (the path of printers and PDF files) gets them as
// lines. Both must cover the same pixels, at any fraction of the plot's edges.
TEST_F(TrendChartTest, GridLinesAndTicksCoverTheSamePixelsFilledOrDrawn) {
    AddLive(40);
    BottomAxisLabels& labels = *Chart().BottomLabels();
    for (const QSize size : {QSize(900, 600), QSize(733, 457), QSize(611, 389)}) {
        area_.resize(size);
        QApplication::processEvents();
        const QRectF plot = Chart().PlotArea();
        const QSize chartSize = Chart().size();
        QImage filled(chartSize, QImage::Format_ARGB32_Premultiplied);
        filled.fill(Qt::white);
        QImage drawn = filled;
        // The grid lines, a child item behind it, then the labels item.
        const auto paintAxis = [&labels](QPainter& painter) {
            labels.PaintGrid(painter);
            labels.Paint(painter);
        };
        {
            QPainter painter(&filled);
            paintAxis(painter);
        }
        QPicture picture;
        {
            QPainter painter(&picture);
            paintAxis(painter);
        }
        {
            QPainter painter(&drawn);
            picture.play(&painter);
        }
        // Down to the ticks' ends; the texts below are drawn differently.
        const int rows = static_cast<int>(plot.bottom()) + 4;
        EXPECT_EQ(filled.copy(0, 0, filled.width(), rows), drawn.copy(0, 0, drawn.width(), rows))
            << size.width() << "x" << size.height();
        int grey = 0;
        for (int x = 0; x < filled.width(); ++x) {
            grey +=
                filled.pixel(x, static_cast<int>(plot.center().y())) == QColor(200, 200, 200).rgb();
        }
        EXPECT_GT(grey, 4) << "the grid lines were painted";
        // A grid line across the plot at every tick of the left axis.
        const ValueAxis& left = *Chart().LeftAxis();
        ASSERT_GT(left.TickInterval(), 0);
        int lines = 0;
        for (double value = std::ceil(left.Minimum() / left.TickInterval()) * left.TickInterval();
             value <= left.Maximum(); value += left.TickInterval()) {
            const int row =
                static_cast<int>(std::round(Chart().Line()->MapToPosition(QPointF(0, value)).y()));
            if (row < std::floor(plot.top()) || row >= std::floor(plot.bottom())) continue;
            int across = 0;
            for (int x = static_cast<int>(plot.left()) + 1; x < plot.right() - 1; ++x) {
                across += filled.pixel(x, row) == QColor(200, 200, 200).rgb();
            }
            EXPECT_GT(across, plot.width() / 2) << "tick " << value;
            ++lines;
        }
        EXPECT_GE(lines, 3) << size.width() << "x" << size.height();
    }
}

// On screen each label is a picture of its text, made once: a new font must
// make new pictures, and a picture must sit inside its label's box.
TEST_F(TrendChartTest, LabelPicturesFollowTheFontAndStayInTheirBoxes) {
    for (int i = 1; i <= 40; ++i) {
        const std::string label = "10:00:" + std::to_string(10 + i) + "\r\n23/01/05";
        series_.AddTrendPoint(i, i, label, true);
    }
    BottomAxisLabels& labels = *Chart().BottomLabels();
    // The height of the first band of ink under the ticks (the top line of
    // the upper row), and whether every ink pixel lies in a label's box.
    const auto paintLabels = [&](int* firstLineHeight, bool* insideBoxes) {
        QApplication::processEvents();
        const QRectF plot = Chart().PlotArea();
        QImage image(Chart().size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            labels.Paint(painter);
        }
        const auto placed = labels.Layout();
        ASSERT_GT(placed.size(), 3u);
        const int firstRow = static_cast<int>(plot.bottom()) + 4;
        *firstLineHeight = 0;
        *insideBoxes = true;
        bool inBand = false, bandDone = false;
        for (int y = firstRow; y < image.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
                ink = true;
                const bool inABox = std::any_of(placed.begin(), placed.end(), [x](const auto& l) {
                    return x >= std::floor(l.left) - 1 && x <= std::ceil(l.right) + 1;
                });
                if (!inABox) *insideBoxes = false;
            }
            if (ink && !bandDone) {
                inBand = true;
                ++*firstLineHeight;
            } else if (inBand) {
                bandDone = true;
            }
        }
    };
    int before = 0, after = 0;
    bool inside = false;
    paintLabels(&before, &inside);
    EXPECT_TRUE(inside);
    ASSERT_GT(before, 4);
    QFont larger = labels.Font();
    larger.setPixelSize(labels.Font().pixelSize() * 2);
    labels.SetFont(larger);
    paintLabels(&after, &inside);
    EXPECT_TRUE(inside);
    EXPECT_GE(after, before * 3 / 2) << "the labels kept their pictures in the old font";

    // A point inserted before the others moves their labels along: each
    // box is as wide as its own text, in the new font.
    series_.InsertPoint(0.5, 3, "A much longer label than the others\r\n23/01/05");
    QApplication::processEvents();
    const QFontMetricsF metrics(labels.Font());
    bool longOnePlaced = false;
    for (const PlacedLabel& label : labels.Layout()) {
        const QStringList lines = series_.LabelText(label.index).split(QStringLiteral("\r\n"));
        double width = 0;
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        EXPECT_EQ(label.right - label.left, std::ceil(width)) << "label " << label.index;
        longOnePlaced |= lines.front().startsWith(QStringLiteral("A much"));
    }
    EXPECT_TRUE(longOnePlaced);
}

// On the time axis a page that runs past midnight puts the date under every
// label. Paged away from such a page to one within a day, the labels must
// take the date again once a point carries that page into the next day.
TEST_F(TrendChartTest, LabelsTakeTheDateWhenTheShownPageRunsPastMidnight) {
    series_.SetXAxis(XAxisKind::TimeOfDay);
    BottomAxisLabels& labels = *Chart().BottomLabels();
    const QDateTime start(QDate(2027, 1, 1), QTime(23, 50, 0));
    const auto add = [&](int x, const QDateTime& at, bool follow) {
        const std::string label =
            at.toString(QStringLiteral("hh:mm:ss\r\nyyyy-MM-dd")).toStdString();
        series_.AddTimedTrendPoint(
            x, 1.0,
            decode::WallClock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch())), label,
            follow);
        QApplication::processEvents();
    };
    // Page 1 runs from one day into the next; page 2 fills behind it.
    for (int x = 1; x <= TrendSeries::MaxPointsPerPage; ++x) add(x, start.addSecs(x * 60), true);
    ASSERT_TRUE(series_.PageCrossesMidnight(1));
    const int firstOfPage2 = TrendSeries::MaxPointsPerPage + 1;
    for (int x = firstOfPage2; x < firstOfPage2 + 5; ++x) add(x, start.addDays(1), false);
    ASSERT_EQ(series_.Page(), 1);

    series_.ShowPage(2);
    QApplication::processEvents();
    ASSERT_FALSE(series_.PageCrossesMidnight(2));
    ASSERT_FALSE(labels.Layout().empty());  // measured as the chart paints them
    add(firstOfPage2 + 5, start.addDays(2), true);
    ASSERT_EQ(series_.Page(), 2);
    ASSERT_TRUE(series_.PageCrossesMidnight(2));

    // Each box as wide as its label's longer line: the date's.
    const QFontMetricsF metrics(labels.Font());
    const auto placed = labels.Layout();
    ASSERT_FALSE(placed.empty());
    for (const PlacedLabel& label : placed) {
        const QStringList lines = series_.AxisLabelText(label.index).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 2) << "label " << label.index;
        double width = 0;
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        EXPECT_EQ(label.right - label.left, std::ceil(width)) << "label " << label.index;
    }
}

// The viewport does not fill itself first, since the chart's white covers
// all of it but a border; the view fills that border in the window's colour.
TEST_F(TrendChartTest, TheBorderAroundTheChartHasTheViewportsColour) {
    AddLive(5);
    QApplication::processEvents();
    QWidget& viewport = Chart();
    const QImage shot = viewport.grab().toImage();
    const QColor border = viewport.palette().color(viewport.backgroundRole());
    ASSERT_NE(border, QColor(Qt::white));
    const int right = shot.width() - 1, bottom = shot.height() - 1;
    for (const QPoint at : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                            QPoint(right, bottom), QPoint(right / 2, 0), QPoint(0, bottom / 2)}) {
        EXPECT_EQ(shot.pixelColor(at), border) << at.x() << "," << at.y();
    }
    const QPoint origin = QPoint(0, 0);
    const QPointF plotCorner = Chart().PlotArea().topLeft();
    const QPoint inside = origin + QPoint(static_cast<int>(plotCorner.x()) + 20,
                                          static_cast<int>(plotCorner.y()) - 3);
    EXPECT_EQ(shot.pixelColor(inside), QColor(Qt::white));
}

// The axis line is the labels item's, not Qt Charts' bottom axis (hidden,
// so that live points do not rebuild it): it must still run along the
// whole bottom edge when no left grid line falls there.
TEST_F(TrendChartTest, BottomAxisLineRunsAlongThePlotWithoutAGridLineUnderIt) {
    series_.InsertPoint(1, 2.37, kLabel);
    series_.InsertPoint(2, 7.61, kLabel);
    series_.SetLeftAxisAutomatic(true);
    QApplication::processEvents();
    ASSERT_EQ(Chart().LeftAxis()->Minimum(), 2.37);
    ASSERT_FALSE(Chart().BottomAxis()->LabelsVisible());
    const QImage shot = Chart().grab().toImage();
    const QRectF plot = Chart().PlotArea();
    const QPoint origin = QPoint(0, 0);
    const int row = origin.y() + static_cast<int>(std::floor(plot.bottom()));
    const int left = origin.x() + static_cast<int>(std::ceil(plot.left()));
    const int right = origin.x() + static_cast<int>(std::floor(plot.right()));
    const auto paintedIn = [&](int y) {
        int painted = 0;
        for (int x = left; x < right; ++x) painted += shot.pixel(x, y) != qRgb(255, 255, 255);
        return painted;
    };
    EXPECT_EQ(paintedIn(row), right - left);
    EXPECT_LT(paintedIn(row - 3), (right - left) / 2) << "a grid line lies just above the edge";
}

// A live point repaints the plot and the label rows under it; the title
// keeps its pixels (shaping it again for every reading cost more than the
// line).
TEST_F(TrendChartTest, ALivePointRepaintsThePlotAndNotTheTitleOrTheLeftLabels) {
    // Enough labels that a new point makes the crowded ones give way.
    for (int i = 1; i <= 60; ++i) {
        series_.AddTrendPoint(++next_, i % 7, "10:00:" + std::to_string(10 + i) + "\r\n23/01/05",
                              true);
    }
    QTest::qWait(50);
    support::PaintedArea painted(&Chart());
    const QPoint origin = QPoint(0, 0);
    for (int reading = 61; reading <= 66; ++reading) {
        SCOPED_TRACE(reading);
        painted.region = QRegion();
        series_.AddTrendPoint(++next_, reading % 7,
                              "10:00:" + std::to_string(10 + reading) + "\r\n23/01/05", true);
        QTest::qWait(50);
        const QRectF plot = Chart().PlotArea();
        const QRect title(origin.x(), origin.y(), Chart().width(),
                          static_cast<int>(plot.top()) - 8);
        const QRect newest(origin.x() + static_cast<int>(plot.right()) - 2,
                           origin.y() + static_cast<int>(plot.top()), 2,
                           static_cast<int>(plot.height()));
        EXPECT_TRUE(painted.region.contains(newest));
        EXPECT_FALSE(painted.region.intersects(title));
        // Nor the left axis' texts beside the plot, down to the lowest,
        // which the first bottom label reaches under.
        const QRect leftLabels(origin.x(), origin.y() + static_cast<int>(plot.top()) + 4,
                               static_cast<int>(plot.left()) - 6,
                               static_cast<int>(plot.height()) + 6);
        EXPECT_FALSE(painted.region.intersects(leftLabels));
        // What the screen shows is what painting the chart afresh gives.
        EXPECT_EQ(support::ShownOnScreen(Chart()), support::PaintedAfresh(Chart()));
    }
}

// Points that come while the chart cannot be seen are drawn, all of them,
// when it shows again: nothing stale, the axis spanning them.
TEST_F(TrendChartTest, PointsWhileHiddenShowWhenTheChartShowsAgain) {
    AddLive(30);
    QTest::qWait(50);
    area_.hide();
    AddLive(25);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 55) << "the model follows while hidden";
    area_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    QTest::qWait(50);
    EXPECT_EQ(support::ShownOnScreen(Chart()), support::PaintedAfresh(Chart()));
    const QImage shot = Chart().grab().toImage();
    // The newest point is drawn where the axes put it now.
    const QPoint newest = Chart().Line()->MapToPosition(Series2().At(54)).toPoint();
    bool traced = false;
    for (int dx = -2; dx <= 0 && !traced; ++dx) {
        for (int dy = -2; dy <= 2 && !traced; ++dy) {
            traced = shot.pixelColor(newest + QPoint(dx, dy)) == TrendChartView::kSeriesColour;
        }
    }
    EXPECT_TRUE(traced);
}

// The trace is drawn by our own item: it must join the points where the
// axes put them, two pixels wide at any slope, and stay inside the plot when
// a zoom leaves points outside.
TEST_F(TrendChartTest, TheTraceJoinsThePointsAndStaysInsideThePlot) {
    series_.SetLeftAxisLimits(0, 4);
    for (const double y : {1.0, 3.0, 2.0, 4.0, 0.5, 3.5})
        series_.AddTrendPoint(++next_, y, kLabel, true);
    const auto toViewport = [this](QPointF chartPoint) { return (chartPoint).toPoint(); };
    const auto isTrace = [](const QImage& image, QPoint at) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (image.rect().contains(p) &&
                    image.pixelColor(p) == TrendChartView::kSeriesColour) {
                    return true;
                }
            }
        }
        return false;
    };
    QImage shot = Chart().grab().toImage();
    for (qsizetype i = 0; i + 1 < Series2().Count(); ++i) {
        const QPointF a = Chart().Line()->MapToPosition(Series2().At(i));
        const QPointF b = Chart().Line()->MapToPosition(Series2().At(i + 1));
        for (const double t : {0.25, 0.5, 0.75}) {
            EXPECT_TRUE(isTrace(shot, toViewport(a + (b - a) * t)))
                << "segment " << i << " at " << t;
        }
        // Across a steep segment a row meets it, across a flat one a column.
        const QPoint middle = toViewport((a + b) / 2);
        const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
        int across = 0;
        for (int d = -6; d <= 6; ++d) {
            const QPoint p = middle + (steep ? QPoint(d, 0) : QPoint(0, d));
            across += shot.pixelColor(p) == TrendChartView::kSeriesColour;
        }
        EXPECT_GE(across, 2) << "segment " << i;
    }
    // Halfway between two segments, well off the line, nothing is drawn.
    const QPointF first = Chart().Line()->MapToPosition(Series2().At(0));
    EXPECT_FALSE(isTrace(shot, toViewport(first + QPointF(0, -40))));

    const QRectF plot = Chart().PlotArea();
    Chart().ZoomTo(QRectF(plot.center() - QPointF(plot.width() / 6, plot.height() / 6),
                          plot.center() + QPointF(plot.width() / 6, plot.height() / 6)));
    ASSERT_TRUE(Chart().IsZoomed());
    QApplication::processEvents();
    shot = Chart().grab().toImage();
    // The zoomed left axis' labels may be wider: the plot of now counts.
    const QRectF zoomedPlot = Chart().PlotArea();
    const QRect inside(toViewport(zoomedPlot.topLeft()), toViewport(zoomedPlot.bottomRight()));
    int traced = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y) != TrendChartView::kSeriesColour) continue;
            ASSERT_TRUE(inside.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
            ++traced;
        }
    }
    EXPECT_GT(traced, 0);
}

// On the time axis a pause in the stream is a break in the trace, not a
// straight line across it; on the record axis the same points join up.
TEST_F(TrendChartTest, APauseOnTheTimeAxisBreaksTheTrace) {
    series_.SetLeftAxisLimits(0, 2);
    const QDateTime start(QDate(2027, 1, 4), QTime(10, 0, 0));
    const auto add = [&](int x, qint64 ms) {
        series_.AddTimedTrendPoint(x, 1.0,
                                   decode::WallClock::time_point(
                                       std::chrono::milliseconds(start.toMSecsSinceEpoch() + ms)),
                                   kLabel, true);
    };
    // Twenty readings a second apart, ten minutes of nothing, twenty more.
    for (int i = 0; i < 20; ++i) add(i + 1, i * 1000);
    for (int i = 0; i < 20; ++i) add(i + 21, 600'000 + i * 1000);
    const auto traceAcross = [this](double fromX, double toX) {
        QApplication::processEvents();
        const QImage shot = Chart().grab().toImage();
        const QPointF from = Chart().Line()->MapToPosition(QPointF(fromX, 1.0));
        const QPointF to = Chart().Line()->MapToPosition(QPointF(toX, 1.0));
        int traced = 0, columns = 0;
        for (int x = static_cast<int>(from.x()) + 3; x < static_cast<int>(to.x()) - 3; ++x) {
            ++columns;
            for (int dy = -2; dy <= 2; ++dy) {
                if (shot.pixelColor(x, static_cast<int>(from.y()) + dy) ==
                    TrendChartView::kSeriesColour) {
                    ++traced;
                    break;
                }
            }
        }
        return std::pair(traced, columns);
    };
    series_.SetXAxis(XAxisKind::TimeOfDay);
    const double last = series_.PlotX(series_.Point(19));
    const double next = series_.PlotX(series_.Point(20));
    const auto [acrossGap, gapColumns] = traceAcross(last, next);
    ASSERT_GT(gapColumns, 100);
    EXPECT_EQ(acrossGap, 0) << "a line drawn across the pause";
    // Within a run the readings are joined.
    const auto [withinRun, runColumns] =
        traceAcross(series_.PlotX(series_.Point(21)), series_.PlotX(series_.Point(39)));
    ASSERT_GT(runColumns, 0);
    EXPECT_EQ(withinRun, runColumns);

    series_.SetXAxis(XAxisKind::RecordNumber);
    const auto [joined, columns] = traceAcross(20, 21);
    ASSERT_GT(columns, 0);
    EXPECT_EQ(joined, columns);
}

TEST_F(TrendChartTest, RectangleZoomAndItsReset) {
    AddLive(100);
    const QRectF plot = Chart().PlotArea();
    const auto toViewport = [this](QPointF chartPoint) { return (chartPoint).toPoint(); };
    const QPoint from = toViewport(plot.topLeft() + QPointF(plot.width() / 4, 10));
    const QPoint to = toViewport(plot.center());
    QTest::mousePress(&Chart(), Qt::LeftButton, {}, from);
    MoveMouse(to);
    QTest::mouseRelease(&Chart(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(Chart().IsZoomed());
    EXPECT_GT(Chart().BottomAxis()->Minimum(), 10);
    EXPECT_LT(Chart().BottomAxis()->Maximum(), 60);
    EXPECT_GT(Chart().LeftAxis()->Minimum(), -10);

    AddLive(1);  // the zoomed view stays while points arrive
    EXPECT_LT(Chart().BottomAxis()->Maximum(), 60);
    QTest::mouseClick(&Chart(), Qt::RightButton, {}, to);
    EXPECT_FALSE(Chart().IsZoomed());
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 1);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 101);

    // Dragging to the left undoes a zoom too.
    Chart().ZoomTo(QRectF(plot.center(), plot.bottomRight()));
    ASSERT_TRUE(Chart().IsZoomed());
    QTest::mousePress(&Chart(), Qt::LeftButton, {}, to);
    MoveMouse(from);
    QTest::mouseRelease(&Chart(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(Chart().IsZoomed());
    // A click without a drag does not zoom.
    QTest::mouseClick(&Chart(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(Chart().IsZoomed());
}

// Zoomed out to all of 40,000 noisy points: every pixel column of the plot
// shows the trace from the smallest to the largest of the points in it, and
// nothing beyond what its neighbours' points reach (the joins between
// columns).
TEST_F(TrendChartTest, AllPointsDrawEachColumnFromItsSmallestToItsLargestPoint) {
    series_.SetLeftAxisLimits(-2, 2);
    uint32_t random = 99;
    for (int i = 0; i < 40'000; ++i) {
        random = random * 1103515245u + 12345u;
        const double noise = static_cast<double>(random >> 16) / 65536.0 - 0.5;
        series_.AddTrendPoint(++next_, std::sin(i / 3000.0) + noise * (i % 5000 < 200 ? 2 : 0.3),
                              kLabel, true);
    }
    ASSERT_EQ(Series2().Count(), 1000);  // the page Series2 holds
    QTest::keyClick(&Chart(), Qt::Key_Minus);
    ASSERT_TRUE(Chart().ShowsAll());
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 1);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 40'000);
    QApplication::processEvents();
    const QImage shot = support::ShownOnScreen(Chart());
    const QRectF plot = Chart().PlotArea();
    const QPoint origin = QPoint(0, 0);
    // Per column of the viewport: the rows of the points mapped into it.
    const int left = static_cast<int>(std::ceil(plot.left())) + 1;
    const int right = static_cast<int>(std::floor(plot.right())) - 1;
    std::vector<double> top(static_cast<size_t>(right + 2), 1e9), bottom(top.size(), -1e9);
    for (qsizetype i = 0; i < series_.Count(); ++i) {
        const TrendPoint& point = series_.Point(i);
        const QPointF at = Chart().Line()->MapToPosition(QPointF(point.x, point.y));
        const int column = static_cast<int>(std::floor(at.x()));
        if (column < left - 1 || column > right + 1) continue;
        top[static_cast<size_t>(column)] = std::min(top[static_cast<size_t>(column)], at.y());
        bottom[static_cast<size_t>(column)] = std::max(bottom[static_cast<size_t>(column)], at.y());
    }
    const auto blue = [&](int x, int y) {
        return shot.pixelColor(origin + QPoint(x, y)) == TrendChartView::kSeriesColour;
    };
    for (int x = left; x <= right; ++x) {
        const auto c = static_cast<size_t>(x);
        if (top[c] > bottom[c]) continue;  // no point in this column
        // The column's own extremes are drawn (the pen may round a pixel off).
        const auto near = [&](double y) {
            const int row = static_cast<int>(std::floor(y));
            return blue(x, row - 1) || blue(x, row) || blue(x, row + 1);
        };
        ASSERT_TRUE(near(top[c])) << "column " << x << " largest";
        ASSERT_TRUE(near(bottom[c])) << "column " << x << " smallest";
        // Nothing above or below what it and its neighbours reach.
        const double reachTop = std::min({top[c - 1], top[c], top[c + 1]}) - 2;
        const double reachBottom = std::max({bottom[c - 1], bottom[c], bottom[c + 1]}) + 2;
        for (int y = static_cast<int>(plot.top()) + 1; y < static_cast<int>(plot.bottom()); ++y) {
            if (y >= reachTop && y <= reachBottom) continue;
            ASSERT_FALSE(blue(x, y)) << "column " << x << " row " << y;
        }
    }
    // No label per point for forty pages of them; back to the page with "+".
    EXPECT_EQ(Chart().BottomLabels()->Layout().size(), 0u);
    QTest::keyClick(&Chart(), Qt::Key_Plus);
    EXPECT_FALSE(Chart().ShowsAll());
    EXPECT_EQ(Chart().BottomAxis()->Minimum(), 39'001);
    EXPECT_FALSE(Chart().BottomLabels()->Layout().empty());
}

// With all points shown the cursor snaps to any of them, zoom narrows the
// span and its reset shows all again; paging by key goes back to the pages.
TEST_F(TrendChartTest, CursorAndZoomOverAllPoints) {
    AddLive(5000);
    Chart().ShowAllPoints();
    QApplication::processEvents();
    MoveMouse(ViewportPointOf(1234, 0));
    EXPECT_NEAR(static_cast<double>(Chart().ChartTool1->SnappedIndex()), 1234, 10);
    EXPECT_TRUE(series_.Readout().startsWith(
        QStringLiteral("index:%1 ").arg(Chart().ChartTool1->SnappedIndex() + 1)));

    const QRectF plot = Chart().PlotArea();
    Chart().ZoomTo(
        QRectF(plot.left() + plot.width() / 2, plot.top(), plot.width() / 10, plot.height()));
    ASSERT_TRUE(Chart().IsZoomed());
    EXPECT_NEAR(Chart().BottomAxis()->Minimum(), 2500, 10);
    EXPECT_NEAR(Chart().BottomAxis()->Maximum(), 3000, 10);
    QTest::keyClick(&Chart(), Qt::Key_Escape);
    EXPECT_FALSE(Chart().IsZoomed());
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 5000);

    AddLive(1);  // live points stay in the span of all
    EXPECT_TRUE(Chart().ShowsAll());
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 5001);
    QTest::keyClick(&Chart(), Qt::Key_Home);
    EXPECT_FALSE(Chart().ShowsAll());
    EXPECT_EQ(series_.Page(), 1);
    EXPECT_EQ(Chart().BottomAxis()->Maximum(), 1000);
}

TEST_F(TrendChartTest, LookOfTheChart) {
    EXPECT_EQ(Series2().Pen().width(), 2);
    EXPECT_EQ(Series2().Color(), QColor(0, 128, 255));
    EXPECT_FALSE(Series2().PointsVisible());
    EXPECT_FALSE(Series2().PointLabelsVisible());
    EXPECT_TRUE(Chart().TitleFont().bold());
    EXPECT_EQ(Chart().TitleFont().pixelSize(), TrendChartView::kTitlePixels);
    EXPECT_EQ(Chart().Title(), "The Current Function Data Record");
    area_.SetChartTitle(QString::fromUtf8("Запись текущей функции"));
    EXPECT_EQ(Chart().Title(), QString::fromUtf8("Запись текущей функции"));
    area_.SetChartTitle("");
    EXPECT_EQ(Chart().Title(), "");
    EXPECT_TRUE(Chart().ChartTool1->Active());
    EXPECT_TRUE(Chart().ChartTool1->Snap());
}

// A chart too narrow for the readout beside the tools gives it a line of its
// own under them, as wide as the chart; with room again it goes back.
TEST_F(TrendChartTest, TheReadoutKeepsRoomOnANarrowChart) {
    AddLive(50);
    for (const int width : {900, 520, 900}) {
        SCOPED_TRACE(width);
        area_.resize(width, 600);
        QApplication::processEvents();
        MoveMouse(ViewportPointOf(10));
        MoveMouse(ViewportPointOf(20));
        QApplication::processEvents();
        ASSERT_FALSE(area_.lbl1->text().isEmpty());
        EXPECT_TRUE(area_.lbl1->isVisible());
        EXPECT_EQ(area_.lbl1->parentWidget() == area_.Panel5, width == 900);
        const QFontMetrics metrics(area_.lbl1->font());
        const int needed = metrics.horizontalAdvance(area_.lbl1->text()) / 2;  // two lines at most
        EXPECT_GE(area_.lbl1->width(), needed) << area_.lbl1->width();
        EXPECT_LE(area_.lbl1->geometry().bottom(), area_.cht2->geometry().top())
            << "the readout lies over the chart";
    }
}

TEST_F(TrendChartTest, ToolBarButtons) {
    EXPECT_EQ(area_.Panel5->height(), TrendChartArea::kToolBarHeight);
    const struct {
        QToolButton* button;
        const char* text;
        void (TrendChartArea::*signal)();
    } cases[] = {
        {area_.spBtnSaveBmp, "Save BMP", &TrendChartArea::SaveBmpClicked},
        {area_.spBtnViewBmp, "Print View", &TrendChartArea::ViewBmpClicked},
        {area_.spBtnRefersh, "Refresh", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.button->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(c.button->width(), TrendChartArea::kButtonWidth);
        EXPECT_FALSE(c.button->accessibleName().isEmpty());
        if (c.signal == nullptr) continue;
        QSignalSpy spy(&area_, c.signal);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             &Chart(), area_.lbl1, PageTool().PreviousButton(), PageTool().NextButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(area_.lbl1->text().isEmpty());
}

}  // namespace
}  // namespace ohmwise::chart
