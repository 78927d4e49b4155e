/*
 * Keeps running figures for the latest stretch of rows that share a main unit, driven by the
 * table's signals, and works out the same figures on request for a range of chart points. Inserted
 * rows pass through AddRow in row order, because the unit of one row decides whether the next
 * opens a new group. A model reset or new limits replays the whole table through the same path.
 * The table is held by reference and must outlive this object.
 */
#include "records/RecordStatistics.h"

#include <algorithm>
#include <cmath>

#include "records/RecordTable.h"

namespace ohmwise::records {
namespace {

// The digits after the decimal separator ("." or the locale's ",").
int DecimalsOf(std::string_view text) {
    // "12.30" gives 2, "1.5k" gives 1 and "OL" gives 0: counting stops at the first character that
    // is not a digit.
    const size_t separator = text.find_first_of(".,");
    if (separator == std::string_view::npos) return 0;
    int decimals = 0;
    for (size_t at = separator + 1; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        ++decimals;
    return decimals;
}

}  // namespace

RecordStatistics::RecordStatistics(RecordTable& table, QObject* parent)
    : QObject(parent), table_(table) {
    connect(&table_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); });
    connect(&table_, &QAbstractItemModel::modelReset, this, &RecordStatistics::Rebuild);
    // Out-of-limits counts are added up row by row, so new limits need a full replay.
    connect(&table_, &RecordTable::LimitsChanged, this, &RecordStatistics::Rebuild);
    // Takes in the rows the table already held before the signals were connected.
    Rebuild();
}

void RecordStatistics::AddRow(qsizetype row) {
    const std::optional<double> value = table_.MainNumber(row);
    // Leaving before the unit is compared means that a row without a number neither ends the
    // current group nor starts one.
    if (!value) return;
    const std::string_view unit =
        table_.Utf8(row, ColumnOf(RecordField::mainUnit)).value_or(std::string_view());
    // The flag lets a first row without a unit open a group, although its empty unit equals the
    // cleared groupUnit_.
    if (!groupStarted_ || unit != groupUnit_) {
        current_.Reset();
        groupUnit_.assign(unit);
        groupStarted_ = true;
        groupDecimals_ = 0;
    }
    const auto text = table_.Utf8(row, ColumnOf(RecordField::mainValue));
    groupDecimals_ = std::max(groupDecimals_, DecimalsOf(text.value_or(std::string_view())));
    const auto time = table_.DateTime(row);
    current_.Add(*value, time ? time->time_since_epoch().count() : kNoPointTime);
    if (table_.Limits().Outside(*value, unit)) current_.CountOutOfLimits();
}

void RecordStatistics::OnRowsInserted(int first, int last) {
    for (int row = first; row <= last; ++row) AddRow(row);
    emit Changed();
}

void RecordStatistics::Rebuild() {
    current_.Reset();
    groupUnit_.clear();
    groupStarted_ = false;
    groupDecimals_ = 0;
    // rowCount() leaves out rows held back by a suspended refresh; they arrive later through
    // rowsInserted, so none is counted twice.
    const qsizetype rows = table_.rowCount();
    for (qsizetype row = 0; row < rows; ++row) AddRow(row);
    emit Changed();
}

const QLocale& RecordStatistics::NumberLocale() const {
    return table_.Locale();
}

RunningStatistics RecordStatistics::OverPoints(std::span<const TrendPoint> points, double fromX,
                                               double toX) const {
    RunningStatistics figures;
    const ReadingLimits& limits = table_.Limits();
    const bool limited = limits.AppliesTo(groupUnit_);
    for (const TrendPoint& point : points) {
        // Both bounds are inclusive; an infinite or NaN y would spoil every figure after it.
        if (point.x < fromX || point.x > toX || !std::isfinite(point.y)) continue;
        figures.Add(point.y, point.timeMs);
        if (limited && limits.Outside(point.y, groupUnit_)) figures.CountOutOfLimits();
    }
    return figures;
}

}  // namespace ohmwise::records
