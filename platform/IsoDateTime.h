#pragma once
// Instants as ISO 8601 texts, digit by digit: the record files and the
// published readings write one a line, and a formatted print of eleven
// fields costs more than the rest of the line together; the CSV import reads
// one a line back. No Qt, no locale.

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

// The number in `count` decimal digits at `at`, or -1.
inline int ReadDigits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The instant (ms since the epoch, UTC) of such a text: "Z" and "+0100" are
// taken too, "t" or a blank between date and time, "," before the fraction,
// which has one to many digits (beyond milliseconds cut). Nullopt when it is
// none or has no offset. Any four-digit year is read; which years make sense
// is the caller's to say.
inline std::optional<int64_t> ParseIsoDateTime(std::string_view text) {
    using namespace std::chrono;
    // yyyy-mm-ddThh:mm:ss[.f...](Z|±hh:mm|±hhmm)
    const int y = ReadDigits(text, 0, 4);
    const int mo = ReadDigits(text, 5, 2);
    const int d = ReadDigits(text, 8, 2);
    const int h = ReadDigits(text, 11, 2);
    const int mi = ReadDigits(text, 14, 2);
    const int s = ReadDigits(text, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    if (!date.ok()) return std::nullopt;
    size_t at = 19;
    int64_t ms = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        int scale = 100;
        ++at;
        const size_t first = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            ms += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (at == first) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        const int oh = ReadDigits(text, at + 1, 2);
        const bool colon = at + 3 < text.size() && text[at + 3] == ':';
        const int om = ReadDigits(text, at + (colon ? 4 : 3), 2);
        if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
        at += colon ? 6 : 5;
    } else {
        return std::nullopt;  // without its offset a local time is ambiguous
    }
    if (at != text.size()) return std::nullopt;
    const int64_t local = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count() +
                          ((int64_t{h} * 60 + mi) * 60 + s) * 1000 + ms;
    return local - int64_t{offsetMinutes} * 60'000;
}

}  // namespace ohmwise::platform
