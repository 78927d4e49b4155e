#pragma once
// Reading a record text file back into the record table and the trend series.
//
// The file: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without
// one a line is UTF-8, or Latin-1 when its bytes are not valid UTF-8. Lines
// end in CR LF, LF or CR; an empty last line after the final break does not
// count. Line 1 is a header and is skipped; every further line is a row
// (RecordLine.h), appended with the remark "Load". A row whose main value is
// a number also becomes a chart point (x = `No`); a state text such as "OL"
// gives a row without a point.
//
// The import stops at the first line that cannot become a row; the rows
// before it stay. It reads the file in blocks and holds at most one line of
// kMaxLineBytes, whatever the file holds.
//
// A file that begins with "<" is XML: the data packet that the export writes
// is read row for row (RecordXmlImport.h); other XML is refused whole. The
// import behind "Import" also knows the CSV layout by its header line
// (RecordCsv.h).

#include <QIODevice>
#include <QString>

#include "records/ImportTypes.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace ohmwise::records {

// Reads with the table's locale. The grids learn of the new rows once, at the
// end, also when the import stops early.
ImportOutcome ImportRecords(QIODevice& device, RecordTable& table, TrendSeries& series);
ImportOutcome ImportRecords(const QString& fileName, RecordTable& table, TrendSeries& series);

// The import behind "Import": a file that starts with the CSV header is read
// as CSV, any other as above (the text layout, or XML).
ImportOutcome ImportRecordFile(const QString& fileName, RecordTable& table, TrendSeries& series);

// The message of a failure: its language key and English text, in which %1
// stands for the line number and %2 for the offending value (or the reason).
struct ImportMessage {
    const char* key;
    const char* english;
};
ImportMessage MessageFor(const ImportFailure& failure);
QString FormatImportFailure(const ImportFailure& failure, const QString& pattern);
// The English text: Line 7: "31/02/26 10:00:00" is not a date and time.
QString DescribeImportFailure(const ImportFailure& failure);

}  // namespace ohmwise::records
