/*
 * Presents a slice of a source model as a small table model: window row r is source row first_ +
 * r. Scrolling, resizing and appended rows all go through Publish, which announces the change in
 * row count and then the rows whose contents differ. Other structural changes of the source become
 * a model reset. rows_ is the count the views have been told, so it may change only between the
 * matching begin and end calls once views are attached.
 */
#include "records/ui/RowWindow.h"

#include <algorithm>
#include <cstdlib>

namespace ohmwise::records::ui {

RowWindow::RowWindow(QAbstractItemModel& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    ObserveSource();
    rows_ = RowsFor(first_);
}

void RowWindow::ObserveSource() {
    connect(&source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &RowWindow::SourceRowsAboutToBeInserted);
    connect(&source_, &QAbstractItemModel::rowsInserted, this, &RowWindow::SourceRowsInserted);
    connect(&source_, &QAbstractItemModel::dataChanged, this, &RowWindow::SourceDataChanged);
    // Anything else that moves source rows is rare: start the window afresh.
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The window's reset must begin before the source changes; the flag tells SourceReset that
        // it has, so that it is not begun twice.
        resetting_ = true;
        beginResetModel();
    });
    connect(&source_, &QAbstractItemModel::modelReset, this, &RowWindow::SourceReset);
    connect(&source_, &QAbstractItemModel::rowsRemoved, this, &RowWindow::SourceReset);
    connect(&source_, &QAbstractItemModel::rowsMoved, this, &RowWindow::SourceReset);
    connect(&source_, &QAbstractItemModel::layoutChanged, this, &RowWindow::SourceReset);
}

int RowWindow::LastFirst() const {
    // 100 source rows with 10 visible give 90; a source shorter than the window gives 0.
    return std::max(0, SourceRows() - visibleRows_);
}

int RowWindow::RowsFor(int first) const {
    // With 100 source rows and 10 visible, first = 0 gives 11 rows, including the cut-off one, but
    // first = 90 gives 10, as nothing follows. A first beyond the source's end gives 0.
    return std::clamp(SourceRows() - first, 0, visibleRows_ + 1);
}

void RowWindow::SetVisibleRows(int rows) {
    rows = std::max(1, rows);
    if (rows == visibleRows_) return;
    // Must be read before visibleRows_ changes, since LastFirst depends on it. With 100 rows, a
    // window at 90 that grows from 10 to 20 visible rows moves to 80 and still ends with the last
    // row.
    const bool atEnd = ShowsLastRows();
    visibleRows_ = rows;
    Publish(atEnd ? LastFirst() : std::min(first_, LastFirst()), true);
}

void RowWindow::SetFirst(int first) {
    first = std::clamp(first, 0, LastFirst());
    if (first == first_) return;
    Publish(first, true);
}

void RowWindow::SourceRowsAboutToBeInserted() {
    // Asked before the insertion because afterwards it is too late: at first_ = 90 of 100 rows
    // with 10 visible the window is at the end, but with 101 rows LastFirst is already 91.
    followLast_ = ShowsLastRows();
}

void RowWindow::SourceRowsInserted() {
    const int first = followLast_ ? LastFirst() : first_;
    // The rows above the window are the same; only a moved window shows
    // other rows.
    Publish(first, first != first_);
}

void RowWindow::SourceReset() {
    // The source may have shrunk, so the old position is held within the new range.
    const int first = std::min(first_, LastFirst());
    if (resetting_) {
        first_ = first;
        rows_ = RowsFor(first_);
        resetting_ = false;
        endResetModel();
        emit Moved();
        return;
    }
    beginResetModel();
    first_ = first;
    rows_ = RowsFor(first_);
    endResetModel();
    emit Moved();
}

void RowWindow::Publish(int first, bool contentsMoved) {
    const int rows = RowsFor(first);
    const int shift = first - first_;
    const int rowsBefore = rows_;
    // Set before the count is announced, so a view that reads rows during the insertion already
    // gets them from the new position.
    first_ = first;
    // Rows are added or dropped at the window's end wherever the source changed. Going from 5 to 6
    // source rows with 10 visible announces row 5 as inserted.
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (contentsMoved && rows_ > 0) ShowMovedRows(shift, rowsBefore == rows_);
    // Sent even when the window stayed put, because the source's row count may have changed.
    emit Moved();
}

// A window that moved by fewer rows than it holds still shows most of its
// rows, one place up or down: only the rows it did not show before change.
// The last row of the window may have been cut off by the grid's bottom
// edge, so it counts as new as well when the rows move up.
void RowWindow::ShowMovedRows(int shift, bool sameCount) {
    const int last = columnCount() - 1;
    // No shift, a changed count or a jump of at least the whole window leaves no pixels worth
    // moving, so all rows are reported as changed.
    if (shift == 0 || !sameCount || std::abs(shift) >= rows_) {
        emit dataChanged(index(0, 0), index(rows_ - 1, last));
        return;
    }
    emit Shifted(shift);
    if (shift > 0) {
        // With 11 rows and a shift of 1, rows 9 and 10 are reported: 10 is new and 9 was the
        // cut-off one. A shift of -2 reports rows 0 and 1.
        emit dataChanged(index(std::max(0, rows_ - 1 - shift), 0), index(rows_ - 1, last));
    } else {
        emit dataChanged(index(0, 0), index(-shift - 1, last));
    }
}

void RowWindow::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // Clips the changed range to the window. With first_ = 90 and 10 rows, source rows 85 to 92
    // become window rows 0 to 2; rows 10 to 20 give top 0 and bottom -70, which is dropped.
    const int top = std::max(topLeft.row(), first_) - first_;
    const int bottom = std::min(bottomRight.row(), first_ + rows_ - 1) - first_;
    if (top > bottom) return;
    emit dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
}

int RowWindow::SourceRow(int windowRow) const {
    return windowRow >= 0 && windowRow < rows_ ? first_ + windowRow : -1;
}

QModelIndex RowWindow::WindowIndex(int sourceRow, int column) const {
    if (sourceRow < first_ || sourceRow >= first_ + rows_) return {};
    return index(sourceRow - first_, column);
}

int RowWindow::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RowWindow::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_.columnCount();
}

QVariant RowWindow::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    return source_.data(source_.index(first_ + index.row(), index.column()), role);
}

QVariant RowWindow::headerData(int section, Qt::Orientation orientation, int role) const {
    // The base class numbers the window's own rows from 1, so these titles do not follow the
    // source row.
    if (orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(section, orientation, role);
    return source_.headerData(section, orientation, role);
}

Qt::ItemFlags RowWindow::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_) return Qt::NoItemFlags;
    return source_.flags(source_.index(first_ + index.row(), index.column()));
}

}  // namespace ohmwise::records::ui
