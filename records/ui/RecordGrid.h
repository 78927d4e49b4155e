#pragma once
// A read-only record grid (`DBGridEh1`, `DBGridEh2`) over the record table:
// some of its fields as columns, two-level titles, a row indicator, whole-row
// selection, and its first two columns fixed when it scrolls sideways.
//
// The table views see only the rows that fit (a RowWindow); the grid's own
// scroll bar moves that window over the whole table, and the grid keeps the
// current row as a table row, so selection and keys work across the table
// while each appended row costs the same at a million rows as at ten.
// The fixed columns are a second view laid over the left edge, on the same
// window and selection. Grid columns map to record table columns; the fields
// a grid does not show are hidden sections.

#include <QFrame>
#include <QString>
#include <QTableView>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "records/RecordTable.h"
#include "records/ui/GridColumns.h"

class QScrollBar;

namespace ohmwise::records::ui {

class RecordGrid;
class RowIndicatorHeader;
class RowsScrollBar;

// The keys' cursor moves, as the grid handles them.
enum class GridMove { Up, Down, PageUp, PageDown, Home, End, Left, Right, Next, Previous };
class RowWindow;
class TwoLevelHeader;

// One of the grid's two table views; it asks the grid where to go.
class RecordGridView : public QTableView {
    Q_OBJECT

public:
    RecordGridView(RecordGrid& grid, bool fixedColumns, QWidget* parent);

    // Lays the view out again (its titles changed height).
    void Relayout() { updateGeometries(); }
    // Runs a layout Qt put off for new or removed rows now, so that the
    // rows repaint with the rest of the reading, not in a pass of their own.
    void LayOutPendingRows() { executeDelayedItemsLayout(); }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    RecordGrid& grid_;
    bool fixedColumns_;
};

class RecordGrid : public QFrame {
    Q_OBJECT

public:
    static constexpr int kFixedColumns = 2;

    RecordGrid(RecordTable& table, std::span<const GridColumn> columns, QWidget* parent = nullptr);

    // --- the grid's columns, by their index in this grid -----------------------
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    // The record table column that grid column `column` shows; -1 outside.
    int FieldColumn(int column) const;
    // The main window's translated captions; "upper|lower" gives two levels,
    // an empty caption an empty title. Out-of-range columns are ignored.
    void SetColumnTitle(int column, const QString& caption);
    QString ColumnTitle(int column) const;
    Qt::Alignment ColumnAlignment(int column) const;
    int GridColumnWidth(int column) const;
    void SetGridColumnWidth(int column, int width);
    // Every column's width in grid order, as a person left them; a list of
    // another length, or a width of 0 or less, leaves the columns as they are.
    std::vector<int> ColumnWidths() const;
    void SetColumnWidths(std::span<const int> widths);
    // Called after any column changed its width (by a person's drag too).
    void OnColumnResized(std::function<void()> resized);

    // --- rows, by their row in the record table -----------------------------------
    // The current row (-1 for none) and its field.
    int CurrentRow() const { return currentRow_; }
    int CurrentField() const { return currentField_; }
    void SetCurrentCell(int row, int field);
    // Scrolls the least needed to show `row` entirely.
    void ScrollToRow(int row);
    int FirstShownRow() const;
    // The view's index of a table cell; invalid when the row is not shown.
    QModelIndex ViewIndex(int row, int field) const;

    QTableView* View() const;
    QTableView* FixedColumnsView() const;
    QScrollBar* RowScrollBar() const;
    RowWindow* Window() const { return window_; }
    TwoLevelHeader* TitleHeader() const { return titles_; }
    RowIndicatorHeader* RowIndicator() const { return indicator_; }

private:
    friend class RecordGridView;

    void SetUpViews();
    void SetUpColumns();
    void SetUpFixedView();
    void SetUpRowScrolling();
    void LayOut();
    void SyncColumnWidths();

    // From the views.
    QModelIndex MoveCursor(GridMove move, Qt::KeyboardModifiers modifiers,
                           const QModelIndex& fallback);
    void ShowCell(const QModelIndex& index);
    void NoteCurrent(const QModelIndex& current);
    void ViewportResized();
    void ViewGeometriesChanged();

    void WindowMoved();
    void ShiftShownRows(int rows);
    void RestoreSelection();
    int NextShownField(int field, int step) const;
    int FixedWidth() const;
    bool IsFixedField(int fieldColumn) const;
    int FittedWidth(RecordField field) const;
    void FollowNumbers();
    void NoteNumber(std::optional<int32_t> number);
    void FitNumbers();

    RecordTable& table_;
    std::vector<GridColumn> columns_;
    RowWindow* window_ = nullptr;
    RecordGridView* view_ = nullptr;
    RecordGridView* fixed_ = nullptr;
    TwoLevelHeader* titles_ = nullptr;
    TwoLevelHeader* fixedTitles_ = nullptr;
    RowIndicatorHeader* indicator_ = nullptr;
    RowsScrollBar* rowsBar_ = nullptr;
    QWidget* barTop_ = nullptr;     // beside the titles
    QWidget* barBottom_ = nullptr;  // beside the sideways scroll bar
    int currentRow_ = -1;
    int currentField_ = 0;
    bool restoring_ = false;
    // Characters of the widest record number held, and of the one the "No"
    // column was last fitted to.
    int widestNumber_ = 0;
    int fittedNumber_ = 0;
};

}  // namespace ohmwise::records::ui
