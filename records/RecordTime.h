#pragma once
// The instant of a record: milliseconds since the epoch (UTC).
//
// The system clock's time_point counts nanoseconds in 64 bits, which reach
// only from 1677 to 2262: a record file or a journal can name any date, and
// turning its milliseconds into the clock's nanoseconds would wrap a far
// date into another one. Records therefore keep their own time_point in
// milliseconds (about 292 million years each way) and never pass through the
// clock's; only the clock's "now" is turned into one (floor, which cannot
// overflow).

#include <chrono>
#include <cstdint>
#include <limits>

namespace ohmwise::records {

using RecordTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The dates the record table holds: the years 1 to 9999 (UTC), those the
// date forms write in four digits and read back. Anything else is refused by
// the import and taken for damage in the journal.
inline constexpr RecordTime kFirstRecordTime{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};
inline constexpr RecordTime kLastRecordTime{
    std::chrono::sys_days{std::chrono::year{10000} / std::chrono::January / 1} -
    std::chrono::milliseconds{1}};

// An instant not known (ms since the epoch): a point or a reading without
// one counts, the time span ignores it.
inline constexpr int64_t kNoPointTime = std::numeric_limits<int64_t>::min();

constexpr bool IsRecordTime(int64_t msSinceEpoch) {
    return msSinceEpoch >= kFirstRecordTime.time_since_epoch().count() &&
           msSinceEpoch <= kLastRecordTime.time_since_epoch().count();
}

}  // namespace ohmwise::records
