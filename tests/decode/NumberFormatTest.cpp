/*
 * Pins down how doubles become display text, both with a fixed number of decimals and in the
 * general form that an empty format selects. Table rows are formatted once with a point locale and
 * once with a comma locale, so a difference between the two expected texts can only come from the
 * separator. Further tests cover values that aren't finite, a separator longer than one byte, the
 * mapping from format text to decimal count, and writing into a string that already holds text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode/NumberFormat.h"

namespace ohmwise::decode {
namespace {

const NumberLocale kPoint{};
// Only the first member, the decimal separator, shows up in the results checked here.
const NumberLocale kComma{",", ":", "/"};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
    double value;
    const char* format;
    const char* point;
    const char* comma;
};

TEST(FormatFloat, FixedDecimals) {
    // 1.25 and 0.125 are exact in binary, so they are true ties, which rounding half to even would
    // turn into 1.2 and 0.12. 599.99999 checks that a carry runs through the whole integer part.
    const Case cases[] = {
        {1.25, "0.000", "1.250", "1,250"},
        {1.25, "0.0", "1.3", "1,3"},  // exact tie: away from zero
        {-1.25, "0.0", "-1.3", "-1,3"},
        {0.125, "0.00", "0.13", "0,13"},
        {1.2344999, "0.000", "1.234", "1,234"},
        {static_cast<double>(1.2345f), "0.000", "1.235", "1,235"},  // the single is above the tie
        {-0.0001, "0.000", "0.000", "0,000"},                       // no "-0.000"
        {-0.0, "0.0", "0.0", "0,0"},
        {-12.5, "0.0000", "-12.5000", "-12,5000"},
        {599.99999, "0.00", "600.00", "600,00"},
        {1e10, "0.0", "10000000000.0", "10000000000,0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.value, c.format, kPoint), c.point) << c.value << " " << c.format;
        EXPECT_EQ(FormatFloat(c.value, c.format, kComma), c.comma) << c.value << " " << c.format;
    }
}

TEST(FormatFloat, LargestDoublesFitInFixedNotation) {
    const double max = std::numeric_limits<double>::max();
    // The largest double is about 1.8e308 and so has 309 integer digits; the separator and four
    // decimals add 5, and the minus sign below adds one more.
    EXPECT_EQ(FormatFloat(max, "0.0000", kPoint).size(), 309u + 5u);
    EXPECT_EQ(FormatFloat(-max, "0.0000", kComma).size(), 1u + 309u + 5u);
}

TEST(FormatFloat, GeneralFormatHasFifteenSignificantDigits) {
    // Fixed notation holds for decimal exponents -4 to 14, and E notation takes over at 1E15 and
    // 1E-5. Trailing zeros are dropped: 0.1 + 0.2 is 0.30000000000000004, which 15 digits reduce
    // to 0.3.
    const Case cases[] = {
        {0, "", "0", "0"},
        {-0.0, "", "0", "0"},
        {1.25, "", "1.25", "1,25"},
        {-2.5, "", "-2.5", "-2,5"},
        {600, "", "600", "600"},
        // A single widened to 64 bits shows its binary tail.
        {static_cast<double>(1.1f), "", "1.10000002384186", "1,10000002384186"},
        {0.1 + 0.2, "", "0.3", "0,3"},
        {1e14, "", "100000000000000", "100000000000000"},
        {999999999999999, "", "999999999999999", "999999999999999"},
        {9999999999999999.0, "", "1E16", "1E16"},  // rounding to 15 digits moves the exponent
        {1e15, "", "1E15", "1E15"},
        {-1.5e20, "", "-1.5E20", "-1,5E20"},
        {1.23456789012345678e17, "", "1.23456789012346E17", "1,23456789012346E17"},
        {0.0001, "", "0.0001", "0,0001"},
        {0.00012345, "", "0.00012345", "0,00012345"},
        {0.00001, "", "1E-5", "1E-5"},
        {1.5e-7, "", "1.5E-7", "1,5E-7"},
        {1.4e-45, "", "1.4E-45", "1,4E-45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.value, c.format, kPoint), c.point) << c.value;
        EXPECT_EQ(FormatFloat(c.value, c.format, kComma), c.comma) << c.value;
    }
}

TEST(FormatFloat, NotFiniteValuesHaveTheirNamesInEveryFormat) {
    // Infinity keeps its sign but NaN loses it, and the decimal count has no effect.
    for (const char* format : {"", "0.0", "0.0000"}) {
        EXPECT_EQ(FormatFloat(kNaN, format, kPoint), "NAN") << format;
        EXPECT_EQ(FormatFloat(-kNaN, format, kPoint), "NAN") << format;
        EXPECT_EQ(FormatFloat(kInf, format, kComma), "INF") << format;
        EXPECT_EQ(FormatFloat(-kInf, format, kComma), "-INF") << format;
    }
}

TEST(FormatFloat, MultiByteSeparator) {
    // U+066B takes two bytes in UTF-8, so code that assumed a single separator character would cut
    // it.
    const NumberLocale arabic{"\u066B", ":", "/"};
    EXPECT_EQ(FormatFloat(1.5, "0.00", arabic), "1\u066B50");
    EXPECT_EQ(FormatFloat(1.5, "", arabic), "1\u066B5");
}

TEST(FormatFloat, FormatTextsMapToDecimalCounts) {
    // The whole text has to match: "#0.00" ends in a known format and "0.0x" begins with one, yet
    // both fall back to the general form.
    const struct {
        const char* format;
        int decimals;
    } cases[] = {
        {"", kGeneralFormat},
        {"0.0", 1},
        {"0.00", 2},
        {"0.000", 3},
        {"0.0000", 4},
        {"#0.00", kGeneralFormat},
        {"0.", kGeneralFormat},
        {"0.0x", kGeneralFormat},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalsOfFormat(c.format), c.decimals) << c.format;
}

TEST(FormatFloat, ReplacesWhatTheTargetHeld) {
    // The old text is longer than the result, so anything not cleared would show after "2.5".
    std::string out = "left over from a long previous reading";
    FormatFloatInto(out, 2.5, 1, kPoint);
    EXPECT_EQ(out, "2.5");
}

}  // namespace
}  // namespace ohmwise::decode
