// The bar graph widget: where it paints the reading, and that no state of
// the model can make it hang or paint off the axis.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "display/LinearGaugeView.h"
#include "tests/support/PaintedArea.h"
#include "tests/support/ScreenCheck.h"

namespace ohmwise::display {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The row through the middle of the red band.
constexpr int kRedBandRow = 8;

// Accepts a range of reds, so a gradient still counts, while white and grey fail on their green
// and blue.
bool IsRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

// First and last column with red in the band's row, if any.
std::optional<std::pair<int, int>> RedExtent(const QImage& image) {
    std::optional<std::pair<int, int>> extent;
    for (int x = 0; x < image.width(); ++x) {
        if (!IsRed(image.pixel(x, kRedBandRow))) continue;
        // Set once at the first red column; the line below then moves the end on at each further
        // one. Gaps between red columns go unnoticed.
        if (!extent) extent.emplace(x, x);
        extent->second = x;
    }
    return extent;
}

// A plain gauge: green over the whole axis and the hand at the low end. The red band keeps
// GaugeState's defaults until a test sets it.
GaugeState Scale(double minimum, double maximum, double step) {
    GaugeState state;
    state.minimum = state.greenStart = state.hand = minimum;
    state.maximum = state.greenEnd = maximum;
    state.majorStep = step;
    return state;
}

class GaugeView : public ::testing::Test {
protected:
    // A fixed size, because the tests read fixed rows: row 8 for the red band, and rows 23 to 33
    // for the labels.
    GaugeView() { view.resize(468, 50); }

    QImage Render(const GaugeState& state) {
        view.SetState(state);
        return view.grab().toImage();
    }

    LinearGaugeView view;
};

// The expected ends are in axis order, left before right, whichever way the reading runs: red from
// 0 to -3 is expected from -3 to 0.
struct RedCase {
    double minimum, maximum, step;
    double redStart, redEnd;
    double expectFrom, expectTo;  // values at the ends of the painted band
};

void PrintTo(const RedCase& c, std::ostream* os) {
    *os << "red " << c.redStart << ".." << c.redEnd << " on " << c.minimum << ".." << c.maximum;
}

class GaugeRedBand : public GaugeView, public ::testing::WithParamInterface<RedCase> {};

TEST_P(GaugeRedBand, SpansTheReadingOnTheAxis) {
    const RedCase& c = GetParam();
    GaugeState state = Scale(c.minimum, c.maximum, c.step);
    state.redStart = c.redStart;
    state.redEnd = c.redEnd;
    // Render has to come first, as it sets the state that ValueToX uses below.
    const auto extent = RedExtent(Render(state));
    ASSERT_TRUE(extent.has_value());
    EXPECT_NEAR(extent->first, view.ValueToX(c.expectFrom), 1.5);
    // The extent holds the last red column itself, whose right edge lies one pixel further on.
    EXPECT_NEAR(extent->second + 1, view.ValueToX(c.expectTo), 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, GaugeRedBand,
    ::testing::Values(RedCase{-6, 6, 3, 0, 4.5, 0, 4.5},         // positive, from zero
                      RedCase{-6, 6, 3, 0, -3, -3, 0},           // negative: left of zero
                      RedCase{0, 600, 100, 0, 229.4, 0, 229.4},  // VAC
                      RedCase{0, 6, 1, 0, 9.5, 0, 6},            // beyond the range: clamped
                      RedCase{-1000, -500, 100, -700, -600, -700, -600},
                      RedCase{0, 100, 10, 0, kInf, 0, 100}));

TEST_F(GaugeView, AnEmptyReadingPaintsNoRed) {
    GaugeState state = Scale(-6, 6, 3);
    state.redStart = state.redEnd = 0;
    EXPECT_FALSE(RedExtent(Render(state)).has_value());
    // An end that is not a number gives no band, unlike an infinite one, which is clamped to the
    // end of the axis.
    state.redEnd = kNaN;
    EXPECT_FALSE(RedExtent(Render(state)).has_value());
}

TEST_F(GaugeView, TheAxisRunsLeftToRightWithinTheView) {
    view.SetState(Scale(-1000, 1000, 250));
    const double left = view.ValueToX(-1000);
    const double zero = view.ValueToX(0);
    const double right = view.ValueToX(1000);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, zero);
    EXPECT_LT(zero, right);
    EXPECT_LE(right, view.width());
    // Zero is halfway between -1000 and 1000, so it has to fall in the middle of the axis.
    EXPECT_NEAR(zero, (left + right) / 2, 0.5);
}

// Whatever the model holds, painting ends and stays inside the view.
TEST_F(GaugeView, PaintsAnyStateWithinBounds) {
    auto with = [](double minimum, double maximum, double step, double red, double hand) {
        GaugeState state = Scale(minimum, maximum, step);
        state.redEnd = red;
        state.hand = hand;
        return state;
    };
    // Equal, reversed, infinite and NaN ends, steps that are zero, negative or far too small, and
    // a red end or hand off the axis.
    const std::vector<GaugeState> states{with(5, 5, 1, 3, 5),
                                         with(6, -6, 3, 2, -6),
                                         with(0, 60, 0, 33, 0),
                                         with(0, 100, 1e-12, 50, 0),
                                         with(0, 100, kNaN, kNaN, 0),
                                         with(kNaN, kNaN, kNaN, 1, kNaN),
                                         with(-kInf, kInf, 10, kInf, 0),
                                         with(-1e308, 1.7e308, 1e307, 1e300, -1e308),
                                         with(0, 100, -10, -50, 200),
                                         with(-5e-324, 5e-324, 5e-324, 0, 0)};
    for (const GaugeState& state : states) {
        SCOPED_TRACE(::testing::Message()
                     << state.minimum << ".." << state.maximum << " step " << state.majorStep);
        const QImage image = Render(state);
        EXPECT_EQ(image.size(), view.size());
        EXPECT_LE(view.Scale().MajorTicks().size(),
                  static_cast<size_t>(GaugeScale::kMaxMajorTicks));
        // NaN is added to each state's own values: whatever is asked for, the answer must be an x
        // inside the view.
        for (double value : {state.minimum, state.maximum, state.redEnd, state.hand, kNaN}) {
            const double x = view.ValueToX(value);
            EXPECT_GE(x, 0);
            EXPECT_LE(x, view.width());
        }
    }
}

// A reading repaints the red band and the hand, not the axis' labels under
// them (the hidden axis title carries the reading's text too); what the
// screen then shows is what painting the gauge afresh gives, also when the
// title is shown.
TEST_F(GaugeView, AReadingRepaintsTheBandAndTheHandAlone) {
    GaugeState state = Scale(-60, 60, 30);
    state.greenStart = -50;
    state.greenEnd = 55;
    state.redStart = 0;
    view.SetState(state);
    view.show();
    // The pixels are read from the screen below, so the window must really be there first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto onScreen = [this] {
        // Reads what is on the screen. grab would paint the whole widget again and so hide old
        // pixels that a partial repaint left behind.
        return view.screen()->grabWindow(view.winId()).toImage();
    };
    support::PaintedArea painted(&view);
    const QRect labels(0, 23, view.width(), 11);  // from the labels' top
    // Red end and hand. Each pair differs from the one before it, so something has to repaint
    // every time, and the NaN pairs take away the hand and the band in turn.
    const std::pair<double, double> readings[] = {
        {40, 40}, {-20, -20}, {5, kNaN}, {kNaN, 10}, {59.5, 59.5}, {-60, -60}, {0, 0}};
    for (const bool titled : {false, true}) {
        state.axisTitleVisible = titled;
        for (const auto& [redEnd, hand] : readings) {
            SCOPED_TRACE(::testing::Message()
                         << "red end " << redEnd << ", hand " << hand << ", title " << titled);
            // Cleared before each change, so that the region holds only what this one reading
            // repainted.
            painted.region = QRegion();
            state.redEnd = redEnd;
            state.hand = hand;
            state.axisTitle = std::to_string(redEnd);
            view.SetState(state);
            // Painting waits for the event loop, so nothing is in the region straight after
            // SetState.
            QTest::qWait(30);
            EXPECT_FALSE(painted.region.isEmpty());
            // A title that is shown changes its text with the reading, so the labels' rows are
            // left unchecked then.
            if (!titled) {
                EXPECT_FALSE(painted.region.intersects(labels));
            }
            // A gradient filled from another first column may round a channel
            // one step the other way.
            EXPECT_LE(support::LargestChannelDifference(support::ShownOnScreen(view),
                                                        support::PaintedAfresh(view)),
                      1);
        }
    }
    // A new scale is a new axis: all of it repaints.
    painted.region = QRegion();
    view.SetState(Scale(0, 600, 100));
    QTest::qWait(30);
    EXPECT_TRUE(painted.region.contains(view.rect()));
    const QImage shown = onScreen();
    int ink = 0;
    for (int y = labels.top(); y <= labels.bottom(); ++y) {
        // Adds one for each dark pixel in the labels' rows; blank rows would mean that the new
        // axis lost its labels.
        for (int x = 0; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 100;
    }
    EXPECT_GT(ink, 20) << "the labels under the axis";
}

TEST_F(GaugeView, DescribesTheReadingForScreenReaders) {
    // The description's numbers follow the default locale; with a decimal comma 4.5 would read
    // differently. It is set before SetState and put back at the end, which a failed EXPECT still
    // reaches.
    QLocale::setDefault(QLocale::c());
    GaugeState state = Scale(-6, 6, 3);
    state.redEnd = 4.5;
    view.SetState(state);
    EXPECT_EQ(view.accessibleDescription(), "Reading 4.5 on a scale from -6 to 6");
    QLocale::setDefault(QLocale::system());
}

// The numbers all differ from one another, and so do the two flags, so a field copied from the
// wrong property shows up.
TEST(GaugeStateOf, CopiesEveryPropertyOfTheModelGauge) {
    decode::LcdModel model;
    decode::LinearGauge& gauge = model.Series1;
    gauge.SetScale(-60, 60);
    gauge.SetGreenBand(-50, 55);
    gauge.SetRedBand(1, 12.5);
    gauge.SetHand(-40);
    gauge.SetMajorStep(15);
    gauge.SetAxisTitle("12.50");
    gauge.SetAxisTitleVisible(true);
    gauge.SetMinorTicksVisible(false);

    const GaugeState state = GaugeState::Of(gauge);
    EXPECT_EQ(state.minimum, -60);
    EXPECT_EQ(state.maximum, 60);
    EXPECT_EQ(state.greenStart, -50);
    EXPECT_EQ(state.greenEnd, 55);
    EXPECT_EQ(state.redStart, 1);
    EXPECT_EQ(state.redEnd, 12.5);
    EXPECT_EQ(state.hand, -40);
    EXPECT_EQ(state.majorStep, 15);
    EXPECT_EQ(state.axisTitle, "12.50");
    EXPECT_TRUE(state.axisTitleVisible);
    EXPECT_FALSE(state.minorTicksVisible);
}

}  // namespace
}  // namespace ohmwise::display
