#pragma once
// Where the fields of a reading sit in its frame. Live readings (code 02) and
// stored records (03) share one layout; a stored record has it four bytes
// further on and carries no relative time. Optional fields follow one
// another, so their place depends on the status flags.
//
//   live  stored  width  field                              present
//   5     9       1      status byte A (flags 0-7)          always
//   6     10      1      status byte B (flags 8-15)         always
//   7     11      1      measure code                       always
//   8     12      1      range code                         always
//   9     13      4      main value, IEEE 754 single, LE    always
//   13    17      1      main format: decimals << 4 | state always
//   14    18      1      main unit code                     always
//   15    19      4      auxiliary value, single, LE        flag 0
//   19    23      1      auxiliary format                   flag 0
//   20    24      1      auxiliary unit code                flag 0
//   15/21 19/25   4      bar-graph value, single, LE        flag 3 (second place with flag 0)
//   next  -       2      relative time in s, LE16           flag 1, live only

namespace ohmwise::decode {

struct ReadingLayout {
    int statusA;
    // The auxiliary value is read only when the frame reaches this byte;
    // otherwise it is 0 (and the format and unit bytes behind it fail).
    int auxValueNeeds;

    int StatusB() const { return statusA + 1; }
    int MeasureCode() const { return statusA + 2; }
    int RangeCode() const { return statusA + 3; }
    int MainValue() const { return statusA + 4; }
    int MainFormat() const { return statusA + 8; }
    int MainUnit() const { return statusA + 9; }
    int AuxValue() const { return statusA + 10; }
    int AuxFormat() const { return statusA + 14; }
    int AuxUnit() const { return statusA + 15; }
    int BarValue(bool aux) const { return statusA + (aux ? 16 : 10); }
    // Live only: behind whichever optional fields precede it.
    int RelativeTime(bool aux, bool bar) const {
        return statusA + 10 + (aux ? 6 : 0) + (bar ? 4 : 0);
    }
};

inline constexpr ReadingLayout kLiveLayout{5, 20};
inline constexpr ReadingLayout kStoredLayout{9, 22};

}  // namespace ohmwise::decode
