#pragma once
// The label of a trend-chart point: the moment of the reading as
// "hh:mm:ss", carriage return and line feed, "yy/mm/dd", with the locale's
// time and date separators in place of ":" and "/".

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "decode/NumberFormat.h"
#include "decode/RecordSink.h"

namespace ohmwise::decode {

// Reads the wall clock; injected so that tests fix the time.
using Clock = std::function<WallClock::time_point()>;

// Local calendar time of a moment; injected so that tests fix the zone.
using LocalTimeConverter = std::function<std::tm(std::time_t)>;

// The process's time zone (localtime_r, which follows TZ).
std::tm ProcessLocalTime(std::time_t t);

// A zone with a fixed offset from UTC, east positive.
LocalTimeConverter FixedOffsetZone(std::chrono::seconds offset);

class TimeLabel {
public:
    TimeLabel(const NumberLocale& locale, LocalTimeConverter toLocal);

    // The label of a moment. Readings arrive many times a second, so the
    // text is built once per second and reused until the second changes.
    std::string_view For(WallClock::time_point moment);

private:
    void Build(std::time_t second);

    std::string timeSeparator_;
    std::string dateSeparator_;
    LocalTimeConverter toLocal_;
    std::time_t cachedSecond_ = 0;
    bool cached_ = false;
    std::string text_;
};

}  // namespace ohmwise::decode
