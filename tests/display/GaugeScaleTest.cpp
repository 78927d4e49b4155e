// The gauge scale: value to pixel mapping and ticks, for the scales the
// range table gives and for anything else the model may hold.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

#include "display/GaugeScale.h"

namespace ohmwise::display {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLeft = 10;
constexpr double kRight = 460;

struct ScaleCase {
    double minimum, maximum;
};

// GoogleTest finds this by argument lookup and prints a failing case as its ends instead of raw
// bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.minimum << ".." << c.maximum;
}

class GaugeScaleMapping : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(GaugeScaleMapping, IsMonotonicAndClampsToTheAxis) {
    // The step of 1 only matters for ticks; the mapping under test depends on the ends.
    const GaugeScale scale(GetParam().minimum, GetParam().maximum, 1);
    const double low = scale.Low();
    const double high = scale.High();
    EXPECT_DOUBLE_EQ(scale.ToPixel(low, kLeft, kRight), kLeft);
    EXPECT_DOUBLE_EQ(scale.ToPixel(high, kLeft, kRight), kRight);

    // A sweep from well below the scale to well above it, in halves so that
    // the widest scale does not overflow.
    double previous = -kInf;
    // The value runs from 20% below the low end to 20% above the high end. On 0..100, i = -20
    // gives -20, i = 50 gives 50 and i = 120 gives 120.
    for (int i = -20; i <= 120; ++i) {
        const double value = low * 0.5 * (1 - i / 100.0) * 2 + high * 0.5 * (i / 100.0) * 2;
        const double x = scale.ToPixel(value, kLeft, kRight);
        // Equal neighbours are allowed because clamped values share a pixel: on 0..100 the steps
        // from -20 to 0 all land on 10.
        ASSERT_GE(x, previous) << "value " << value;
        ASSERT_GE(x, kLeft);
        ASSERT_LE(x, kRight);
        previous = x;
    }
    EXPECT_DOUBLE_EQ(scale.ToPixel(-kInf, kLeft, kRight), kLeft);
    EXPECT_DOUBLE_EQ(scale.ToPixel(kInf, kLeft, kRight), kRight);
    // NaN compares false with everything, so plain clamping would let it through; it has to come
    // out at the left edge.
    EXPECT_DOUBLE_EQ(scale.ToPixel(kNaN, kLeft, kRight), kLeft);
}

INSTANTIATE_TEST_SUITE_P(Scales, GaugeScaleMapping,
                         ::testing::Values(ScaleCase{0, 100}, ScaleCase{-6, 6},
                                           ScaleCase{-1000, -500}, ScaleCase{6, -6},
                                           ScaleCase{0, 1e-300}, ScaleCase{-1e308, 1.7e308}));

TEST(GaugeScale, MapsTheMiddleOfTheScaleToTheMiddleOfTheAxis) {
    EXPECT_DOUBLE_EQ(GaugeScale(-6, 6, 3).ToPixel(0, 0, 400), 200);
    EXPECT_DOUBLE_EQ(GaugeScale(0, 100, 10).ToPixel(25, 0, 400), 100);
    // Ends given in reverse are put in order, so the axis still runs from -6 to 6: (3 + 6) / 12 of
    // 400 is 300.
    EXPECT_DOUBLE_EQ(GaugeScale(6, -6, 3).ToPixel(3, 0, 400), 300);
}

TEST(GaugeScale, EqualEndsGiveOneTickAndPutEverythingAtTheLeft) {
    // The span is zero here, so a plain division by it would give NaN or infinity instead of a
    // pixel.
    const GaugeScale scale(5, 5, 1);
    EXPECT_EQ(scale.MajorTicks(), std::vector<double>{5});
    EXPECT_TRUE(scale.MinorTicks().empty());
    for (double value : {-1.0, 5.0, 9.0, kInf}) {
        EXPECT_DOUBLE_EQ(scale.ToPixel(value, kLeft, kRight), kLeft) << value;
    }
}

TEST(GaugeScale, EndsThatAreNotFiniteGiveNoScale) {
    for (const ScaleCase ends :
         {ScaleCase{kNaN, 100}, ScaleCase{0, kNaN}, ScaleCase{-kInf, 6}, ScaleCase{0, kInf}}) {
        // One bad end is enough to leave the scale without ticks, and values that would be
        // ordinary, such as 50, then go to the left edge.
        const GaugeScale scale(ends.minimum, ends.maximum, 10);
        EXPECT_FALSE(scale.IsFinite());
        EXPECT_TRUE(scale.MajorTicks().empty());
        EXPECT_TRUE(scale.MinorTicks().empty());
        EXPECT_DOUBLE_EQ(scale.ToPixel(50, kLeft, kRight), kLeft);
    }
}

struct TickCase {
    double minimum, maximum, step;
    std::vector<double> ticks;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.minimum << ".." << c.maximum << " step " << c.step;
}

class GaugeScaleTicks : public ::testing::TestWithParam<TickCase> {};

// Ticks are multiples of the step counted from zero, not from the low end: -5..7 by 3 gives -3, 0,
// 3, 6 and none at the ends. The sign of the step does not matter, and reversed ends still give
// ascending ticks.
TEST_P(GaugeScaleTicks, FallOnTheMultiplesOfTheStep) {
    const TickCase& c = GetParam();
    EXPECT_EQ(GaugeScale(c.minimum, c.maximum, c.step).MajorTicks(), c.ticks);
}

// The ranges of the range table, and steps the table does not have.
INSTANTIATE_TEST_SUITE_P(
    Steps, GaugeScaleTicks,
    ::testing::Values(TickCase{0, 100, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                      TickCase{-6, 6, 3, {-6, -3, 0, 3, 6}}, TickCase{4, 20, 4, {4, 8, 12, 16, 20}},
                      TickCase{-1000, 1000, 250, {-1000, -750, -500, -250, 0, 250, 500, 750, 1000}},
                      TickCase{-60, 60, 15, {-60, -45, -30, -15, 0, 15, 30, 45, 60}},
                      TickCase{0, 6, -1, {0, 1, 2, 3, 4, 5, 6}}, TickCase{-5, 7, 3, {-3, 0, 3, 6}},
                      TickCase{6, -6, 6, {-6, 0, 6}}));

TEST(GaugeScale, DecimalStepsKeepBothEndsAndAnExactZero) {
    // 0.2 and 0.6 have no exact binary form, and 3 * 0.2 comes out slightly above 0.6. A strict
    // comparison with the ends would drop the outer ticks, so the count is checked before the
    // values.
    const GaugeScale scale(-0.6, 0.6, 0.2);
    const auto& ticks = scale.MajorTicks();
    const std::vector<double> expected{-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6};
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], expected[i], 1e-12) << i;
    EXPECT_EQ(ticks[3], 0.0);
    // Negative zero equals 0.0, so the check above cannot tell them apart; the sign needs its own.
    EXPECT_FALSE(std::signbit(ticks[3]));
}

// Steps that are unusable or would draw far too many ticks: a bounded,
// ascending set within the scale, whatever the numbers.
TEST(GaugeScale, AnyStepGivesABoundedAscendingSetOfTicks) {
    // Near 1e15 neighbouring doubles are 0.125 apart, so adding a step of 0.001 changes nothing
    // and could repeat one tick for ever. The last scale has the smallest doubles there are as its
    // ends.
    const std::vector<ScaleCase> scales{{0, 100},    {-6, 6},           {1e15, 1e15 + 1},
                                        {0, 1e-300}, {-1e308, 1.7e308}, {-5e-324, 5e-324}};
    const std::vector<double> steps{0,      -0.0,  kNaN,   kInf,  -kInf, 1e-12,
                                    5e-324, 1e300, 1e-300, 0.001, 1e308};
    for (const ScaleCase& ends : scales) {
        for (double step : steps) {
            const GaugeScale scale(ends.minimum, ends.maximum, step);
            const auto& ticks = scale.MajorTicks();
            SCOPED_TRACE(::testing::Message()
                         << ends.minimum << ".." << ends.maximum << " step " << step);
            ASSERT_GE(ticks.size(), 1u);
            ASSERT_LE(ticks.size(), static_cast<size_t>(GaugeScale::kMaxMajorTicks));
            for (size_t i = 0; i < ticks.size(); ++i) {
                ASSERT_TRUE(std::isfinite(ticks[i]));
                ASSERT_GE(ticks[i], scale.Low());
                ASSERT_LE(ticks[i], scale.High());
                if (i > 0) {
                    // Strictly greater, so that two ticks rounded to the same double fail as well.
                    ASSERT_GT(ticks[i], ticks[i - 1]);
                }
            }
            const auto minor = scale.MinorTicks();
            // The subtraction is unsigned and would wrap on an empty set; the check for at least
            // one tick comes first for that reason. A single tick allows no minor ticks at all.
            ASSERT_LE(minor.size(),
                      (ticks.size() - 1) * static_cast<size_t>(GaugeScale::kMinorTicksPerInterval));
            for (double m : minor) ASSERT_TRUE(std::isfinite(m));
        }
    }
}

TEST(GaugeScale, AStepTooSmallForTheAxisFallsBackToARoundStep) {
    // Taken literally, this step would ask for 100 / 1e-9, or 1e11 ticks.
    const GaugeScale scale(0, 100, 1e-9);
    const auto& ticks = scale.MajorTicks();
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.front(), 0);
    EXPECT_EQ(ticks.back(), 100);
    // With ticks at both ends, 21 of them means a step no finer than 5.
    EXPECT_LE(ticks.size(), 21u);
}

TEST(GaugeScale, AWideScaleIsTickedToItsUpperEnd) {
    const GaugeScale scale(-1e308, 1.7e308, 1e307);
    const auto& ticks = scale.MajorTicks();
    // The multiples run from -10 to 17 times 1e307: 10 below zero, zero itself and 17 above make
    // 28. The span of 2.7e308 is more than a double holds, so high minus low overflows.
    ASSERT_EQ(ticks.size(), 28u);
    EXPECT_DOUBLE_EQ(ticks.back(), 1.7e308);
}

TEST(GaugeScale, MinorTicksSplitEachIntervalEvenly) {
    const GaugeScale scale(0, 2, 1);
    // Three minor ticks cut each interval into quarters, and the places of the major ticks, 1
    // among them, are left out.
    EXPECT_EQ(scale.MinorTicks(), (std::vector<double>{0.25, 0.5, 0.75, 1.25, 1.5, 1.75}));
}

class GaugeNumberFormat : public ::testing::Test {
protected:
    // The default locale belongs to the whole process. Restoring it in the destructor also covers
    // a test that stops early.
    ~GaugeNumberFormat() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(GaugeNumberFormat, ShowsAtMostThreeDecimalsWithoutTrailingZeros) {
    QLocale::setDefault(QLocale::c());
    // -0.0001 rounds to zero and must lose its sign too, and 1e12 is written with an exponent
    // instead of thirteen digits.
    const std::vector<std::pair<double, QString>> cases{
        {0, "0"},         {-0.0, "0"},       {-0.0001, "0"}, {2.5, "2.5"},
        {1.25, "1.25"},   {0.1234, "0.123"}, {-6, "-6"},     {1000, "1000"},
        {-1000, "-1000"}, {12.5, "12.5"},    {1e12, "1e+12"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatGaugeNumber(value), text) << value;
}

TEST_F(GaugeNumberFormat, UsesTheLocaleDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatGaugeNumber(2.5), "2,5");
    // German would group this as 6.000; the gauge shows no group separators.
    EXPECT_EQ(FormatGaugeNumber(6000), "6000");
}

}  // namespace
}  // namespace ohmwise::display
