#pragma once
// The text forms of a live reading: a CSV line and a JSON object, without the
// line end. Both carry the same fields, in this order:
//   number    the reading's number in this run, from 1
//   time      ISO 8601 local time with milliseconds and offset,
//             2027-01-02T15:04:05.123+01:00
//   function  caption of the function ("VDC", "OHM"), empty/null when unknown
//   range     the meter's range code
//   value     main value as the console shows it (its decimals, or the
//             general form), with "."; empty/null for a state
//   unit      its unit
//   aux_value auxiliary value, aux_unit its unit (empty/null without one)
//   state     what the meter showed instead of a number ("OL"), empty/null
// JSON adds "aux_state" for an auxiliary state. Numbers are JSON numbers,
// texts strings, missing values null.

#include <string>

#include "publish/LiveReading.h"

namespace ohmwise::publish {

std::string CsvHeader();
std::string CsvLine(const LiveReading& reading);
std::string JsonLine(const LiveReading& reading);

// The ISO 8601 text of an instant in the process's time zone.
std::string IsoTime(decode::WallClock::time_point stamp);

}  // namespace ohmwise::publish
