#pragma once
// The command frames whose parameters are known only when they are sent:
// relative value, pulse output, clock, automatic storing, manual range and
// the record commands. Each is the link frame (link/LinkFrame.h) around the
// payload below; numbers are little-endian, singles IEEE 754.
//
//   04 01 R0..R3         relative value (single)
//   14 F0..F3 C0..C3     output frequency and duty (singles)
//   15 T0..T3            clock, packed as below
//   0C I M0 M1           automatic storing: interval s (1 byte), duration min
//   02 n                 range n, 1..8
//   0E N0 N1 / 0F N0 N1  read / delete record N (1-based; 0 is sent as is)
//
// Packed date and time, bit 0 the least significant: bits 0-5 year - 2000,
// 6-9 month, 10-14 day, 15-19 hour, 20-25 minute, 26-31 second.

#include <cstdint>
#include <optional>
#include <vector>

namespace ohmwise::control {

using Frame = std::vector<uint8_t>;

// The limits the parameter dialog enforces; values outside them (only a
// hand-edited settings file holds any) are clamped to them before sending.
inline constexpr int32_t kMinIntervalSeconds = 1;
inline constexpr int32_t kMaxIntervalSeconds = 240;
inline constexpr int32_t kMinDurationMinutes = 1;
inline constexpr int32_t kMaxDurationMinutes = 40000;

// The years the packed clock value holds.
inline constexpr int kFirstClockYear = 2000;
inline constexpr int kLastClockYear = 2063;

// The ranges a manual range frame may name.
inline constexpr int kFirstRange = 1;
inline constexpr int kLastRange = 8;

struct CivilTime {
    int year = kFirstClockYear;
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;    // 0-23
    int minute = 0;  // 0-59
    int second = 0;  // 0-59
};

Frame RelativeValueFrame(float value);
Frame PulseOutputFrame(float frequency, float duty);

// nullopt for a year the value cannot hold, or a field outside its range.
std::optional<uint32_t> PackDateTime(const CivilTime& time);
// The time a packed value holds; nullopt when a field is outside its range
// (a value PackDateTime never makes).
std::optional<CivilTime> UnpackDateTime(uint32_t packed);
Frame SetClockFrame(uint32_t packedTime);

// Clamps both values to the dialog's limits.
Frame AutoStoreFrame(int32_t intervalSeconds, int32_t durationMinutes);

// nullopt for a range number outside 1..8.
std::optional<Frame> RangeFrame(int rangeNumber);

// nullopt for a number that does not fit the 16-bit field: it is never
// sent wrapped.
std::optional<Frame> ReadRecordFrame(int32_t number);
std::optional<Frame> DeleteRecordFrame(int32_t number);

}  // namespace ohmwise::control
