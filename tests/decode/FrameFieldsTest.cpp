/*
 * Typed reads from a single frame are checked without a core or decoders. Positions count from the
 * start of the frame, where the payload begins at byte 4, and a read that would touch the checksum
 * or lie outside the payload throws FrameError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode/FrameFields.h"
#include "link/LinkFrame.h"
#include "tests/decode/DecodeFixture.h"

namespace ohmwise::decode::testing {
namespace {

// The frame under analysis for a payload, checksum included.
link::ByteTextList FrameOf(const Bytes& payload) {
    // Payload index n ends up at frame byte n + 4, so the field right behind the command code is
    // read at 5.
    link::ByteTextList list;
    list.Append(link::BuildFrame(payload));
    return list;
}

TEST(FrameFields, FieldsEndWhereThePayloadEnds) {
    const auto list = FrameOf({0x02, 0x11, 0x22});  // bytes 4-6, checksum at 7-8
    const FrameFields frame(list);
    EXPECT_TRUE(frame.Holds(6));
    EXPECT_EQ(frame.Byte(6), 0x22);
    EXPECT_FALSE(frame.Holds(7));  // the checksum is no field
    EXPECT_THROW(frame.Byte(7), link::FrameError);
    EXPECT_THROW(frame.Byte(-1), link::FrameError);
}

TEST(FrameFields, NumbersAreLittleEndian) {
    const auto list = FrameOf({0x02, 0x00, 0x00, 0xA0, 0x3F, 0x2C, 0x01, 0xFE, 0xFF, 0xFF, 0xFF});
    const FrameFields frame(list);
    EXPECT_EQ(frame.ReadSingle(5), 1.25);
    EXPECT_EQ(frame.ReadWord(9), 300);
    EXPECT_EQ(frame.ReadInt32(11), -2);
    // The payload fills bytes 4 to 14. A single at 12 would need byte 15 and so would a word at
    // 14, and that byte belongs to the checksum.
    EXPECT_THROW(frame.ReadSingle(12), link::FrameError);
    EXPECT_THROW(frame.ReadWord(14), link::FrameError);
}

TEST(FrameFields, SinglesThatAreNotFiniteComeThroughUnchanged) {
    for (float value :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        const auto list = FrameOf(Cat({{0x02}, F32(value)}));
        const double read = FrameFields(list).ReadSingle(5);
        // NaN compares unequal to itself, so it is checked by kind and the infinities by value.
        EXPECT_EQ(std::isnan(read), std::isnan(value));
        if (!std::isnan(value)) {
            EXPECT_EQ(read, value);
        }
    }
}

// The value is scaled by 10000, rounded to an integer and scaled back. 1.03125 and 1.09375 are
// exact in binary, so their ties are real ones and not artefacts of the conversion.
TEST(FrameFields, BarValueRoundsToFourDecimalsTiesToEven) {
    const struct {
        float in;
        double out;
    } cases[] = {
        {1.25f, 1.25},        {1.03125f, 1.0312},  // 10312.5 -> even 10312
        {1.09375f, 1.0938},                        // 10937.5 -> even 10938
        {-1.03125f, -1.0312}, {0.00004f, 0.0},
        {2.71828f, 2.7183},   {9.2e14f, 9.2e14f},  // still inside the 64-bit range once scaled
    };
    for (const auto& c : cases) {
        const auto list = FrameOf(Cat({{0x02}, F32(c.in)}));
        EXPECT_DOUBLE_EQ(FrameFields(list).ReadBarValue(5), c.out) << c.in;
    }
}

// 9.3e14 scaled by 10000 is 9.3e18, just above the signed 64-bit limit of about 9.22e18, whereas
// 9.2e14 still fits. NaN and the infinities have no integer to round to.
TEST(FrameFields, BarValueThatCannotBeRoundedFails) {
    for (float value :
         {9.3e14f, -9.3e14f, 3.4e38f, std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        const auto list = FrameOf(Cat({{0x02}, F32(value)}));
        EXPECT_THROW(FrameFields(list).ReadBarValue(5), link::FrameError) << value;
    }
}

}  // namespace
}  // namespace ohmwise::decode::testing
