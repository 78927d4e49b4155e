#pragma once
// The meter's calendar clock. It keeps local civil time without a zone, as
// the console sets it from the PC's local time.
//
// Packed date and time, bit 0 the least significant:
//   bits  0-5   year - 2000 (2000-2063)
//   bits  6-9   month 1-12
//   bits 10-14  day 1-31
//   bits 15-19  hour 0-23
//   bits 20-25  minute 0-59
//   bits 26-31  second 0-59

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ohmwise::sim {

using LocalTime = std::chrono::local_seconds;
using WallClock = std::function<LocalTime()>;

// The machine's local time, the wall clock of a meter nobody injected one into.
LocalTime SystemLocalTime();

// Times outside the word's years are clamped to its first or last second.
uint32_t PackDateTime(LocalTime time);

// nullopt when a field is out of its range or the day does not exist in
// that month (30 February).
std::optional<LocalTime> UnpackDateTime(uint32_t packed);

}  // namespace ohmwise::sim
