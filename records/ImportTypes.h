#pragma once
// What every reader of a record file shares: how an import ends, and the
// frame that takes its rows into the table and its points into the chart.
// The readers of the text table, the CSV layout and the XML data packet
// (RecordImport.h, RecordCsv.h, RecordXmlImport.h) all build on it.

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "records/RecordLine.h"
#include "records/RecordTable.h"
#include "records/RecordTime.h"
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
    void Add(int32_t x, double y, std::string_view label, std::optional<RecordTime> time) {
        if (std::abs(y) > kAxisFreeLimit && !series_.LeftAxisAutomatic()) {
            series_.SetLeftAxisAutomatic(true);
        }
        batch_.Add(x, y, label, time ? time->time_since_epoch().count() : kNoPointTime);
    }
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

}  // namespace ohmwise::records
