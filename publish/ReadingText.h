#pragma once
// The text forms of a live reading: a CSV line and a JSON object, without the
// line end.
//
// The CSV line is a record of the record table's CSV layout
// (records/RecordCsv.h), so that the console imports what the logger wrote:
// its nine fields first, then five of the logger's own, which the import
// leaves alone:
//   No        the reading's number in this run, from 1
//   DateTime  ISO 8601 local time with milliseconds and offset,
//             2027-01-02T15:04:05.123+01:00
//   RangMin, RangMax  the limits of the meter's range
//   mainValue main value as the console shows it (its decimals, or the
//             general form), with "."; for a state its text ("OL")
//   mainUnit  its unit
//   auxValue  auxiliary value or state, auxUnit its unit (nothing without one)
//   remark    nothing: a live reading has none
//   function  caption of the function ("VDC", "OHM"), nothing when unknown
//   range     the meter's range code
//   state, aux_state  what the meter showed instead of a number, or nothing
//   cable     the name of the cable it came from
// An empty text the reading has is "" (two quotes), a field it has not is
// nothing, as in the console's files.
//
// The JSON object has the fields number, time, function, range, value, unit,
// aux_value, aux_unit, state, aux_state and cable. Numbers are JSON numbers, texts
// strings, missing values null.

#include <string>

#include "publish/LiveReading.h"

namespace ohmwise::publish {

std::string CsvHeader();
std::string CsvLine(const LiveReading& reading);
std::string JsonLine(const LiveReading& reading);

// The ISO 8601 text of an instant in the process's time zone.
std::string IsoTime(decode::WallClock::time_point stamp);

}  // namespace ohmwise::publish
