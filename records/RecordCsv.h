#pragma once
// The CSV layout of the record table: a file any spreadsheet or script
// reads the same way on every machine, and that this console reads back
// exactly, whatever its locale and time zone.
//
//   No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark
//   1,2026-12-18T12:26:08.412+01:00,0,6,1.234,VDC,,,
//   2,2026-12-18T12:26:08.512+01:00,0,600,OL,MΩ,"",,*
//
// - RFC 4180: fields separated by commas, records ended by CR LF; a field
//   holding a comma, a double quote, CR or LF is quoted, its quotes doubled.
// - UTF-8 without byte-order mark; a header line of the nine field names.
//   A file may have further columns after the nine, named in its header
//   (ohmwise-log writes the function and the state there): the import takes
//   the nine and leaves the rest.
// - `DateTime`: ISO 8601 local time with milliseconds and the UTC offset in
//   force at that instant, so the two 02:30 of an autumn night differ.
//   Read back with "Z" or "+0100" for the offset too (platform/IsoDateTime.h);
//   a time outside the years the table holds (RecordTime.h) is refused.
// - Numbers with "." as decimal separator: a main or auxiliary value that is
//   a number in the table's locale ("1,234" in German) is written "1.234",
//   and read back in the reading table's locale; a state text such as "OL"
//   or "-.----" is written and read as it stands.
// - A null field is written as nothing, an empty text as "" (two quotes), so
//   the import can tell them apart.
//
// The import appends every record as it was written (the remark too) and
// adds a chart point for each numeric main value, as the text import does.

#include <QIODevice>
#include <string_view>

#include "records/ImportTypes.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace ohmwise::records {

// The header line's nine names, comma-separated, without the line break.
inline constexpr std::string_view kCsvHeader =
    "No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark";

bool WriteCsvLayout(const RecordTable& table, QIODevice& device);

// Whether `device` (peeked, not read) starts with the CSV header, alone on
// its line or followed by further columns.
bool StartsWithCsvHeader(QIODevice& device);

ImportOutcome ImportCsv(QIODevice& device, RecordTable& table, TrendSeries& series);

}  // namespace ohmwise::records
