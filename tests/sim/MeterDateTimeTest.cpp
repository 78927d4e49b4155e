/*
 * Checks PackDateTime and UnpackDateTime against each other and against a fixed word. Packing
 * clamps a time outside 2000 to 2063 to the nearer end, while unpacking gives an empty result for
 * a word that names no real date or time. The two therefore undo each other only inside that span.
 */
#include <gtest/gtest.h>

#include "sim/MeterDateTime.h"

namespace ohmwise::sim {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(MeterDateTime, PacksAndUnpacksTheWorkedExample) {
    const LocalTime time = local_days{2024y / March / 15} + 13h + 45min + 30s;
    EXPECT_EQ(PackDateTime(time), 0x7AD6BCD8u);
    EXPECT_EQ(UnpackDateTime(0x7AD6BCD8u), time);
}

TEST(MeterDateTime, EveryFieldSurvivesTheRoundTripAtItsLimits) {
    const LocalTime cases[] = {
        local_days{2000y / January / 1},
        local_days{2063y / December / 31} + 23h + 59min + 59s,
        local_days{2024y / February / 29} + 7h + 5min + 9s,
    };
    for (const LocalTime time : cases) {
        const auto back = UnpackDateTime(PackDateTime(time));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, time);
    }
}

TEST(MeterDateTime, TimesOutsideTheWordAreClamped) {
    EXPECT_EQ(PackDateTime(local_days{1999y / December / 31} + 23h),
              PackDateTime(local_days{2000y / January / 1}));
    EXPECT_EQ(PackDateTime(local_days{2064y / January / 1}),
              PackDateTime(local_days{2063y / December / 31} + 23h + 59min + 59s));
}

TEST(MeterDateTime, WordsThatMakeNoDateAreRejected) {
    const auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
        // The year counts from 2000 in six bits, so 63 is its largest value. For 15 March 2024,
        // 13:45:30, the parts 24, 3 << 6, 15 << 10, 13 << 15, 45 << 20 and 30 << 26 combine to
        // 0x7AD6BCD8.
        return y | mo << 6 | d << 10 | h << 15 | mi << 20 | s << 26;
    };
    const uint32_t cases[] = {
        pack(24, 0, 15, 13, 45, 30),   // month 0
        pack(24, 13, 15, 13, 45, 30),  // month 13
        pack(24, 2, 30, 13, 45, 30),   // 30 February
        pack(23, 2, 29, 13, 45, 30),   // 29 February outside a leap year
        pack(24, 3, 0, 13, 45, 30),    // day 0
        pack(24, 3, 15, 24, 45, 30),   // hour 24
        pack(24, 3, 15, 13, 60, 30),   // minute 60
        pack(24, 3, 15, 13, 45, 60),   // second 60
    };
    for (const uint32_t packed : cases) EXPECT_FALSE(UnpackDateTime(packed)) << std::hex << packed;
    EXPECT_TRUE(UnpackDateTime(pack(24, 2, 29, 0, 0, 0)));
}

}  // namespace
}  // namespace ohmwise::sim
