#include "decode/TimeLabel.h"

#include <chrono>

namespace ohmwise::decode {

namespace {

void AppendTwoDigits(std::string& out, int value) {
    // Fields of a broken-down time; the year is taken modulo 100 beforehand.
    out += static_cast<char>('0' + (value / 10) % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::tm ProcessLocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

LocalTimeConverter FixedOffsetZone(std::chrono::seconds offset) {
    return [offset](std::time_t t) {
        const std::time_t shifted = t + static_cast<std::time_t>(offset.count());
        std::tm local{};
        gmtime_r(&shifted, &local);
        return local;
    };
}

TimeLabel::TimeLabel(const NumberLocale& locale, LocalTimeConverter toLocal)
    : timeSeparator_(locale.timeSeparator),
      dateSeparator_(locale.dateSeparator),
      toLocal_(toLocal ? std::move(toLocal) : LocalTimeConverter(ProcessLocalTime)) {}

std::string_view TimeLabel::For(WallClock::time_point moment) {
    // Floor, so that moments before 1970 still fall into their own second.
    const auto second = std::chrono::floor<std::chrono::seconds>(moment);
    const auto t = static_cast<std::time_t>(second.time_since_epoch().count());
    if (!cached_ || t != cachedSecond_) Build(t);
    return text_;
}

void TimeLabel::Build(std::time_t second) {
    const std::tm local = toLocal_(second);
    text_.clear();
    AppendTwoDigits(text_, local.tm_hour);
    text_ += timeSeparator_;
    AppendTwoDigits(text_, local.tm_min);
    text_ += timeSeparator_;
    AppendTwoDigits(text_, local.tm_sec);
    text_ += "\r\n";
    // tm_year counts from 1900; the label shows the year of the century.
    AppendTwoDigits(text_, ((local.tm_year + 1900) % 100 + 100) % 100);
    text_ += dateSeparator_;
    AppendTwoDigits(text_, local.tm_mon + 1);
    text_ += dateSeparator_;
    AppendTwoDigits(text_, local.tm_mday);
    cachedSecond_ = second;
    cached_ = true;
}

}  // namespace ohmwise::decode
