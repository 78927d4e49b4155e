/*
 * Converts local time to and from a packed 32-bit word and reads the machine's clock in the same
 * form. Both directions use one set of bit fields, so changing a shift or width changes both.
 * Packing clamps to the representable years, whereas unpacking rejects words that hold no real
 * time.
 */
#include "sim/MeterDateTime.h"

#include <algorithm>
#include <ctime>

namespace ohmwise::sim {
namespace {

using namespace std::chrono;

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2063;

struct BitField {
    unsigned shift;
    unsigned width;
};
constexpr BitField kYear{0, 6};
constexpr BitField kMonth{6, 4};
constexpr BitField kDay{10, 5};
constexpr BitField kHour{15, 5};
constexpr BitField kMinute{20, 6};
constexpr BitField kSecond{26, 6};

// Masks the value to its width so that an oversized one cannot spill into the neighbouring field.
uint32_t Put(BitField field, unsigned value) {
    return (value & ((1u << field.width) - 1)) << field.shift;
}

unsigned Get(BitField field, uint32_t packed) {
    return (packed >> field.shift) & ((1u << field.width) - 1);
}

LocalTime Clamp(LocalTime time) {
    const LocalTime first = local_days{year{kFirstYear} / January / 1};
    const LocalTime last =
        local_days{year{kLastYear} / December / 31} + hours{23} + minutes{59} + seconds{59};
    return std::clamp(time, first, last);
}

}  // namespace

LocalTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give March 2024.
    const year_month_day date{year{parts.tm_year + 1900}, month{unsigned(parts.tm_mon + 1)},
                              day{unsigned(parts.tm_mday)}};
    return local_days{date} + hours{parts.tm_hour} + minutes{parts.tm_min} + seconds{parts.tm_sec};
}

// For example, 2024-03-15 12:30:00 packs to 24 | 3<<6 | 15<<10 | 12<<15 | 30<<20, which is
// 0x1E63CD8.
uint32_t PackDateTime(LocalTime time) {
    time = Clamp(time);
    const local_days midnight = floor<days>(time);
    const year_month_day date{midnight};
    const hh_mm_ss clock{time - midnight};
    return Put(kYear, unsigned(int(date.year()) - kFirstYear)) |
           Put(kMonth, unsigned(date.month())) | Put(kDay, unsigned(date.day())) |
           Put(kHour, unsigned(clock.hours().count())) |
           Put(kMinute, unsigned(clock.minutes().count())) |
           Put(kSecond, unsigned(clock.seconds().count()));
}

std::optional<LocalTime> UnpackDateTime(uint32_t packed) {
    const year_month_day date{year{kFirstYear + int(Get(kYear, packed))},
                              month{Get(kMonth, packed)}, day{Get(kDay, packed)}};
    const unsigned hour = Get(kHour, packed);
    const unsigned minute = Get(kMinute, packed);
    const unsigned second = Get(kSecond, packed);
    // The fields can hold more than a clock allows, such as hour 31 or minute 63; month 0 makes an
    // all-zero word fail too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace ohmwise::sim
