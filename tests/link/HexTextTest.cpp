/*
 * Fixes how the conversions between hex text, binary text and numbers treat normal, empty and
 * foreign input. Bad characters count as zero instead of raising an error, and results are 32-bit
 * signed values.
 */
#include "link/HexText.h"

#include <gtest/gtest.h>

namespace ohmwise::link {
namespace {

TEST(HexText, HexToIntReadsByteAndWordTexts) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"00A0", 160}, {"0A", 10}, {"0a", 10},   {"", 0},
        {"FF", 255},   {"FFFF", 65535}, {"7FFFFFFF", 0x7FFFFFFF},
        {"FFFFFFFF", -1},  // four bytes fill the 32-bit result
    };
    for (const auto& c : cases) EXPECT_EQ(HexToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexText, HexToIntNeverOverflowsOnLongOrForeignText) {
    // Nine digits wrap instead of overflowing; foreign characters count 0.
    EXPECT_EQ(HexToInt("100000000"), 0);
    // The foreign letter still takes up a digit place: 1 * 16 + 0 = 16.
    EXPECT_EQ(HexToInt("1G"), 16);
}

// Only upper-case letters count here: 'a' gives 0, although HexToInt reads "0a" as 10. The two
// must not be swapped for each other without changing the case first.
TEST(HexText, DigitValuesAndBits) {
    const struct {
        char digit;
        int value;
        const char* bits;
    } cases[] = {
        {'0', 0, "0000"}, {'5', 5, "0101"}, {'9', 9, "1001"}, {'A', 10, "1010"},
        {'F', 15, "1111"}, {'a', 0, "0000"}, {'g', 0, "0000"}, {' ', 0, "0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigitValue(c.digit), c.value) << c.digit;
        EXPECT_EQ(HexDigitToBin(c.digit), c.bits) << c.digit;
    }
}

TEST(HexText, StatusBitsReadThroughReversedBinaryText) {
    EXPECT_EQ(HexToBin("03"), "00000011");
    // After the reversal the character at index n is bit n, so a status bit can be looked up by
    // its number.
    EXPECT_EQ(ReverseText(HexToBin("03")), "11000000");  // bits 0 and 1 set
    EXPECT_EQ(HexToBin("2A"), "00101010");
    EXPECT_EQ(HexToBin(""), "");
    EXPECT_EQ(ReverseText(""), "");
}

TEST(HexText, BinToIntCountsOnlyOnes) {
    EXPECT_EQ(BinToInt("0010"), 2);
    EXPECT_EQ(BinToInt("1010"), 10);
    // The "x" counts as a zero but keeps its place: 4 + 0 + 1 = 5.
    EXPECT_EQ(BinToInt("1x1"), 5);
    EXPECT_EQ(BinToInt(""), 0);
    // Digits beyond the 32-bit result are ignored rather than shifted into UB.
    EXPECT_EQ(BinToInt("1" + std::string(32, '0')), 0);
    // With 32 digits the leading one lands in the sign bit. The case above has 33, so its one
    // falls outside the result.
    EXPECT_EQ(BinToInt("1" + std::string(31, '0')), INT32_MIN);
}

TEST(HexText, ByteTextIsTwoUpperCaseDigits) {
    EXPECT_EQ(ByteText(0x00), "00");
    EXPECT_EQ(ByteText(0xab), "AB");
    EXPECT_EQ(ByteText(0x0f), "0F");
}

}  // namespace
}  // namespace ohmwise::link
