/*
 * Shows a record table as a grid whose first columns stay in place while the others scroll
 * sideways. Two table views, the fixed one lying over the main one, share a model that holds just
 * the window of rows in view, and also one selection model. The row scroll bar moves that window,
 * and the window's signals come back to update the bar, the shown pixels and the selection.
 * Because view indexes are places in the window, the current cell is kept apart as a table row and
 * field in currentRow_ and currentField_. Keys, clicks and scroll requests from the views are
 * passed to the grid, which moves the window first and then works out the index to show.
 */
#include "records/ui/RecordGrid.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "records/ui/CellDelegate.h"
#include "records/ui/RowIndicatorHeader.h"
#include "records/ui/RowWindow.h"
#include "records/ui/RowsScrollBar.h"
#include "records/ui/TwoLevelHeader.h"

namespace ohmwise::records::ui {
namespace {

constexpr int kCellPadding = 12;

// Settings both views must have alike. The row height above all: the fixed columns lie beside the
// main view's rows, and a different height would put the two halves of a record out of line.
void ShareLook(QTableView& view, int rowHeight) {
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setShowGrid(true);
    view.setWordWrap(false);
    view.setAutoScroll(false);
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.verticalHeader()->setMinimumSectionSize(rowHeight);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The grid's row scroll bar moves the rows; the views never scroll
    // vertically themselves.
    QScrollBar* own = view.verticalScrollBar();
    // Setting 0 emits the signal once more, this time with 0, and the test ends it there.
    QObject::connect(own, &QScrollBar::valueChanged, own, [own](int value) {
        if (value != 0) own->setValue(0);
    });
}

}  // namespace

// --- the views ------------------------------------------------------------------------

RecordGridView::RecordGridView(RecordGrid& grid, bool fixedColumns, QWidget* parent)
    : QTableView(parent), grid_(grid), fixedColumns_(fixedColumns) {}

// Key moves go to the grid, since the target row may lie outside the window and the window must
// move before an index for it exists. The action's number is the place in kMoves, so the order of
// that list must match Qt's enum, which the static_assert checks. An action outside the list
// leaves the cursor where it is.
QModelIndex RecordGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    static constexpr GridMove kMoves[] = {
        GridMove::Up,  GridMove::Down,   GridMove::Left,     GridMove::Right, GridMove::Home,
        GridMove::End, GridMove::PageUp, GridMove::PageDown, GridMove::Next,  GridMove::Previous,
    };
    static_assert(MoveUp == 0 && MoveDown == 1 && MoveLeft == 2 && MoveRight == 3 &&
                  MoveHome == 4 && MoveEnd == 5 && MovePageUp == 6 && MovePageDown == 7 &&
                  MoveNext == 8 && MovePrevious == 9);
    if (action < 0 || action > MovePrevious) return currentIndex();
    return grid_.MoveCursor(kMoves[action], modifiers, currentIndex());
}

void RecordGridView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (fixedColumns_) {
        // Only the row matters: the fixed columns are always in view.
        grid_.ScrollToRow(grid_.Window()->SourceRow(index.row()));
        return;
    }
    grid_.ShowCell(index);
}

void RecordGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The grid learns the table row before the view scrolls to it.
    grid_.NoteCurrent(current);
    QTableView::currentChanged(current, previous);
}

// Turning the wheel up or down is sent to the grid's row scroll bar, because the view's own
// vertical position is held at 0. A purely sideways turn stays with the view, which does scroll
// that way.
void RecordGridView::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(grid_.RowScrollBar(), event);
}

// A row clicked where the grid cuts it off comes into view once the click is
// over: scrolling under the pressed mouse would select the row below it.
void RecordGridView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    grid_.ScrollToRow(grid_.CurrentRow());
}

void RecordGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Only the main view reports its size. The fixed view's size is worked out from the main
    // view's, so reporting it too would lead back to where it came from.
    if (!fixedColumns_) grid_.ViewportResized();
}

void RecordGridView::updateGeometries() {
    QTableView::updateGeometries();
    if (!fixedColumns_) grid_.ViewGeometriesChanged();
}

// --- the grid ---------------------------------------------------------------------------

RecordGrid::RecordGrid(RecordTable& table, std::span<const GridColumn> columns, QWidget* parent)
    : QFrame(parent), table_(table), columns_(columns.begin(), columns.end()) {
    setFrameShape(QFrame::StyledPanel);
    // The set-up steps below build on each other: the views take this window as their model, the
    // columns need the main view, the fixed view copies the finished widths and captions, and the
    // row scrolling and layout use the views and the bar made before them.
    window_ = new RowWindow(table_, this);
    SetUpViews();
    SetUpColumns();
    SetUpFixedView();
    SetUpRowScrolling();
    LayOut();
    setFocusProxy(view_);
    FollowNumbers();
}

QScrollBar* RecordGrid::RowScrollBar() const {
    return rowsBar_;
}

QTableView* RecordGrid::View() const {
    return view_;
}

QTableView* RecordGrid::FixedColumnsView() const {
    return fixed_;
}

void RecordGrid::SetUpViews() {
    view_ = new RecordGridView(*this, false, this);
    view_->setObjectName(QStringLiteral("RecordRows"));
    view_->setFont(GridFont());
    titles_ = new TwoLevelHeader(view_);
    indicator_ = new RowIndicatorHeader(view_);
    view_->setHorizontalHeader(titles_);
    view_->setVerticalHeader(indicator_);
    ShareLook(*view_, view_->fontMetrics().height() + 4);
    view_->setTabKeyNavigation(true);
    // Must come before the selection model is connected below, because setModel gives the view a
    // new one.
    view_->setModel(window_);
    // One entry for each table field, not for each grid column, since the delegate works with the
    // model's columns. Fields this grid doesn't list keep the left alignment.
    std::vector<Qt::Alignment> alignments(RecordTable::kFieldCount,
                                          Qt::AlignLeft | Qt::AlignVCenter);
    for (const GridColumn& column : columns_) {
        alignments[static_cast<size_t>(ColumnOf(column.field))] = CellAlignment(column);
    }
    view_->setItemDelegate(new CellDelegate(std::move(alignments), this));
    // The indicator marks the current row, wherever it moved from.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, indicator_,
            &RowIndicatorHeader::FollowCurrentRow);
}

// Two numberings meet here: a field is a column of the table and of the model, a column is a place
// in this grid's own list. The views know fields only, so each field missing from the list is
// hidden, and widths and captions are set through ColumnOf.
void RecordGrid::SetUpColumns() {
    for (int field = 0; field < RecordTable::kFieldCount; ++field) {
        view_->setColumnHidden(
            field, !std::any_of(columns_.begin(), columns_.end(), [field](const GridColumn& c) {
                return ColumnOf(c.field) == field;
            }));
    }
    for (int column = 0; column < ColumnCount(); ++column) {
        const GridColumn& gridColumn = columns_[static_cast<size_t>(column)];
        const int width =
            gridColumn.width == kFitContents ? FittedWidth(gridColumn.field) : gridColumn.width;
        view_->setColumnWidth(ColumnOf(gridColumn.field), width);
        titles_->SetCaption(ColumnOf(gridColumn.field), QString::fromUtf8(gridColumn.designTitle));
    }
    titles_->SetGroupBreak(kFixedColumns);
    titles_->Regroup();
}

// The width a field's values need, as the grid's default: for the time
// stamp, a late date and time in the table's own format.
int RecordGrid::FittedWidth(RecordField field) const {
    const QDateTime sample(QDate(2000, 12, 28), QTime(23, 59, 58));
    const RecordTime stamp{std::chrono::milliseconds(sample.toMSecsSinceEpoch())};
    const std::string_view name = RecordTable::FieldName(ColumnOf(field));
    const QString text =
        field == RecordField::DateTime
            ? table_.DateTimeText(stamp)
            : QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    // The text counts as at least 64 pixels wide before the padding is added: a text of 50 gives
    // 76, one of 130 gives 142.
    return std::max(view_->fontMetrics().horizontalAdvance(text), 64) + kCellPadding;
}

// The main view keeps these columns too, underneath the fixed view, so its sideways positions
// include their width. That is why ShowCell and ShiftShownRows have to allow for the covered
// strip.
void RecordGrid::SetUpFixedView() {
    fixed_ = new RecordGridView(*this, true, view_);
    fixed_->setObjectName(QStringLiteral("FixedColumns"));
    fixed_->setAccessibleName(tr("Record table, fixed columns"));
    fixedTitles_ = new TwoLevelHeader(fixed_);
    fixed_->setHorizontalHeader(fixedTitles_);
    ShareLook(*fixed_, view_->verticalHeader()->defaultSectionSize());
    fixed_->setModel(window_);
    // With one selection model, a row chosen in either view is marked in both. A view accepts only
    // a selection model that works on its own model, so the shared window has to be set first.
    fixed_->setSelectionModel(view_->selectionModel());
    fixed_->setItemDelegate(view_->itemDelegate());
    fixed_->verticalHeader()->hide();
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int field = 0; field < RecordTable::kFieldCount; ++field) {
        fixed_->setColumnHidden(field, !IsFixedField(field));
        fixed_->setColumnWidth(field, view_->columnWidth(field));
        fixedTitles_->SetCaption(field, titles_->Caption(field));
    }
    fixedTitles_->Regroup();
    // Both are children of the main view; this puts the fixed view above the rows it covers.
    view_->viewport()->stackUnder(fixed_);
    SyncColumnWidths();
    // Clicking a fixed cell makes the grid the one that takes the keys.
    connect(fixed_, &QAbstractItemView::pressed, view_,
            [this] { view_->setFocus(Qt::MouseFocusReason); });
    fixed_->show();
}

// Keeps the widths of the fixed columns equal in both views, whichever title is dragged. Dragging
// a fixed title to 90 sets the main view's column to 90, which sets the fixed one to 90 again; a
// section that already has the size emits nothing, so the exchange ends there.
void RecordGrid::SyncColumnWidths() {
    connect(titles_, &QHeaderView::sectionResized, this, [this](int field, int, int size) {
        if (!IsFixedField(field)) return;
        fixed_->setColumnWidth(field, size);
        ViewGeometriesChanged();
    });
    connect(fixedTitles_, &QHeaderView::sectionResized, this,
            [this](int field, int, int size) { view_->setColumnWidth(field, size); });
    // A shared title is centred over what can be seen of its cell, so
    // scrolling sideways redraws the titles rather than shifting their pixels.
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, titles_->viewport(),
            qOverload<>(&QWidget::update));
}

void RecordGrid::SetUpRowScrolling() {
    rowsBar_ = new RowsScrollBar(Qt::Vertical, this);
    rowsBar_->setObjectName(QStringLiteral("RowScrollBar"));
    rowsBar_->setAccessibleName(tr("Scroll records"));
    rowsBar_->setSingleStep(1);
    // The bar's value is the table row at the top. A new value moves the window, the window
    // reports Moved, and WindowMoved writes the result back to the bar.
    connect(rowsBar_, &QScrollBar::valueChanged, window_, &RowWindow::SetFirst);
    connect(window_, &RowWindow::Moved, this, &RecordGrid::WindowMoved);
    connect(window_, &RowWindow::Shifted, this, &RecordGrid::ShiftShownRows);
    // Connected after WindowMoved and therefore called after it, when the bar and the selection
    // already fit the new window.
    connect(window_, &RowWindow::Moved, this, [this] {
        view_->LayOutPendingRows();
        fixed_->LayOutPendingRows();
    });
    // Gives the bar its first range, before any row has moved.
    WindowMoved();
}

// The row scroll bar stands between two spacers, kept as high as the titles and the sideways
// scroll bar by ViewGeometriesChanged, so it runs beside the rows only.
void RecordGrid::LayOut() {
    barTop_ = new QWidget(this);
    barBottom_ = new QWidget(this);
    auto* bar = new QVBoxLayout();
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(barTop_);
    bar->addWidget(rowsBar_, 1);
    bar->addWidget(barBottom_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addLayout(bar);
}

// --- record numbers ----------------------------------------------------------------------

// Numbers only grow as readings come, but imported rows keep theirs, so
// each new row is looked at; its digits cost one comparison.
void RecordGrid::FollowNumbers() {
    const int no = ColumnOf(RecordField::No);
    connect(&table_, &QAbstractItemModel::rowsInserted, this,
            [this, no](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) NoteNumber(table_.Integer(row, no));
                FitNumbers();
            });
    // Only the widest number held starts over. fittedNumber_ stays, so the column is not widened
    // again until a number is longer than the longest it was fitted for.
    connect(&table_, &QAbstractItemModel::modelReset, this, [this] { widestNumber_ = 0; });
    // Rows already in the table when the grid is made send no signal, so they are counted here.
    for (qsizetype row = 0; row < table_.RowCount(); ++row) NoteNumber(table_.Integer(row, no));
    FitNumbers();
}

// Counts the characters of the number as written. For -1234 it starts at 2, and the rests 123, 12
// and 1 add three more, which makes 5; for 0 it stays at 1. The value is made 64 bits wide before
// abs, because the smallest 32-bit number has no positive counterpart in 32 bits. An empty cell
// counts for nothing.
void RecordGrid::NoteNumber(std::optional<int32_t> number) {
    if (!number) return;
    int chars = *number < 0 ? 2 : 1;  // a minus sign, and the first digit
    for (int64_t rest = std::abs(int64_t(*number)) / 10; rest > 0; rest /= 10) ++chars;
    widestNumber_ = std::max(widestNumber_, chars);
}

// The "No" column widens until the widest number held shows whole; it never
// narrows by itself, and a person may make it narrower again.
void RecordGrid::FitNumbers() {
    const int no = ColumnOf(RecordField::No);
    // Comparing lengths rather than widths is what leaves a person's narrower column alone: once
    // fitted for 999, it is measured again only when a number of four characters such as 1000
    // arrives.
    if (view_->isColumnHidden(no) || widestNumber_ <= fittedNumber_) return;
    fittedNumber_ = widestNumber_;
    // Digits are alike in width in a grid face; the minus sign is no wider.
    const int needed = CellWidthFor(QString(widestNumber_, QLatin1Char('0')), view_->font());
    if (view_->columnWidth(no) < needed) view_->setColumnWidth(no, needed);
}

// --- rows ---------------------------------------------------------------------------------

void RecordGrid::WindowMoved() {
    rowsBar_->SetSpan(window_->VisibleRows(), window_->LastFirst(), window_->First());
    // When the table has become shorter than the current row, for instance after it was emptied,
    // no row is current any more. This has to come before RestoreSelection, which looks that row
    // up.
    if (currentRow_ >= window_->SourceRows()) currentRow_ = -1;
    RestoreSelection();
}

// Rows that stay in view keep their pixels, moved up or down: a new reading
// at the bottom paints one row, not the whole grid. The main view's rows
// under the fixed columns are hidden, and Qt copies pixels only where no
// other widget lies over them.
void RecordGrid::ShiftShownRows(int rows) {
    // Rows moving on by a positive count shift the picture up: 2 rows of 20 pixels scroll it by
    // -40. The fixed view can move its whole area, the main view only the part beside it.
    const int pixels = rows * view_->verticalHeader()->defaultSectionSize();
    QWidget* fixedArea = fixed_->viewport();
    fixedArea->scroll(0, -pixels);
    QWidget* area = view_->viewport();
    // The right edge of the fixed view, turned into the main viewport's coordinates.
    // QRect::right() is the last pixel inside, hence the +1: a fixed view from 31 to 230 over a
    // viewport starting at 31 covers 200 pixels.
    const int covered =
        fixed_->isVisible() ? std::max(0, fixed_->geometry().right() + 1 - area->x()) : 0;
    const QRect shown(covered, 0, area->width() - covered, area->height());
    if (!shown.isEmpty()) area->scroll(0, -pixels, shown);
}

// The views select window rows: after the window moved, the selection goes
// back onto the table row it belongs to, or away while that row is not shown.
void RecordGrid::RestoreSelection() {
    QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex shown = window_->WindowIndex(currentRow_, currentField_);
    // While this is set, NoteCurrent, ScrollToRow and ShowCell do nothing. Changing the current
    // index calls back into them through the views, and without the flag the window could be
    // scrolled again in the middle of its own move.
    restoring_ = true;
    if (shown.isValid()) {
        selection->setCurrentIndex(shown,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->hasSelection() || selection->currentIndex().isValid()) {
        // Takes away the views' current index as well as the selection. currentRow_ keeps its
        // value, so the mark returns when the row is scrolled back into view.
        selection->clear();
    }
    restoring_ = false;
    indicator_->FollowCurrentRow();
}

// Turns the view's window position into a table row, which stays right when the window moves. An
// invalid index, as the views report when they lose their current cell, doesn't erase the
// remembered one.
void RecordGrid::NoteCurrent(const QModelIndex& current) {
    if (restoring_ || !current.isValid()) return;
    currentRow_ = window_->SourceRow(current.row());
    currentField_ = current.column();
}

int RecordGrid::FirstShownRow() const {
    return window_->First();
}

QModelIndex RecordGrid::ViewIndex(int row, int field) const {
    return window_->WindowIndex(row, field);
}

// Moves the window no further than needed. With rows 100 to 119 in view, row 95 makes 95 the first
// row, row 120 makes 101 the first so that 120 is the last, and row 110 changes nothing.
void RecordGrid::ScrollToRow(int row) {
    if (row < 0 || restoring_) return;
    const int first = window_->First();
    const int visible = window_->VisibleRows();
    if (row < first) {
        window_->SetFirst(row);
    } else if (row >= first + visible) {
        window_->SetFirst(row - visible + 1);
    }
}

// The order matters: the cell is noted first because RestoreSelection reads it, and the window
// moves before that because a row has an index only while it is in the window. ShowCell then only
// has to scroll sideways. A row outside the table is ignored.
void RecordGrid::SetCurrentCell(int row, int field) {
    if (row < 0 || row >= window_->SourceRows()) return;
    currentRow_ = row;
    currentField_ = field;
    ScrollToRow(row);
    RestoreSelection();
    ShowCell(ViewIndex(row, field));
}

// Brings a cell into view: the row by moving the window, a scrollable column
// out from under the fixed columns and inside the right edge.
void RecordGrid::ShowCell(const QModelIndex& index) {
    if (!index.isValid() || restoring_) return;
    // The row is taken from the index before the window moves; after that the index may stand for
    // another record, and only its column is used.
    ScrollToRow(window_->SourceRow(index.row()));
    const int field = index.column();
    if (IsFixedField(field)) return;
    QScrollBar* sideways = view_->horizontalScrollBar();
    const int left = view_->columnViewportPosition(field);
    const int right = left + view_->columnWidth(field);
    const int fixedWidth = FixedWidth();
    if (left < fixedWidth) {
        // A column whose left edge is at 150 under 200 pixels of fixed columns moves right by 50,
        // so that it starts where they end.
        sideways->setValue(sideways->value() - (fixedWidth - left));
    } else if (right > view_->viewport()->width()) {
        // Scrolls until the right edge shows, but never so far that the left edge slips under the
        // fixed columns. With a viewport of 600 and 200 fixed, a cell from 550 to 700 moves by
        // 100; one from 250 to 900 is too wide to fit and moves by only 50.
        sideways->setValue(sideways->value() +
                           std::min(right - view_->viewport()->width(), left - fixedWidth));
    }
}

// Reckons in table rows from the remembered cell, so keys also work while the current row is
// scrolled out of view. It only moves the window and returns the index; currentRow_ follows
// through NoteCurrent when the view makes that index current. With rows 100 to 119 shown and 119
// current, Down scrolls to 101 and returns the index of row 120.
QModelIndex RecordGrid::MoveCursor(GridMove move, Qt::KeyboardModifiers modifiers,
                                   const QModelIndex& fallback) {
    const int rows = window_->SourceRows();
    if (rows == 0 || ColumnCount() == 0) return fallback;
    // With no current row, the first key of whatever kind goes to the first shown row and the
    // grid's first column.
    if (currentRow_ < 0) return ViewIndex(window_->First(), FieldColumn(0));
    int row = currentRow_;
    int field = currentField_;
    const int page = window_->VisibleRows();
    const bool control = modifiers & Qt::ControlModifier;
    switch (move) {
        case GridMove::Up:
            row -= 1;
            break;
        case GridMove::Down:
            row += 1;
            break;
        case GridMove::PageUp:
            row -= page;
            break;
        case GridMove::PageDown:
            row += page;
            break;
        case GridMove::Home:
            if (control) {
                row = 0;
            } else {
                field = FieldColumn(0);
            }
            break;
        case GridMove::End:
            if (control) {
                row = rows - 1;
            } else {
                field = FieldColumn(ColumnCount() - 1);
            }
            break;
        case GridMove::Left:
        case GridMove::Right: {
            const int next = NextShownField(field, move == GridMove::Left ? -1 : 1);
            // At either end of the row there is no next field, and the cursor stays.
            if (next >= 0) field = next;
            break;
        }
        case GridMove::Next:
        case GridMove::Previous: {
            // Tab runs along the row and on into the next one.
            const int step = move == GridMove::Previous ? -1 : 1;
            const int next = NextShownField(field, step);
            if (next >= 0) {
                // Inside the row Tab only changes the field. Past the last one it goes to the
                // first field of the row below, and backwards from the first to the last field of
                // the row above; in the table's very first or last cell it stays.
                field = next;
            } else if (row + step >= 0 && row + step < rows) {
                row += step;
                field = FieldColumn(step > 0 ? 0 : ColumnCount() - 1);
            }
            break;
        }
    }
    // Catches moves past either end: PageUp from row 5 with 20 rows to a page gives -15 and lands
    // on row 0.
    row = std::clamp(row, 0, rows - 1);
    // Must come before ViewIndex, which has an index for the row only once the window contains it.
    ScrollToRow(row);
    return ViewIndex(row, field);
}

// Steps in the order of this grid's columns, which need not be the order of the table's fields.
// Returns -1 past either end, through FieldColumn, and also for a field this grid doesn't show.
int RecordGrid::NextShownField(int field, int step) const {
    for (int column = 0; column < ColumnCount(); ++column) {
        if (FieldColumn(column) == field) return FieldColumn(column + step);
    }
    return -1;
}

// --- geometry -------------------------------------------------------------------------------

void RecordGrid::ViewportResized() {
    const int rowHeight = view_->verticalHeader()->defaultSectionSize();
    // The division drops a row that is cut off: 410 pixels at 20 each count as 20 rows.
    // ScrollToRow therefore treats the partly shown row as out of view and brings it in whole.
    window_->SetVisibleRows(view_->viewport()->height() / std::max(1, rowHeight));
}

void RecordGrid::ViewGeometriesChanged() {
    // The main view also lays itself out while it is being set up, before there is a fixed view to
    // line up with it.
    if (fixed_ == nullptr) return;
    fixed_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height());
    // Begins to the right of the row indicator and covers titles and rows together, but not the
    // sideways scroll bar below them.
    fixed_->setGeometry(view_->verticalHeader()->width() + view_->frameWidth(), view_->frameWidth(),
                        FixedWidth(),
                        view_->viewport()->height() + view_->horizontalHeader()->height());
    titles_->SetCoveredLeft(FixedWidth());
    barTop_->setFixedHeight(view_->horizontalHeader()->height());
    const QScrollBar* sideways = view_->horizontalScrollBar();
    // A hidden scroll bar still has a height, so it counts as 0 here; otherwise the row bar would
    // end above the last row.
    barBottom_->setFixedHeight(sideways->isVisible() ? sideways->height() : 0);
}

bool RecordGrid::IsFixedField(int fieldColumn) const {
    // Goes by place in this grid's list, so which fields are fixed depends on the grid. The
    // smaller of the two counts covers a grid with fewer columns than kFixedColumns.
    for (int column = 0; column < std::min(kFixedColumns, ColumnCount()); ++column) {
        if (FieldColumn(column) == fieldColumn) return true;
    }
    return false;
}

int RecordGrid::FixedWidth() const {
    int width = 0;
    for (int column = 0; column < std::min(kFixedColumns, ColumnCount()); ++column) {
        width += view_->columnWidth(FieldColumn(column));
    }
    return width;
}

// --- columns ----------------------------------------------------------------------------------

int RecordGrid::FieldColumn(int column) const {
    // The -1 for a column outside the list is what callers test: NextShownField passes it on as
    // "no more fields", and the title and width methods do nothing or return 0.
    if (column < 0 || column >= ColumnCount()) return -1;
    return ColumnOf(columns_[static_cast<size_t>(column)].field);
}

void RecordGrid::SetColumnTitle(int column, const QString& caption) {
    const int field = FieldColumn(column);
    if (field < 0) return;
    // Both title rows get the caption, because the fixed view's titles lie over the main view's.
    titles_->SetCaption(field, caption);
    fixedTitles_->SetCaption(field, caption);
    view_->Relayout();
    fixed_->Relayout();
}

QString RecordGrid::ColumnTitle(int column) const {
    return titles_->Caption(FieldColumn(column));
}

Qt::Alignment RecordGrid::ColumnAlignment(int column) const {
    if (column < 0 || column >= ColumnCount()) return {};
    return CellAlignment(columns_[static_cast<size_t>(column)]);
}

int RecordGrid::GridColumnWidth(int column) const {
    const int field = FieldColumn(column);
    return field < 0 ? 0 : view_->columnWidth(field);
}

void RecordGrid::SetGridColumnWidth(int column, int width) {
    const int field = FieldColumn(column);
    if (field >= 0) view_->setColumnWidth(field, width);
}

std::vector<int> RecordGrid::ColumnWidths() const {
    std::vector<int> widths;
    for (int column = 0; column < ColumnCount(); ++column)
        widths.push_back(GridColumnWidth(column));
    return widths;
}

void RecordGrid::SetColumnWidths(std::span<const int> widths) {
    // Widths saved for a different number of columns can't be matched to these, so the whole list
    // is ignored. In a list that fits, a width of 0 or less leaves its column as it is.
    if (static_cast<int>(widths.size()) != ColumnCount()) return;
    for (int column = 0; column < ColumnCount(); ++column) {
        const int width = widths[static_cast<size_t>(column)];
        if (width > 0) SetGridColumnWidth(column, width);
    }
    // Kept widths come from another session, which may have held shorter numbers.
    fittedNumber_ = 0;
    // With the count back at 0, this measures again and widens the number column if the width just
    // set is too narrow for the numbers held.
    FitNumbers();
}

// Called for each change of a column's width, including those made in code by FitNumbers and
// SetColumnWidths, not just for a drag. Dragging a fixed title arrives here too, since
// SyncColumnWidths passes it on to the main titles.
void RecordGrid::OnColumnResized(std::function<void()> resized) {
    connect(titles_, &QHeaderView::sectionResized, this,
            [resized = std::move(resized)](int, int, int) { resized(); });
}

}  // namespace ohmwise::records::ui
