/*
 * Checks the lookups that turn the codes of a reading into number formats, texts, dial positions
 * and range limits. The plain lookups answer a code outside their table with an empty text or no
 * value, not with an error. The range tests go through LoadRange, which takes the measure and
 * range codes from a ReadingState and writes limits, step and range texts back into it, so what an
 * earlier load left there can show through.
 */
#include <gtest/gtest.h>

#include "decode/RangeTable.h"
#include "decode/ReadingState.h"
#include "decode/ReadingTables.h"

namespace ohmwise::decode {
namespace {

TEST(ReadingTables, DotFormatByDecimalCount) {
    // Only 1 to 4 decimals have a pattern. For 0, as for 5 to 15, the result is empty, and so it
    // is for a negative count.
    const char* expected[] = {"", "0.0", "0.00", "0.000", "0.0000", "", "", "",
                              "", "",    "",     "",      "",       "", "", ""};
    for (int d = 0; d < 16; ++d) EXPECT_EQ(DotFormat(d), expected[d]) << d;
    EXPECT_EQ(DotFormat(-1), "");
}

TEST(ReadingTables, UnitTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "VDC"},   {2, "VADC"}, {8, "uAADC"}, {15, "Ω"},  {16, "kΩ"}, {21, "%"}, {25, "oC"},
        {27, "DIOD"}, {29, "nS"},  {30, "NCV"},  {31, "ms"}, {32, ""},   {255, ""}, {-1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnitText(c.code), c.text) << c.code;
}

TEST(ReadingTables, StateTexts) {
    struct Case {
        int state, decimals;
        std::optional<std::string_view> main, aux;
    };
    const auto none = std::nullopt;
    // In state 3 the decimals place the dot among five dashes: 1 gives "----.-" and 4 gives
    // "-.----". States 4 to 7 have words for the main value only; the auxiliary value gets the
    // dashes instead, so 7 with 9 decimals gives "Hi" and no text.
    const Case cases[] = {
        {0, 3, none, none},         {1, 3, "OL", "OL"},         {2, 0, "-OL", "-OL"},
        {3, 1, "----.-", "----.-"}, {3, 2, "---.--", "---.--"}, {3, 3, "--.---", "--.---"},
        {3, 4, "-.----", "-.----"}, {3, 0, none, none},  // the formatted number
        {3, 5, none, none},         {4, 3, "LEAD", "--.---"},   {5, 1, "DISC", "----.-"},
        {6, 4, "Lo", "-.----"},     {7, 2, "Hi", "---.--"},     {7, 9, "Hi", none},
        {8, 3, none, none},         {15, 3, none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainStateText(c.state, c.decimals), c.main) << c.state << "/" << c.decimals;
        EXPECT_EQ(AuxStateText(c.state, c.decimals), c.aux) << c.state << "/" << c.decimals;
    }
}

TEST(ReadingTables, DialPositionsFollowTheFunctionGroups) {
    const std::optional<int32_t> none;
    // The index is the measure code: entry 20 is 8, so code 20 belongs to dial position 8. Several
    // codes can share a position, and some, such as 16 and 26, have none.
    const std::optional<int32_t> expected[] = {
        none, 1,    3,    2, 3, 4, 4,    4,  4,  4,     // 0-9
        5,    5,    5,    5, 5, 6, none, 9,  9,  9,     // 10-19
        8,    8,    8,    7, 7, 7, none, 10, 10, none,  // 20-29
        2,    none, none,                               // 30-32
    };
    for (int code = 0; code < static_cast<int>(std::size(expected)); ++code) {
        EXPECT_EQ(DialPositionOf(code), expected[code]) << code;
    }
    EXPECT_EQ(DialPositionOf(255), none);
    EXPECT_EQ(DialPositionOf(-3), none);
}

class RangeTableTest : public ::testing::Test {
protected:
    void Load(int32_t measure, int32_t range) {
        state.FMeasure_Code = measure;
        state.FRange_Code = range;
        LoadRange(state);
    }
    // One state serves all loads of a test, so whatever LoadRange leaves alone carries over from
    // the load before.
    ReadingState state;
};

TEST_F(RangeTableTest, LimitsAndStepByFunctionAndRange) {
    // Limits depend on both codes: 10 with range 5 is 0 to 6, with range 6 it is 0 to 60. Code 31
    // gives 4 to 20 for ranges 0 and 9 alike.
    const struct {
        int measure, range;
        int min, max, step;
    } cases[] = {
        {1, 4, 0, 1000, 200},  {2, 1, -6, 6, 3},           {2, 4, -1000, 1000, 250},
        {3, 2, 0, 60, 10},     {4, 3, 0, 600, 100},        {5, 1, -600, 600, 300},
        {7, 1, 0, 600, 100},   {10, 1, 0, 600, 100},       {10, 5, 0, 6, 1},
        {10, 6, 0, 60, 10},    {11, 7, 0, 6, 1},           {11, 8, 0, 60, 10},
        {12, 1, 0, 600, 100},  {14, 2, 0, 60, 10},         {15, 3, 0, 6, 1},
        {15, 7, 0, 60, 10},    {17, 2, -6000, 6000, 3000}, {19, 2, 0, 6000, 1000},
        {20, 1, -60, 60, 30},  {22, 2, 0, 600, 100},       {23, 2, -20, 20, 5},
        {25, 2, 0, 20, 5},     {27, 1, -60, 60, 15},       {28, 2, 0, 600, 100},
        {30, 2, 0, 1000, 200}, {31, 0, 4, 20, 4},          {31, 9, 4, 20, 4},
    };
    for (const auto& c : cases) {
        // No case expects a step of -1, so a load that does not set the step cannot pass with the
        // value of the case before.
        state.FIncrement = -1;
        Load(c.measure, c.range);
        EXPECT_EQ(state.FRangeMin, c.min) << c.measure << "/" << c.range;
        EXPECT_EQ(state.FRangeMax, c.max) << c.measure << "/" << c.range;
        EXPECT_EQ(state.FIncrement, c.step) << c.measure << "/" << c.range;
    }
}

TEST_F(RangeTableTest, UnlistedRangeCodeGivesZeroToSixAndKeepsTheStep) {
    // Leaves a step of 250 behind. Code 11 lists no range 0, so the limits fall back to 0 to 6
    // while the 250 stays.
    Load(2, 4);
    Load(11, 0);
    EXPECT_EQ(state.FRangeMin, 0);
    EXPECT_EQ(state.FRangeMax, 6);
    EXPECT_EQ(state.FIncrement, 250);
    ASSERT_EQ(state.FRangeSL.size(), 8u);  // the texts are loaded all the same
    EXPECT_EQ(state.FRangeSL[0], "nf Range 1: 0 to 6");
    EXPECT_EQ(state.FRangeSL[7], "mf Range 8: 0 to 60");

    Load(14, 3);  // nS lists two ranges but has one text
    EXPECT_EQ(state.FRangeMax, 6);
    EXPECT_EQ(state.FRangeSL, std::vector<std::string>{"nS Range 1: 0 to 6"});
}

TEST_F(RangeTableTest, FunctionWithoutRangesKeepsTheTexts) {
    // Sets the step and the four texts once. No code in the loop may replace them, though the
    // limits go from -1000 to 1000 back to 0 to 6.
    Load(2, 4);
    for (int measure : {0, 8, 9, 13, 16, 26, 29, 32, 255}) {
        Load(measure, 1);
        EXPECT_EQ(state.FRangeMin, 0) << measure;
        EXPECT_EQ(state.FRangeMax, 6) << measure;
        EXPECT_EQ(state.FIncrement, 250) << measure;
        EXPECT_EQ(state.FRangeSL, (std::vector<std::string>{
                                      "VDC Range 1: -6 to 6", "VDC Range 2: -60 to 60",
                                      "VDC Range 3: -600 to 600", "VDC Range 4: -1000 to 1000"}))
            << measure;
    }
}

TEST_F(RangeTableTest, TextsArePrefixAndSuffix) {
    // The order of the cases matters: code 12 has one text and comes right after the six of code
    // 10, so a load that merely overwrote entries would leave five old ones.
    const struct {
        int measure;
        std::vector<std::string> texts;
    } cases[] = {
        {25, {"AADC Range 1: 0 to 6", "AADC Range 2: 0 to 20"}},
        {1,
         {"LoZV Range 1: 0 to 6", "LoZV Range 2: 0 to 60", "LoZV Range 3: 0 to 600",
          "LoZV Range 4: 0 to 1000"}},
        {31, {"% Range 1: 4 to 20"}},
        {10,
         {"Ω Range 1: 0 to 600 Ω", "kΩ Range 2: 0 to 6", "kΩ Range 3: 0 to 60",
          "kΩ Range 4: 0 to 600", "MΩ Range 5: 0 to 6", "MΩ Range 6: 0 to 60"}},
        {12, {"BEEP Range 1: 0 to 600"}},  // a shorter list after a longer one
        {27, {"ADC Range 1: -60 to 60", "ADC Range 2: -600 to 600"}},
    };
    for (const auto& c : cases) {
        Load(c.measure, 1);
        EXPECT_EQ(state.FRangeSL, c.texts) << c.measure;
    }
}

}  // namespace
}  // namespace ohmwise::decode
