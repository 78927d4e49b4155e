// The frames with parameters, byte for byte, and the number texts the
// ribbon and the parameter dialog take.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "control/NumberText.h"
#include "control/ParameterFrames.h"
#include "tests/control/HexBytes.h"

namespace ohmwise::control {
namespace {

using testing::HexBytes;

// Floats travel as four bytes, low byte first: 1.5 is 0x3FC00000 and goes out as 00 00 C0 3F. The
// sum is then 08 + 04 + 01 + C0 + 3F = 0x10C, sent as 0C 01. Rows with a star dereference an
// optional, so their numbers must be ones the builder accepts.
TEST(ParameterFrames, WorkedFrames) {
    const struct {
        const char* what;
        Frame frame;
        std::string_view expected;
    } cases[] = {
        {"relative 1.5", RelativeValueFrame(1.5f), "AB CD 08 00 04 01 00 00 C0 3F 0C 01"},
        {"relative -2.5", RelativeValueFrame(-2.5f), "AB CD 08 00 04 01 00 00 20 C0 ED 00"},
        {"output 1000/50", PulseOutputFrame(1000, 50),
         "AB CD 0B 00 14 00 00 7A 44 00 00 48 42 67 01"},
        {"clock", SetClockFrame(0x7AD6BCD8), "AB CD 07 00 15 D8 BC D6 7A 00 03"},
        {"store 10 s 60 min", AutoStoreFrame(10, 60), "AB CD 06 00 0C 0A 3C 00 58 00"},
        {"store 240 s 40000 min", AutoStoreFrame(240, 40000), "AB CD 06 00 0C F0 40 9C DE 01"},
        {"range 4", *RangeFrame(4), "AB CD 04 00 02 04 0A 00"},
        {"range 8", *RangeFrame(8), "AB CD 04 00 02 08 0E 00"},
        {"read 1", *ReadRecordFrame(1), "AB CD 05 00 0E 01 00 14 00"},
        {"read 12", *ReadRecordFrame(12), "AB CD 05 00 0E 0C 00 1F 00"},
        {"read 300", *ReadRecordFrame(300), "AB CD 05 00 0E 2C 01 40 00"},
        {"delete 0", *DeleteRecordFrame(0), "AB CD 05 00 0F 00 00 14 00"},
        {"delete 5", *DeleteRecordFrame(5), "AB CD 05 00 0F 05 00 19 00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, HexBytes(c.expected)) << c.what;
}

// Out-of-limit values come only from a hand-edited settings file; they are
// clamped, never cut to a byte or a word.
TEST(ParameterFrames, AutoStoreClampsToTheDialogsLimits) {
    // Cutting 256 to a byte or 65536 to a word would send 0, and 500 would become 244. The limits
    // are 1 to 240 for the interval and 1 to 40000 for the duration, so these values go out as
    // 240, 40000 and 240.
    const struct {
        int32_t interval, duration, sentInterval, sentDuration;
    } cases[] = {
        {500, 60, 240, 60}, {256, 60, 240, 60},     {0, 60, 1, 60},
        {-5, 60, 1, 60},    {10, 70000, 10, 40000}, {10, 65536, 10, 40000},
        {10, 0, 10, 1},     {10, -1, 10, 1},        {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const Frame frame = AutoStoreFrame(c.interval, c.duration);
        // The bytes are read by index below, so a frame of another size must stop the test first.
        ASSERT_EQ(frame.size(), 10u);
        EXPECT_EQ(frame[5], c.sentInterval) << c.interval;
        // The duration follows the interval byte, low byte first. The shift binds tighter than the
        // or: 40 | 9C << 8 is 0x9C40, which is 40000.
        EXPECT_EQ(frame[6] | frame[7] << 8, c.sentDuration) << c.duration;
    }
}

TEST(ParameterFrames, ClockPacksEachFieldInItsBits) {
    // From the lowest bit up: years since 2000 in 6 bits, month 4, day 5, hour 5, minute 6 and
    // second 6, which fills all 32. For this time, 24 | 3 << 6 gives the low byte D8.
    EXPECT_EQ(PackDateTime({2024, 3, 15, 13, 45, 30}), 0x7AD6BCD8u);
    EXPECT_EQ(PackDateTime({2000, 1, 1, 0, 0, 0}), 0x0440u);
    EXPECT_EQ(PackDateTime({2063, 12, 31, 23, 59, 59}),
              63u | 12u << 6 | 31u << 10 | 23u << 15 | 59u << 20 | 59u << 26);
    // Each row breaks one field only. Month 13, hour 24 and second 60 would still fit their bits,
    // so the calendar range has to be checked and not just the width. Year 2064 would spill into
    // the month.
    const CivilTime outside[] = {
        {1999, 12, 31, 23, 59, 59}, {2064, 1, 1, 0, 0, 0},  {2024, 13, 1, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0},      {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, 24, 0, 0},
        {2024, 1, 1, 0, 60, 0},     {2024, 1, 1, 0, 0, 60},
    };
    for (const CivilTime& time : outside) {
        EXPECT_EQ(PackDateTime(time), std::nullopt)
            << time.year << "-" << time.month << "-" << time.day << " " << time.hour << ":"
            << time.minute << ":" << time.second;
    }
}

TEST(ParameterFrames, NumbersThatDoNotFitAreNeverSent) {
    for (int range : {0, 9, -1}) EXPECT_EQ(RangeFrame(range), std::nullopt) << range;
    // Record numbers travel in two bytes, so 65536 is the first that does not fit, and 65535 below
    // still gives a frame.
    for (int32_t number : {-1, 65536, 99999}) {
        EXPECT_EQ(ReadRecordFrame(number), std::nullopt) << number;
        EXPECT_EQ(DeleteRecordFrame(number), std::nullopt) << number;
    }
    EXPECT_EQ(*ReadRecordFrame(65535), HexBytes("AB CD 05 00 0E FF FF 11 02"));
}

// Only the given separator is accepted, and neither digit grouping nor an exponent is. Spaces
// around the number are allowed, and a digit is needed on at least one side of the separator.
TEST(NumberText, DecimalsFollowTheSeparator) {
    const struct {
        std::string_view text;
        std::string_view separator;
        // Empty means the text is rejected, which stays distinct from the valid value 0.
        std::optional<double> value;
    } cases[] = {
        {"1.5", ".", 1.5},   {"-2.5", ".", -2.5},   {"1,5", ",", 1.5},  {"1.5", ",", {}},
        {"1,5", ".", {}},    {".5", ".", 0.5},      {"5.", ".", 5.0},   {" 7 ", ".", 7.0},
        {"-99", ".", -99.0}, {"-99.0", ".", -99.0}, {"1.2.3", ".", {}}, {"1-2", ".", {}},
        {"--1", ".", {}},    {"", ".", {}},         {"-", ".", {}},     {".", ".", {}},
        {"1e3", ".", {}},    {"1,000.5", ".", {}},  {"abc", ".", {}},   {"+3", ".", 3.0},
        {"0", ".", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text, c.separator), c.value)
            << "'" << c.text << "' with '" << c.separator << "'";
    }
}

// 2147483647 is the largest 32-bit value; one more is rejected and does not wrap to a negative
// number.
TEST(NumberText, IntegersWithin32Bits) {
    const struct {
        std::string_view text;
        std::optional<int32_t> value;
    } cases[] = {
        {"12", 12},
        {"0", 0},
        {" 5 ", 5},
        {"-5", -5},
        {"+5", 5},
        {"", {}},
        {"-", {}},
        {"1.5", {}},
        {"abc", {}},
        {"99999999999", {}},
        {"2147483647", 2147483647},
        {"2147483648", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << "'" << c.text << "'";
    // Text that is not an integer gives 0 here, so the caller cannot tell it from a typed "0".
    EXPECT_EQ(IntegerOrZero("ten"), 0);
    EXPECT_EQ(IntegerOrZero("240"), 240);
    EXPECT_EQ(NotAFloatMessage("1.2.3"), "'1.2.3' is not a valid floating point value");
    EXPECT_EQ(NotAnIntegerMessage("99999999999"), "'99999999999' is not a valid integer value");
}

}  // namespace
}  // namespace ohmwise::control
