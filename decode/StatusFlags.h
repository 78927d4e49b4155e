#pragma once
// The meter's two status bytes as a reading carries them. The reading state
// keeps them as sixteen characters, "0" or "1", character n for bit n (bits
// 0-7 from status byte A, 8-15 from status byte B); before the first reading
// every character is a null, neither set nor clear.

#include <array>
#include <cstddef>

namespace ohmwise::decode {

enum class StatusFlag : size_t {
    AuxPresent = 0,      // A.0: auxiliary fields follow the main ones
    AutoStoring = 1,     // A.1: the meter stores by itself; relative time follows
    BarPresent = 3,      // A.3: a bar-graph value follows
    Relative = 4,        // A.4
    MaxMin = 5,          // A.5
    Peak = 6,            // A.6
    Hold = 7,            // A.7: the meter holds its display
    AutoRange = 8,       // B.0
    Warning = 9,         // B.1: dangerous voltage
    DoNotRecord = 10,    // B.2: the reading is shown, not recorded
    AggregateLow = 13,   // B.5 and B.6: which aggregate (MAX, AVG, MIN)
    AggregateHigh = 14,  //   the display shows, high bit first
};

using StatusFlagText = std::array<char, 16>;

inline char FlagChar(const StatusFlagText& flags, StatusFlag flag) {
    return flags[static_cast<size_t>(flag)];
}
inline char& FlagChar(StatusFlagText& flags, StatusFlag flag) {
    return flags[static_cast<size_t>(flag)];
}
inline bool IsSet(const StatusFlagText& flags, StatusFlag flag) {
    return FlagChar(flags, flag) == '1';
}
// Clear only as "0": before the first reading a flag is neither.
inline bool IsClear(const StatusFlagText& flags, StatusFlag flag) {
    return FlagChar(flags, flag) == '0';
}

}  // namespace ohmwise::decode
