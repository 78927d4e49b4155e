#pragma once
// Instants as ISO 8601 texts, digit by digit: the record files and the
// published readings write one a line, and a formatted print of eleven
// fields costs more than the rest of the line together. No Qt, no locale.

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ohmwise::platform {

// `value` in decimal, with leading zeros up to `width` digits.
inline void AppendDigits(int64_t value, int width, std::string& out) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    for (auto length = result.ptr - digits.data(); length < width; ++length) out.push_back('0');
    out.append(digits.data(), result.ptr);
}

// "2026-12-18T12:26:08.412+01:00" for an instant (ms since the epoch, UTC)
// and its offset from UTC.
inline void AppendIsoDateTime(int64_t msSinceEpoch, int offsetSeconds, std::string& out) {
    using namespace std::chrono;
    const auto local =
        sys_time<milliseconds>(milliseconds(msSinceEpoch + int64_t{offsetSeconds} * 1000));
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    AppendDigits(int(date.year()), 4, out);
    out.push_back('-');
    AppendDigits(unsigned(date.month()), 2, out);
    out.push_back('-');
    AppendDigits(unsigned(date.day()), 2, out);
    out.push_back('T');
    AppendDigits(time.hours().count(), 2, out);
    out.push_back(':');
    AppendDigits(time.minutes().count(), 2, out);
    out.push_back(':');
    AppendDigits(time.seconds().count(), 2, out);
    out.push_back('.');
    AppendDigits(time.subseconds().count(), 3, out);
    out.push_back(offsetSeconds < 0 ? '-' : '+');
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    AppendDigits(offsetMinutes / 60, 2, out);
    out.push_back(':');
    AppendDigits(offsetMinutes % 60, 2, out);
}

}  // namespace ohmwise::platform
