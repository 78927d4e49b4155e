/*
 * Exercises the record grid through real widgets and synthetic input, checking titles, drawing,
 * selection, keys, scrolling, repainting and the buttons of the surrounding area. The fixture
 * shows an area built on an empty table and trend series; tests fill both with AppendRows and read
 * the result back from the grid, its model or its pixels. Rows have two numberings: the table row,
 * and the row in the view's model, which covers just the window being shown. ViewIndex turns the
 * first into the second, so a table row must go through it before it is compared with anything the
 * view reports. Both grids read the same table, but the reduced one lies on page 1, which must be
 * active before its view can take focus and keys.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <string>

#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "records/ui/GridColumns.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/RowIndicatorHeader.h"
#include "records/ui/RowWindow.h"
#include "records/ui/TwoLevelHeader.h"
#include "tests/support/PaintedArea.h"
#include "tests/support/ScreenCheck.h"

namespace ohmwise::records::ui {
namespace {

// Fixed, so the expected number and date texts do not change with the locale of the machine that
// runs the tests.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

class RecordGridTest : public ::testing::Test {
protected:
    // Focus, mouse events and screen comparisons need a window that is really shown. A fatal
    // failure here makes gtest skip the test body, so no test goes on with an unexposed window.
    void SetUp() override {
        area_.resize(600, 400);
        area_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    }

    // Contents follow from i, which starts at 0 again in each call. AppendRows(5) gives row 3 the
    // main text "3.500", an aux value because 3 is odd, and the remark "*" because 3 divides by 3.
    // A second call repeats these texts further down the table.
    void AppendRows(int count) {
        // Read once per call, so the stamps lie exactly one second apart and run ahead of the
        // clock: the last of 200 rows is stamped 199 seconds after the start, with no waiting.
        const auto start = WallClock::now();
        for (int i = 0; i < count; ++i) {
            const std::string main = std::to_string(i) + ".500";
            const int32_t no = table_.AppendRecord({.stamp = start + std::chrono::seconds(i),
                                                    .rangeMin = -6,
                                                    .rangeMax = 6,
                                                    .mainText = main,
                                                    .mainUnit = "kΩ",
                                                    .auxPresent = i % 2 == 1,
                                                    .auxText = "50.00",
                                                    .auxUnit = "Hz",
                                                    .remark = i % 3 == 0 ? "*" : ""});
            // One point per record, under the number the table has just returned, keeps the two
            // counts equal. The tests of the clear button and of the other buttons compare both.
            series_.AddTrendPoint(no, i, "12:00:00\r\n24/01/01", true);
        }
    }

    // The nine-column grid of page 0, current at the start. Reduced() is the three-column grid of
    // page 1 and is hidden until that page is chosen.
    RecordGrid& Full() { return *area_.DBGridEh1; }
    RecordGrid& Reduced() { return *area_.DBGridEh2; }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // table and the series exist before the area that uses them and outlive it.
    RecordTable table_{kLocale};
    TrendSeries series_{kLocale};
    RecordGridArea area_{table_, series_};
};

// Lists fields in ascending field number, whatever their order on the screen. Both views have a
// model column for each table field; the reduced grid hides the ones it does not show.
std::vector<int> ShownFields(const RecordGrid& grid) {
    std::vector<int> shown;
    for (int field = 0; field < RecordTable::kFieldCount; ++field) {
        if (!grid.View()->isColumnHidden(field)) shown.push_back(field);
    }
    return shown;
}

// Where a table cell is in the grid's view.
QRect CellRect(const RecordGrid& grid, int row, RecordField field) {
    // The result is in viewport coordinates, so its left edge turns negative once the cell is
    // scrolled off sideways. The row is a table row; if ViewIndex gives an invalid index,
    // visualRect returns an empty rectangle.
    return grid.View()->visualRect(grid.ViewIndex(row, ColumnOf(field)));
}

// Here "column" counts a grid's own columns while "field" is the table's numbering. They agree in
// the full grid but part in the reduced one, where column 2 is the remark, field 8.
TEST_F(RecordGridTest, ColumnsTitlesWidthsAndAlignments) {
    const struct {
        const char* grid;
        int column;
        RecordField field;
        const char* title;
        int width;  // 0: fitted to a time stamp
        Qt::Alignment horizontal;
    } cases[] = {
        {"DBGridEh1", 0, RecordField::No, "No", 45, Qt::AlignLeft},
        {"DBGridEh1", 1, RecordField::DateTime, "DateTime", 0, Qt::AlignLeft},
        {"DBGridEh1", 2, RecordField::RangMin, "Range|Min", 45, Qt::AlignRight},
        {"DBGridEh1", 3, RecordField::RangMax, "Range|max", 45, Qt::AlignRight},
        {"DBGridEh1", 4, RecordField::mainValue, "Main|Value", 60, Qt::AlignRight},
        {"DBGridEh1", 5, RecordField::mainUnit, "Main|Unit", 60, Qt::AlignRight},
        {"DBGridEh1", 6, RecordField::auxValue, "Aux|Value", 60, Qt::AlignRight},
        {"DBGridEh1", 7, RecordField::auxUnit, "Aux|Unit", 60, Qt::AlignRight},
        {"DBGridEh1", 8, RecordField::remark, "remark", 60, Qt::AlignRight},
        {"DBGridEh2", 0, RecordField::No, "No", 45, Qt::AlignLeft},
        {"DBGridEh2", 1, RecordField::DateTime, "DateTime", 0, Qt::AlignLeft},
        {"DBGridEh2", 2, RecordField::remark, "remark", 60, Qt::AlignRight},
    };
    // Any current stamp serves as the sample for the fitted column, which must be wider than this
    // text in the grid's own font.
    const QString stampText = table_.DateTimeText(WallClock::now());
    for (const auto& c : cases) {
        // Looking the grids up by name also pins their object names and lets one loop cover both.
        auto* grid = area_.findChild<RecordGrid*>(QString::fromLatin1(c.grid));
        ASSERT_NE(grid, nullptr) << c.grid;
        SCOPED_TRACE(std::string(c.grid) + " column " + std::to_string(c.column));
        EXPECT_EQ(grid->FieldColumn(c.column), ColumnOf(c.field));
        EXPECT_EQ(grid->ColumnTitle(c.column), QString::fromLatin1(c.title));
        EXPECT_EQ(grid->ColumnAlignment(c.column), c.horizontal | Qt::AlignVCenter);
        if (c.width > 0) {
            EXPECT_EQ(grid->GridColumnWidth(c.column), c.width);
        } else {
            EXPECT_GT(grid->GridColumnWidth(c.column),
                      grid->fontMetrics().horizontalAdvance(stampText));
        }
    }
    // The cases above would not notice an additional column, so the counts are checked separately.
    EXPECT_EQ(Full().ColumnCount(), 9);
    EXPECT_EQ(Reduced().ColumnCount(), 3);
}

// Where the text of a cell is drawn: its margins to the leftmost and the
// rightmost dark pixel.
std::pair<int, int> InkSpan(const RecordGrid& grid, int row, RecordField field) {
    const QImage image = grid.View()->viewport()->grab().toImage();
    // The inset of two pixels keeps grid lines at the cell's border from being taken for text.
    const QRect cell = CellRect(grid, row, field).adjusted(2, 2, -2, -2);
    // The limits start crossed over, so the first dark pixel sets both. In a cell without ink they
    // stay that way and both margins equal the full scanned width; the strict comparisons in the
    // caller then fail instead of passing on an empty cell.
    int left = cell.right();
    int right = cell.left();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left - cell.left(), cell.right() - right};
}

// Comparing the two margins of a cell, rather than exact positions, keeps the test independent of
// font and style metrics.
TEST_F(RecordGridTest, CellsAreDrawnWithTheirColumnsAlignment) {
    AppendRows(2);
    // "No" on the left of its cell, "mainValue" on the right.
    const auto [noLeft, noRight] = InkSpan(Full(), 1, RecordField::No);
    EXPECT_LT(noLeft, noRight);
    const auto [valueLeft, valueRight] = InkSpan(Full(), 1, RecordField::mainValue);
    EXPECT_GT(valueLeft, valueRight);
}

// A number gets no group separators, so 1000000 stays seven plain digits, while a text that
// already contains a comma passes through unchanged. A null value gives an empty text, which is
// distinct from the "0" of a real zero.
TEST(CellTextTest, IntegersPlainTextsAsTheyAreNullEmpty) {
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(1000000), "1000000"},
        {QVariant(-6), "-6"},
        {QVariant(0), "0"},
        {QVariant(QString::fromUtf8("kΩ")), "kΩ"},
        {QVariant(QString("1,234.5")), "1,234.5"},
        {QVariant(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CellText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(RecordGridTest, ReducedGridShowsNumberTimeAndRemarkOfTheSameRows) {
    AppendRows(5);
    area_.SetActivePage(1);
    QApplication::processEvents();
    const std::vector<int> full = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int> reduced = {0, 1, 8};
    EXPECT_EQ(ShownFields(Full()), full);
    EXPECT_EQ(ShownFields(Reduced()), reduced);
    EXPECT_EQ(Reduced().Window()->SourceRows(), 5);
    // Row 3 carries a remark because 3 divides by 3. The model column is the field number 8,
    // although the remark is the third column on the screen.
    EXPECT_EQ(Reduced().ViewIndex(3, 8).data().toString(), "*");
    EXPECT_EQ(Reduced().ViewIndex(3, 0).data(), Full().ViewIndex(3, 0).data());
}

TEST_F(RecordGridTest, TwoLevelTitlesShareUpperCells) {
    const TwoLevelHeader& titles = *Full().TitleHeader();
    // A group holds its first column, its number of columns, the upper text, and whether there is
    // an upper level at all. "Range|max" joins "Range|Min", so asking about field 3 gives a group
    // that starts at 2 and spans 2.
    EXPECT_EQ(titles.GroupOf(ColumnOf(RecordField::RangMax)), (TitleGroup{2, 2, "Range", true}));
    EXPECT_EQ(titles.GroupOf(ColumnOf(RecordField::auxUnit)), (TitleGroup{6, 2, "Aux", true}));
    EXPECT_EQ(titles.GroupOf(ColumnOf(RecordField::remark)), (TitleGroup{8, 1, "", false}));

    // Hidden fields do not separate the reduced grid's neighbours, but the
    // edge of the fixed columns does.
    Reduced().SetColumnTitle(0, "Rec|No");
    Reduced().SetColumnTitle(1, "Rec|Time");
    Reduced().SetColumnTitle(2, "Rec|Note");
    const TwoLevelHeader& reduced = *Reduced().TitleHeader();
    EXPECT_EQ(reduced.GroupOf(ColumnOf(RecordField::DateTime)), (TitleGroup{0, 2, "Rec", true}));
    // The group starts at 2, the remark's place among the shown columns, not at its field number
    // 8. All three titles share "Rec", yet this group stands alone because the first two columns
    // belong to the fixed part.
    EXPECT_EQ(reduced.GroupOf(ColumnOf(RecordField::remark)), (TitleGroup{2, 1, "Rec", true}));
}

TEST_F(RecordGridTest, TitleHeightFollowsTheNumberOfLevels) {
    const int oneLevel = Reduced().TitleHeader()->sizeHint().height();
    const int twoLevels = Full().TitleHeader()->sizeHint().height();
    // The margin of half a level makes sure that a real second line was added, not just a few
    // pixels of padding.
    EXPECT_GT(twoLevels, oneLevel + oneLevel / 2);

    // One title with a "|" is enough to give the whole header two levels, even though the other
    // two titles have none.
    Reduced().SetColumnTitle(2, "Notes|remark");
    QApplication::processEvents();
    EXPECT_EQ(Reduced().TitleHeader()->height(), twoLevels);
    // The fixed columns' titles stay level with the grid's.
    EXPECT_EQ(Reduced().FixedColumnsView()->horizontalHeader()->height(), twoLevels);
    EXPECT_EQ(Reduced().TitleHeader()->font().family(), "Tahoma");
}

TEST_F(RecordGridTest, TranslatedTitlesReplaceDesignTitles) {
    Full().SetColumnTitle(0, QString::fromUtf8("№"));
    Full().SetColumnTitle(2, QString::fromUtf8("Диапазон|Мин"));
    // An empty title is a valid translation: it is kept as empty and does not bring the design
    // title back.
    Full().SetColumnTitle(8, "");
    // Valid columns are 0 to 8. Indexes just outside at either end must be accepted without
    // effect, so a translation list of the wrong length does no harm.
    Full().SetColumnTitle(9, "ignored");
    Full().SetColumnTitle(-1, "ignored");
    EXPECT_EQ(Full().ColumnTitle(0), QString::fromUtf8("№"));
    EXPECT_EQ(Full().ColumnTitle(2), QString::fromUtf8("Диапазон|Мин"));
    EXPECT_EQ(Full().ColumnTitle(8), "");
    // The upper text is split from the translated title at the "|", so grouping works in any
    // language that keeps the separator.
    EXPECT_EQ(Full().TitleHeader()->GroupOf(ColumnOf(RecordField::RangMin)).upper,
              QString::fromUtf8("Диапазон"));
    // The fixed view draws the first two columns' titles.
    const auto* fixedTitles =
        static_cast<const TwoLevelHeader*>(Full().FixedColumnsView()->horizontalHeader());
    EXPECT_EQ(fixedTitles->Caption(ColumnOf(RecordField::No)), QString::fromUtf8("№"));
}

// Tries the usual ways into an editor: F2, typing and a double click. Return would commit an
// editor opened by the keys, so a changed table text would give it away as well.
TEST_F(RecordGridTest, ReadOnly) {
    AppendRows(3);
    QTableView& view = *Full().View();
    view.setFocus();
    Full().SetCurrentCell(1, ColumnOf(RecordField::mainValue));
    QTest::keyClick(&view, Qt::Key_F2);
    QTest::keyClicks(&view, "99");
    QTest::keyClick(&view, Qt::Key_Return);
    const QRect cell = CellRect(Full(), 1, RecordField::mainValue);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    // For an index with an open editor indexWidget returns that editor, so null means that none is
    // open.
    EXPECT_EQ(view.indexWidget(view.currentIndex()), nullptr);
    EXPECT_EQ(table_.Text(1, ColumnOf(RecordField::mainValue)), "1.500");
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(RecordGridTest, ClickSelectsTheWholeRowInBothParts) {
    AppendRows(4);
    QTableView& view = *Full().View();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      CellRect(Full(), 2, RecordField::auxValue).center());
    EXPECT_EQ(Full().CurrentRow(), 2);
    // selectedRows lists just the rows in which each column is selected, so one entry proves that
    // the click took the whole row and not a single cell.
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front(), Full().ViewIndex(2, 0));
    // Both views use one selection model, so a selection made in either part shows in the other
    // without being copied.
    EXPECT_EQ(Full().FixedColumnsView()->selectionModel(), view.selectionModel());

    // A click in the fixed columns selects there too and gives the grid the keys.
    QTableView& fixed = *Full().FixedColumnsView();
    const QRect fixedCell = fixed.visualRect(Full().ViewIndex(3, ColumnOf(RecordField::No)));
    QTest::mouseClick(fixed.viewport(), Qt::LeftButton, {}, fixedCell.center());
    EXPECT_EQ(Full().CurrentRow(), 3);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(Full().ViewIndex(3, 0).row(), {}));
    EXPECT_TRUE(view.hasFocus());
}

TEST_F(RecordGridTest, TabRunsOnIntoTheNextRow) {
    AppendRows(2);
    QTableView& view = *Reduced().View();
    // The page comes first, because a view on a hidden page cannot receive the focus and the key
    // events below rely on it.
    area_.SetActivePage(1);
    view.setFocus();
    Reduced().SetCurrentCell(0, ColumnOf(RecordField::remark));
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(Reduced().CurrentRow(), 1);
    // The remark is the last shown column, so Tab wraps to field 0 of the next row. Shift+Tab must
    // undo exactly that step, back to field 8 of row 0.
    EXPECT_EQ(Reduced().CurrentField(), ColumnOf(RecordField::No));
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair
    // rather than Key_Tab.
    QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Reduced().CurrentRow(), 0);
    EXPECT_EQ(Reduced().CurrentField(), ColumnOf(RecordField::remark));
}

TEST_F(RecordGridTest, TabAndShiftTabMoveBetweenShownColumns) {
    AppendRows(2);
    const struct {
        RecordGrid* grid;
        int page;
        std::vector<int> forward;  // fields visited from column 0
    } cases[] = {
        {&Full(), 0, {0, 1, 2, 3}},
        {&Reduced(), 1, {0, 1, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        area_.SetActivePage(c.page);
        QTableView& view = *c.grid->View();
        view.setFocus();
        c.grid->SetCurrentCell(0, 0);
        // Starts at 1 because the first entry is the cell set just above. In the reduced grid one
        // Tab goes from field 1 straight to 8, over the hidden fields 2 to 7.
        for (size_t i = 1; i < c.forward.size(); ++i) {
            QTest::keyClick(&view, Qt::Key_Tab);
            EXPECT_EQ(c.grid->CurrentField(), c.forward[i]);
            EXPECT_EQ(view.currentIndex().column(), c.forward[i]);
        }
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        // One step back from the last field visited: field 2 in the full grid, field 1 in the
        // reduced one.
        EXPECT_EQ(c.grid->CurrentField(), c.forward[c.forward.size() - 2]);
        EXPECT_EQ(c.grid->CurrentRow(), 0);
    }
}

TEST_F(RecordGridTest, FirstTwoColumnsStayWhenScrolledSideways) {
    AppendRows(40);
    // Narrow enough to force sideways scrolling: the columns of set width alone take 3 * 45 + 5 *
    // 60 = 435 pixels, and the time stamp column comes on top.
    area_.resize(300, 300);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    QTableView& view = *grid.View();
    QTableView& fixed = *grid.FixedColumnsView();
    QScrollBar* sideways = view.horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    QApplication::processEvents();

    const int fixedWidth = grid.GridColumnWidth(0) + grid.GridColumnWidth(1);
    EXPECT_TRUE(fixed.isVisible());
    EXPECT_EQ(fixed.geometry().left(), view.verticalHeader()->width());
    EXPECT_EQ(fixed.width(), fixedWidth);
    const int firstRow = grid.FirstShownRow();
    EXPECT_EQ(fixed.visualRect(grid.ViewIndex(firstRow, 0)).left(), 0);
    // The grid's own first column scrolled away beneath the fixed view.
    EXPECT_LT(CellRect(grid, firstRow, RecordField::No).left(), 0);

    // Moving to a scrolled column brings it out from under the fixed columns.
    view.setFocus();
    // With the bar at its maximum this column lies to the left of the view. Scrolling it merely to
    // the viewport's edge would leave it hidden beneath the fixed view, so its left edge has to
    // reach fixedWidth, not 0.
    grid.SetCurrentCell(firstRow + 1, ColumnOf(RecordField::RangMax));
    EXPECT_GE(CellRect(grid, firstRow + 1, RecordField::RangMax).left(), fixedWidth);
    sideways->setValue(0);
    grid.SetCurrentCell(firstRow + 1, ColumnOf(RecordField::remark));
    EXPECT_LE(CellRect(grid, firstRow + 1, RecordField::remark).right(), view.viewport()->width());

    // Rows move together in both parts.
    grid.RowScrollBar()->setValue(10);
    EXPECT_EQ(grid.FirstShownRow(), 10);
    EXPECT_EQ(fixed.visualRect(grid.ViewIndex(10, 0)).top(),
              CellRect(grid, 10, RecordField::RangMin).top());
    EXPECT_EQ(grid.ViewIndex(10, 0).data().toInt(), 11);  // the row numbered 11

    // A fixed column's new width moves the fixed view's edge.
    grid.SetGridColumnWidth(0, 80);
    EXPECT_EQ(fixed.columnWidth(ColumnOf(RecordField::No)), 80);
    EXPECT_EQ(fixed.width(), 80 + grid.GridColumnWidth(1));
}

TEST_F(RecordGridTest, NewRowsStayInViewOnlyForAUserAtTheBottom) {
    area_.resize(400, 250);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    AppendRows(60);
    QApplication::processEvents();
    QScrollBar* bar = grid.RowScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The bar's maximum is the row count less the whole rows in view. If 8 rows fit, it is 60 - 8
    // = 52, and rows 52 to 59 are shown.
    EXPECT_EQ(grid.FirstShownRow(), 60 - grid.Window()->VisibleRows());
    EXPECT_TRUE(grid.ViewIndex(59, 0).isValid());  // the newest row is in view

    // Away from the bottom the user is reading older rows. New rows may then lengthen the range,
    // here by 10, but must not move the value.
    bar->setValue(5);
    AppendRows(10);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 5);
    EXPECT_EQ(grid.FirstShownRow(), 5);
    EXPECT_EQ(bar->maximum(), 70 - grid.Window()->VisibleRows());
}

TEST_F(RecordGridTest, RowIndicatorMarksTheCurrentRowWithoutNumbers) {
    AppendRows(3);
    EXPECT_EQ(Full().RowIndicator()->width(), RowIndicatorHeader::kWidth);
    Full().SetCurrentCell(1, 0);
    const QImage image = Full().RowIndicator()->viewport()->grab().toImage();
    // Counts dark pixels in a horizontal band across the full width of the indicator, so a row
    // number drawn anywhere in it would be counted too.
    const auto darkPixels = [&image](int top, int height) {
        int dark = 0;
        for (int y = top; y < top + height; ++y) {
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100;
        }
        return dark;
    };
    const QHeaderView& rows = *Full().RowIndicator();
    const int height = rows.sectionSize(0);
    // The band leaves out one pixel at the top and at the bottom of the section, where lines
    // between rows may run. That is what allows the neighbouring rows to be held to exactly zero.
    EXPECT_GT(darkPixels(rows.sectionViewportPosition(1) + 1, height - 2), 4);
    EXPECT_EQ(darkPixels(rows.sectionViewportPosition(0) + 1, height - 2), 0);
    EXPECT_EQ(darkPixels(rows.sectionViewportPosition(2) + 1, height - 2), 0);
}

TEST_F(RecordGridTest, KeysMoveThroughTheWholeTable) {
    AppendRows(200);
    area_.resize(400, 250);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    QTableView& view = *grid.View();
    const int visible = grid.Window()->VisibleRows();
    // Keeps a page far smaller than the 200 rows, so the page steps below land on 1 + visible and
    // 199 - visible without being cut short at an end.
    ASSERT_LT(visible, 50);
    view.setFocus();
    grid.SetCurrentCell(0, 0);
    EXPECT_EQ(grid.FirstShownRow(), 0);
    // The steps build on each other: each key starts from the row the previous one reached. If 8
    // rows fit, they visit 0, 1, 9, 199, 198, 199, 199, 191 and 0; the first Up and the second
    // Down at row 199 show that the ends hold.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } steps[] = {
        {Qt::Key_Up, {}, 0},
        {Qt::Key_Down, {}, 1},
        {Qt::Key_PageDown, {}, 1 + visible},
        {Qt::Key_End, Qt::ControlModifier, 199},
        {Qt::Key_Up, {}, 198},
        {Qt::Key_Down, {}, 199},
        {Qt::Key_Down, {}, 199},
        {Qt::Key_PageUp, {}, 199 - visible},
        {Qt::Key_Home, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key, step.modifiers);
        SCOPED_TRACE("key " + std::to_string(step.key) + " to row " + std::to_string(step.row));
        EXPECT_EQ(grid.CurrentRow(), step.row);
        // The current row is in view, entirely, and selected.
        const QModelIndex shown = grid.ViewIndex(step.row, 0);
        ASSERT_TRUE(shown.isValid());
        // visible counts whole rows, so a current row that is cut off at the lower edge fails
        // here.
        EXPECT_LT(step.row, grid.FirstShownRow() + visible);
        // The view's row is compared with shown.row() and not with step.row, because the model's
        // rows are counted from the top of the window.
        EXPECT_EQ(view.currentIndex().row(), shown.row());
        EXPECT_TRUE(view.selectionModel()->isRowSelected(shown.row(), {}));
        EXPECT_EQ(shown.data().toInt(), step.row + 1);
    }
}

using support::PaintedArea;

// A new reading at the bottom moves the shown rows' pixels up and paints only
// the new row; what the screen shows is what painting the grid afresh gives.
TEST_F(RecordGridTest, NewRowAtTheBottomPaintsOnlyThatRow) {
    area_.resize(500, 250);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    AppendRows(60);
    // Lets the painting caused by filling the table finish before the recorders below are
    // attached; otherwise it would be counted with the first reading.
    QTest::qWait(50);
    const int rowHeight = grid.View()->verticalHeader()->defaultSectionSize();
    PaintedArea rows(grid.View()->viewport());
    PaintedArea fixedRows(grid.FixedColumnsView()->viewport());
    PaintedArea indicator(grid.RowIndicator()->viewport());

    for (int reading = 0; reading < 3; ++reading) {
        // The recorders add up regions until they are reset, so clearing them here measures each
        // reading on its own. The indicator is left out on purpose: its check after the loop
        // covers all three readings.
        rows.region = fixedRows.region = QRegion();
        AppendRows(1);
        QTest::qWait(50);
        EXPECT_TRUE(grid.ViewIndex(60 + reading, 0).isValid());
        // The new row, the row above it and the strip under the last whole row.
        EXPECT_LT(rows.region.boundingRect().height(), 3 * rowHeight) << reading;
        EXPECT_LT(fixedRows.region.boundingRect().height(), 3 * rowHeight) << reading;
    }
    EXPECT_TRUE(indicator.region.isEmpty());  // no current row, no triangle to move

    // With a current row in view the triangle moves up with it.
    QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {},
                      CellRect(grid, grid.FirstShownRow() + 3, RecordField::mainValue).center());
    QTest::qWait(50);
    for (int reading = 0; reading < 2; ++reading) {
        indicator.region = QRegion();
        AppendRows(1);
        QTest::qWait(50);
        EXPECT_FALSE(indicator.region.isEmpty()) << reading;
        // Two row heights cover the place the triangle left and the one it moved to.
        EXPECT_LE(indicator.region.boundingRect().height(), 2 * rowHeight) << reading;
    }
    // Small painted regions prove little if moved pixels were left stale, so the screen is
    // compared with a complete fresh painting at the end.
    EXPECT_EQ(support::ShownOnScreen(area_), support::PaintedAfresh(area_));
}

// Over a long table a new reading leaves the row scroll bar's handle on the
// same pixels, so the bar is not painted; when the handle does move (a short
// table, or a scroll) it is, and it shows where it now is.
TEST_F(RecordGridTest, RowScrollBarPaintsOnlyWhenItsHandleMoves) {
    area_.resize(500, 250);
    RecordGrid& grid = Full();
    QScrollBar* bar = grid.RowScrollBar();
    // The recorder lives just as long as the step and the wait after it. The wait is needed
    // because updates are painted later from the event loop, not inside the step itself.
    const auto paintsWhile = [bar](const std::function<void()>& step) {
        PaintedArea painted(bar);
        step();
        QTest::qWait(50);
        return !painted.region.isEmpty();
    };

    // The bar covers all of its pixels, so what lies behind it is not painted.
    QImage behind(bar->size(), QImage::Format_ARGB32_Premultiplied);
    behind.fill(Qt::magenta);
    // DrawChildren without DrawWindowBackground stops render from filling in a background first,
    // so a magenta pixel that survives is one the bar itself did not cover.
    bar->render(&behind, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < behind.height(); ++y) {
        for (int x = 0; x < behind.width(); ++x) {
            ASSERT_NE(behind.pixel(x, y), QColor(Qt::magenta).rgb()) << x << ", " << y;
        }
    }
    PaintedArea gridBehind(&grid);
    EXPECT_TRUE(paintsWhile([this] { AppendRows(30); }));  // a short table: the handle shrinks
    EXPECT_FALSE(gridBehind.region.intersects(bar->geometry()));
    // With over 3000 rows on a bar of at most some 250 pixels, one more row is worth less than a
    // tenth of a pixel, so the handle keeps its place.
    AppendRows(3000);
    QTest::qWait(50);
    // What the screen shows must still be what painting afresh gives.
    const auto screenIsCurrent = [this] {
        return support::ShownOnScreen(area_) == support::PaintedAfresh(area_);
    };
    for (int reading = 0; reading < 5; ++reading) {
        EXPECT_FALSE(paintsWhile([this] { AppendRows(1); })) << reading;
        // The value must still follow the growing maximum; leaving out the painting must not mean
        // leaving out the scrolling.
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    EXPECT_TRUE(screenIsCurrent());
    EXPECT_TRUE(paintsWhile([bar] { bar->setValue(0); }));
    EXPECT_TRUE(screenIsCurrent());

    // A handle that moves along the groove repaints around where it was and
    // where it is, not the whole bar; the screen stays what painting afresh
    // gives, also after a move back over the old place.
    bar->setValue(bar->maximum() / 2);
    QTest::qWait(50);
    // The moves are shares of the range: from 50% to 60%, back past the start to 40%, then on to
    // 42%. The last is small, so the handle's old and new places lie close together.
    for (const int rows : {bar->maximum() / 10, -bar->maximum() / 5, bar->maximum() / 50}) {
        SCOPED_TRACE(rows);
        PaintedArea painted(bar);
        bar->setValue(bar->value() + rows);
        QTest::qWait(50);
        EXPECT_FALSE(painted.region.isEmpty());
        // The longest move is a fifth of the range, so the old and new places together stay well
        // short of three quarters of the bar.
        EXPECT_LT(painted.region.boundingRect().height(), bar->height() * 3 / 4);
        EXPECT_TRUE(screenIsCurrent());
    }

    // The bar paints itself in bands: it must look as the style draws it
    // whole, at either end and in between.
    for (const int value : {0, bar->maximum() / 3, bar->maximum()}) {
        bar->setValue(value);
        QTest::qWait(50);
        // The option is filled in by hand because QScrollBar's own initStyleOption is protected.
        // initFrom supplies what is common to widgets, such as size, palette and state; range,
        // value and steps have to be copied from the bar.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
        QImage whole(bar->size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            // The painter ends with this block, so the drawing is complete before the image is
            // compared.
            QPainter painter(&whole);
            bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
        }
        // grab may return another pixel format, so its image is converted before the comparison.
        EXPECT_EQ(bar->grab().toImage().convertToFormat(whole.format()), whole) << value;
    }
}

TEST_F(RecordGridTest, SelectionStaysWithItsRowWhileScrolling) {
    AppendRows(200);
    area_.resize(400, 250);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    QItemSelectionModel& selection = *grid.View()->selectionModel();
    // Filling the table left the grid at its end, so it is scrolled back to bring row 5 into view
    // for the click.
    grid.RowScrollBar()->setValue(0);
    QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {},
                      CellRect(grid, 5, RecordField::mainValue).center());
    ASSERT_EQ(grid.CurrentRow(), 5);

    grid.RowScrollBar()->setValue(3);
    EXPECT_EQ(selection.selectedRows(), QModelIndexList{grid.ViewIndex(5, 0)});
    // The selection is held in window rows, so it has to be moved as the window does: with row 3
    // at the top, table row 5 becomes view row 5 - 3 = 2. Left alone, the mark would stay in place
    // and point at another record.
    EXPECT_EQ(grid.ViewIndex(5, 0).row(), 2);
    grid.RowScrollBar()->setValue(100);  // out of view: nothing shown selected
    EXPECT_TRUE(selection.selectedRows().isEmpty());
    // The grid remembers the current row as a table row, which is why it survives while the view
    // has nothing selected.
    EXPECT_EQ(grid.CurrentRow(), 5);
    grid.RowScrollBar()->setValue(0);
    EXPECT_EQ(selection.selectedRows(), QModelIndexList{grid.ViewIndex(5, 0)});
    // The keys carry on from the current row even when it was out of view.
    grid.RowScrollBar()->setValue(100);
    grid.View()->setFocus();
    QTest::keyClick(grid.View(), Qt::Key_Down);
    EXPECT_EQ(grid.CurrentRow(), 6);
    // Coming from row 100, the window moves up just far enough to show row 6, which therefore ends
    // up at the top.
    EXPECT_EQ(grid.FirstShownRow(), 6);
}

TEST_F(RecordGridTest, ClickOnTheCutOffRowBringsItIntoView) {
    AppendRows(200);
    RecordGrid& grid = Full();
    const int rowHeight = grid.RowIndicator()->defaultSectionSize();
    area_.resize(400, 250);
    QApplication::processEvents();
    // The test needs a visible part of a row at the bottom. If fewer than 4 pixels are left over,
    // half a row more is added: with rows of 20 pixels, a remainder of 1 becomes 11.
    if (grid.View()->viewport()->height() % rowHeight < 4) {
        area_.resize(400, 250 + rowHeight / 2);
        QApplication::processEvents();
    }
    grid.RowScrollBar()->setValue(0);
    const int visible = grid.Window()->VisibleRows();
    // Rows 0 to visible - 1 fit entirely, so the row numbered visible is the one cut off.
    const QRect cut = CellRect(grid, visible, RecordField::mainValue);
    ASSERT_LT(cut.top() + 2, grid.View()->viewport()->height());
    // The click goes just below the row's top edge, since the middle of its full rectangle may lie
    // outside the viewport.
    QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {},
                      QPoint(cut.center().x(), cut.top() + 2));
    EXPECT_EQ(grid.CurrentRow(), visible);
    // One row of scrolling is enough to show the clicked row entirely, so the window starts at 1
    // and no further down.
    EXPECT_EQ(grid.FirstShownRow(), 1);
    EXPECT_EQ(grid.View()->selectionModel()->selectedRows(),
              QModelIndexList{grid.ViewIndex(visible, 0)});
}

TEST_F(RecordGridTest, WheelScrollsTheRows) {
    AppendRows(200);
    area_.resize(400, 250);
    QApplication::processEvents();
    RecordGrid& grid = Full();
    grid.RowScrollBar()->setValue(50);
    QWidget* rows = grid.View()->viewport();
    const QPoint at = rows->rect().center();
    // An angle of -120 is one notch of an ordinary wheel, turned to scroll down.
    QWheelEvent down(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows, &down);
    EXPECT_GT(grid.FirstShownRow(), 50);
    // The rows scroll by moving the window over the table. The view's own vertical bar has to stay
    // at 0, or its offset would be added to that of the window.
    EXPECT_EQ(grid.View()->verticalScrollBar()->value(), 0);
}

// --- the grid area ------------------------------------------------------------------

TEST_F(RecordGridTest, ClearAllRecordEmptiesTableAndTrend) {
    AppendRows(30);
    // Limits that differ from a fresh axis show whether clearing resets them.
    series_.SetLeftAxisLimits(-2, 50);
    QTest::mouseClick(area_.spBtnClearGrid, Qt::LeftButton);
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_EQ(Full().View()->model()->rowCount(), 0);
    EXPECT_EQ(Full().CurrentRow(), -1);
    EXPECT_EQ(series_.Count(), 0);
    EXPECT_EQ(series_.LeftAxisLimits(), (AxisLimits{-2, 50}));  // the axis stays
    // Numbering starts again at 1 after a clear, although 30 records were numbered before.
    EXPECT_EQ(table_.AppendRecord({.stamp = WallClock::now(),
                                   .rangeMin = 0,
                                   .rangeMax = 6,
                                   .mainText = "1",
                                   .mainUnit = "V"}),
              1);
}

TEST_F(RecordGridTest, PageControlSwitchesGrids) {
    EXPECT_EQ(area_.ActivePage(), 0);
    EXPECT_EQ(area_.cxPageControl2->currentWidget(), area_.cxTabSheet3);
    const struct {
        int page;
        // Pages 2 and -1 do not exist and leave the current page as it is. They are tried while
        // page 1 is shown, so a silent fall back to page 0 would be noticed.
        int shown;
    } steps[] = {{1, 1}, {0, 0}, {1, 1}, {2, 1}, {-1, 1}, {0, 0}};
    for (const auto& step : steps) {
        area_.SetActivePage(step.page);
        EXPECT_EQ(area_.ActivePage(), step.shown) << "page " << step.page;
    }
    area_.SetActivePage(1);
    EXPECT_EQ(area_.cxPageControl2->currentWidget(), area_.cxTabSheet4);
    EXPECT_EQ(area_.ShownGrid(), &Reduced());
    EXPECT_TRUE(Reduced().isVisible());
    EXPECT_FALSE(Full().isVisible());
}

TEST_F(RecordGridTest, OtherButtonsOnlyAnnounceTheirClicks) {
    AppendRows(2);
    const struct {
        QToolButton* button;
        void (RecordGridArea::*signal)();
        const char* text;
    } cases[] = {
        {area_.sbBtnSave, &RecordGridArea::SaveClicked, "Save"},
        {area_.spBtnImport, &RecordGridArea::ImportClicked, "Import"},
        {area_.spBtnPrint, &RecordGridArea::PrintClicked, "Print View"},
    };
    for (const auto& c : cases) {
        QSignalSpy spy(&area_, c.signal);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1) << c.text;
        EXPECT_EQ(c.button->text(), QString::fromLatin1(c.text));
    }
    // The area itself does nothing more for these buttons, so the records and trend points are
    // still there after all three clicks.
    EXPECT_EQ(table_.RowCount(), 2);
    EXPECT_EQ(series_.Count(), 2);
}

TEST_F(RecordGridTest, ToolBarAndGridsAreNamedAndReachableByKeyboard) {
    EXPECT_EQ(area_.pnlGridTool->height(), RecordGridArea::kToolBarHeight);
    EXPECT_EQ(area_.spBtnClearGrid->text(), "Clear All Record");
    // Focus given to the grid passes on to its view, which is the widget that handles the keys.
    EXPECT_EQ(area_.DBGridEh1->focusProxy(), area_.DBGridEh1->View());
    for (const char* name :
         {"pnlGrid", "pnlGridTool", "spBtnClearGrid", "sbBtnSave", "spBtnImport", "spBtnPrint",
          "cxPageControl2", "cxTabSheet3", "cxTabSheet4", "DBGridEh1", "DBGridEh2"}) {
        // findChild searches descendants and not the object itself, so the area's own name is
        // compared first.
        const QWidget* widget = area_.objectName() == name
                                    ? &area_
                                    : area_.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             area_.spBtnClearGrid, area_.sbBtnSave, area_.spBtnImport, area_.spBtnPrint,
             area_.DBGridEh1->View(), area_.DBGridEh2->View()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
    }
    // Space on the focused button clears, as a click does.
    AppendRows(2);
    area_.spBtnClearGrid->setFocus();
    // keyClick sends a press and a release. A button reacts to Space on the release, so both are
    // needed for the clear to happen.
    QTest::keyClick(area_.spBtnClearGrid, Qt::Key_Space);
    EXPECT_EQ(table_.RowCount(), 0);
}

}  // namespace
}  // namespace ohmwise::records::ui
