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
// is read row for row (RecordXmlImport.h); other XML is refused whole.

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/RecordLine.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace ohmwise::records {

inline constexpr size_t kMaxLineBytes = 64 * 1024;

// Why an import stopped, beyond what a single line's conversion tells.
enum class ImportProblem {
    Unreadable,  // the file cannot be opened or read
    LineTooLong,
    Line,           // see LineFault
    NotDataPacket,  // XML, but not the export's data packet
    BadXml,         // the data packet is not well-formed; `line` is the XML's line
    BadXmlValue,    // `line` is the row of the data packet, counted from 1
};

struct ImportFailure {
    int64_t line = 0;  // counted from 1, the header being line 1; 0 for the file
    ImportProblem problem = ImportProblem::Unreadable;
    std::optional<LineFault> fault;
    QString detail;  // the system's reason for Unreadable, the XML reader's, the bad value
};

struct ImportOutcome {
    qsizetype rows = 0;    // rows appended
    qsizetype points = 0;  // chart points added
    std::optional<ImportFailure> failure;
};

// Values outside -kAxisFreeLimit..kAxisFreeLimit turn the chart's left axis
// to automatic scaling.
inline constexpr double kAxisFreeLimit = 6.0;

// The chart side of an import: values beyond the free limit turn the left
// axis to automatic scaling at once; the points join the series in one
// merge at the end (one by one, each would move every point after it).
class ImportedPoints {
public:
    explicit ImportedPoints(TrendSeries& series) : series_(series) {}
    void Add(int32_t x, double y, std::string_view label, std::optional<RecordTime> time);
    qsizetype Count() const { return batch_.Count(); }
    void Merge() { series_.MergePoints(std::move(batch_)); }

private:
    TrendSeries& series_;
    TrendPointBatch batch_;
};

// The frame of every import: the grids wait until the end, `read(points)`
// fills the table and the points, and the points it gave join the series at
// once, also when the read stopped early.
template <typename Read>
ImportOutcome ImportInto(RecordTable& table, TrendSeries& series, Read read) {
    SuspendedRefresh refresh(table);
    ImportedPoints points(series);
    ImportOutcome outcome = read(points);
    outcome.points = points.Count();
    points.Merge();
    return outcome;
}

// Reads with the table's locale. The grids learn of the new rows once, at the
// end, also when the import stops early.
ImportOutcome ImportRecords(QIODevice& device, RecordTable& table, TrendSeries& series);
ImportOutcome ImportRecords(const QString& fileName, RecordTable& table, TrendSeries& series);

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
