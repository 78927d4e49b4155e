/*
 * Checks the text that TimeLabel::For makes of a moment: the time on one line and a two-digit
 * year, month and day on the next, parted by a carriage return and line feed. A label is built
 * from a locale and a zone, and a null zone stands for the process zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "decode/TimeLabel.h"

namespace ohmwise::decode {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// 2024-03-05 14:07:09 UTC.
const WallClock::time_point kMoment{seconds(1709647629)};

TEST(TimeLabel, TimeOverDateWithTheLocaleSeparators) {
    const struct {
        NumberLocale locale;
        seconds offset;
        const char* label;
    } cases[] = {
        {{".", ":", "/"}, seconds(0), "14:07:09\r\n24/03/05"},
        {{",", ".", "-"}, seconds(0), "14.07.09\r\n24-03-05"},
        {{".", ":", "/"}, hours(10), "00:07:09\r\n24/03/06"},  // the date turns too
        {{".", ":", "/"}, -hours(15), "23:07:09\r\n24/03/04"},
    };
    for (const auto& c : cases) {
        TimeLabel label(c.locale, FixedOffsetZone(c.offset));
        EXPECT_EQ(label.For(kMoment), c.label);
    }
}

TEST(TimeLabel, FollowsTheClockAcrossSeconds) {
    // One label serves all four calls, forwards and back, so a text kept from an earlier call must
    // not answer for another second.
    TimeLabel label({}, FixedOffsetZone(seconds(0)));
    EXPECT_EQ(label.For(kMoment + milliseconds(999)), "14:07:09\r\n24/03/05");
    EXPECT_EQ(label.For(kMoment + milliseconds(1000)), "14:07:10\r\n24/03/05");
    EXPECT_EQ(label.For(kMoment - milliseconds(1)), "14:07:08\r\n24/03/05");
    EXPECT_EQ(label.For(kMoment + hours(24 * 365)), "14:07:09\r\n25/03/05");
}

TEST(TimeLabel, YearsOfOtherCenturies) {
    TimeLabel label({}, FixedOffsetZone(seconds(0)));
    EXPECT_EQ(label.For(WallClock::time_point(seconds(946684799))), "23:59:59\r\n99/12/31");
    EXPECT_EQ(label.For(WallClock::time_point(seconds(946684800))), "00:00:00\r\n00/01/01");
    // One second before the epoch must round down into 1969, not towards zero.
    EXPECT_EQ(label.For(WallClock::time_point(seconds(-1))), "23:59:59\r\n69/12/31");
}

TEST(TimeLabel, ProcessZoneFollowsTZ) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-2", 1);  // POSIX: two hours east
    tzset();
    TimeLabel label({}, nullptr);
    EXPECT_EQ(label.For(kMoment), "16:07:09\r\n24/03/05");
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // An empty TZ is not the same as none, so a variable that was absent is removed.
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace ohmwise::decode
