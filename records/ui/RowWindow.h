#pragma once
// The rows of the record table that a grid shows: a window of consecutive
// source rows, as many as fit the grid, which the grid's own scroll bar moves.
//
// Qt's item views keep one header section per model row and recompute all of
// their positions after every inserted row; over a million rows that is
// milliseconds per reading. Showing the views only this window keeps the cost
// of a new row independent of the table's size.
//
// A window that shows the last rows keeps showing the last rows when rows
// are appended, so a user at the bottom sees each new reading; a window
// further up stays where the user put it.

#include <QAbstractTableModel>

namespace ohmwise::records::ui {

class RowWindow : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit RowWindow(QAbstractItemModel& source, QObject* parent = nullptr);

    // Rows that fit the grid entirely; the window holds one more, which the
    // grid shows cut off at its bottom edge.
    void SetVisibleRows(int rows);
    int VisibleRows() const { return visibleRows_; }

    // The source row shown first, held between 0 and LastFirst().
    int First() const { return first_; }
    void SetFirst(int first);
    // The first row of a window that ends with the source's last row.
    int LastFirst() const;
    bool ShowsLastRows() const { return first_ >= LastFirst(); }
    int SourceRows() const { return source_.rowCount(); }

    // Source row of a window row and back; -1 / invalid outside the window.
    int SourceRow(int windowRow) const;
    QModelIndex WindowIndex(int sourceRow, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The window shows other source rows, or the source's row count changed.
    void Moved();
    // The window moved by `rows` source rows (down when positive) and its
    // row count stayed: the rows it still shows moved by that many places.
    // Views move their pixels on this; the rows it newly shows come after
    // it as changed data. Sent before Moved().
    void Shifted(int rows);

private:
    void ObserveSource();
    void SourceRowsAboutToBeInserted();
    void SourceRowsInserted();
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void SourceReset();
    // Publishes first_ and the row count the source now allows.
    void Publish(int first, bool contentsMoved);
    // Tells the views which rows now show other source rows.
    void ShowMovedRows(int shift, bool sameCount);
    int RowsFor(int first) const;

    QAbstractItemModel& source_;
    int first_ = 0;
    int rows_ = 0;  // as announced to the views
    int visibleRows_ = 1;
    bool followLast_ = true;
    bool resetting_ = false;
};

}  // namespace ohmwise::records::ui
