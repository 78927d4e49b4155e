#pragma once
// Statistics of the main value for the statistics strip: the current group
// of the record table (the rows since the main unit last changed: another
// function or range starts a new group), kept up to date row by row as the
// table grows, and the same figures over any slice of chart points.
//
// The table announces appended rows in batches (one per live reading, one
// for a whole import), and each row costs one Welford step (and, for an
// imported row, one parse of its text); "Clear All Record" (a model reset)
// starts over. Rows whose main value is no number ("OL") do not count.

#include <QLocale>
#include <QObject>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/ReadingLimits.h"
#include "records/RunningStatistics.h"
#include "records/TrendSeries.h"

namespace ohmwise::records {

class RecordTable;

class RecordStatistics : public QObject {
    Q_OBJECT

public:
    explicit RecordStatistics(RecordTable& table, QObject* parent = nullptr);

    // The current group: its figures and its unit (UTF-8).
    const RunningStatistics& Current() const { return current_; }
    const std::string& GroupUnit() const { return groupUnit_; }
    // The most decimals a main value of the current group shows ("12.30":
    // 2), and the locale the table writes them in: the figures are written
    // as the readings are.
    int GroupDecimals() const { return groupDecimals_; }
    const QLocale& NumberLocale() const;

    // The points of `points` whose x lies in [fromX, toX]; out-of-limits
    // points are counted when the limits apply to the current group's unit
    // (the chart holds one function at a time).
    RunningStatistics OverPoints(std::span<const TrendPoint> points, double fromX,
                                 double toX) const;

    // Takes in one table row (a new group when its unit differs): what each
    // appended row costs.
    void AddRow(qsizetype row);

signals:
    // After every batch of rows, a reset or new limits.
    void Changed();

private:
    void OnRowsInserted(int first, int last);
    void Rebuild();

    RecordTable& table_;
    RunningStatistics current_;
    std::string groupUnit_;
    bool groupStarted_ = false;
    int groupDecimals_ = 0;
};

}  // namespace ohmwise::records
