/*
 * Paints a record table onto pages, each with header, column titles, a block of rows and a footer.
 * Measure derives the layout from the printer's current resolution and paper, and the painting
 * methods work in screen pixels that Paint scales up to the device. A page's rows follow from its
 * number alone, so the preview can paint any page by itself through PaintPage, while Print runs
 * through them all in order. Both paths share Measure and Paint and so agree on the page breaks.
 */
#include "records/ui/GridPrinter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <limits>

#include "records/ui/GridColumns.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/TitleGroups.h"

namespace ohmwise::records::ui {
namespace {

// Tahoma 8 point on a 96-dpi screen.
constexpr int kFontPixels = 11;
constexpr int kCellPadding = 3;
constexpr QMarginsF kMarginsMm{20.0, 10.0, 20.0, 10.0};

QFont PrintFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    return font;
}

}  // namespace

// The layout of one page, the same for every page of a printout. Vertical positions count from the
// top of the printable area.
struct GridPrinter::Metrics {
    QSizeF page;  // screen pixels
    double scale = 1.0;
    int line = 0;       // one line of text
    int row = 0;        // one table row
    int titlesTop = 0;  // below the two header lines
    int rowsTop = 0;    // below the two title rows
    int footerTop = 0;
    qsizetype rowsPerPage = 1;
    int tableWidth = 0;  // at most the page's width
};

GridPrinter::GridPrinter(const RecordTable& table, std::vector<Column> columns, QString printedAt)
    : table_(table), columns_(std::move(columns)), printedAt_(std::move(printedAt)) {}

// Takes the columns with the grid's present titles, widths and alignments, so the printout looks
// like the grid on screen.
std::vector<GridPrinter::Column> GridPrinter::ColumnsOf(const RecordGrid& grid) {
    std::vector<Column> columns;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        columns.push_back({grid.FieldColumn(i), grid.ColumnTitle(i), grid.GridColumnWidth(i),
                           grid.ColumnAlignment(i)});
    }
    return columns;
}

void GridPrinter::SetUpPrinter(QPrinter& printer) {
    printer.setPageMargins(kMarginsMm, QPageLayout::Millimeter);
}

GridPrinter::Metrics GridPrinter::Measure(const QPrinter& printer) const {
    Metrics m;
    // Printer pixels per screen pixel; dividing the printable area by it gives the page in the
    // unit of the fonts and column widths.
    m.scale = printer.resolution() / kScreenDpi;
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    m.page = paint.size() / m.scale;
    const QFontMetrics metrics(PrintFont());
    m.line = metrics.height() + 2;
    m.row = metrics.height() + 2 * kCellPadding;
    m.titlesTop = 2 * m.line;
    m.rowsTop = m.titlesTop + 2 * m.row;
    m.footerTop = static_cast<int>(m.page.height()) - m.line;
    // Half a line stays free above the footer. With a font height of 13, line is 15, row 19 and
    // rowsTop 68; a page 1000 high has its footer at 985, so (985 - 7 - 68) / 19 gives 47 rows.
    // The minimum of 1 keeps Pages from dividing by zero on tiny paper.
    m.rowsPerPage = std::max<qsizetype>(1, (m.footerTop - m.line / 2 - m.rowsTop) / m.row);
    int width = 0;
    for (const Column& column : columns_) width += column.width;
    // Columns beyond the page's width are cut off; they do not continue on another page.
    m.tableWidth = std::min(width, static_cast<int>(m.page.width()));
    return m;
}

int GridPrinter::Pages(const Metrics& m, qsizetype rows) {
    // Rounds up: at 47 rows a page, 94 rows need 2 pages and 95 need 3. An empty table still gets
    // one page, with titles but no rows.
    const qsizetype pages = std::max<qsizetype>(1, (rows + m.rowsPerPage - 1) / m.rowsPerPage);
    return static_cast<int>(std::min<qsizetype>(pages, std::numeric_limits<int>::max()));
}

int GridPrinter::PageCount(const QPrinter& printer) const {
    return Pages(Measure(printer), table_.RowCount());
}

void GridPrinter::PaintPage(QPainter& painter, const QPrinter& printer, int page) const {
    Paint(painter, Measure(printer), page);
}

int GridPrinter::Print(QPrinter& printer) const {
    QPainter painter(&printer);
    // The painter is inactive when printing could not be started; 0 tells the caller that no page
    // was printed.
    if (!painter.isActive()) return 0;
    const Metrics m = Measure(printer);
    const int pages = Pages(m, table_.RowCount());
    for (int page = 1; page <= pages; ++page) {
        // Starting the painter already opened the first page, so only later ones need a new page.
        if (page > 1) printer.newPage();
        Paint(painter, m, page);
    }
    return pages;
}

void GridPrinter::Paint(QPainter& painter, const Metrics& m, int page) const {
    const qsizetype rows = table_.RowCount();
    const qsizetype first = static_cast<qsizetype>(page - 1) * m.rowsPerPage;
    painter.save();
    painter.setFont(PrintFont());
    // Multiplies the transformation the painter already has, which keeps the preview's reduction
    // and offset in force.
    painter.scale(m.scale, m.scale);
    PaintHeader(painter, m);
    PaintTitles(painter, m);
    // Page 3 at 47 rows a page starts at row 94; of 95 rows one is left, so the count is 1. The
    // test keeps an empty table from painting rows.
    if (first < rows) PaintRows(painter, m, first, std::min(m.rowsPerPage, rows - first));
    PaintFooter(painter, m, page);
    painter.restore();
}

void GridPrinter::PaintHeader(QPainter& painter, const Metrics& m) const {
    // The header's second line is two blanks: a gap above the titles.
    painter.drawText(QRectF(0, 0, m.page.width(), m.line), Qt::AlignCenter,
                     QString::fromLatin1(kHeader));
}

void GridPrinter::PaintTitles(QPainter& painter, const Metrics& m) const {
    std::vector<QString> captions;
    for (const Column& column : columns_) captions.push_back(column.caption);
    // Holds one entry more than there are columns, so left[i + 1] is the right edge of column i:
    // widths 45, 60, 60 give 0, 45, 105, 165.
    std::vector<int> left(columns_.size() + 1, 0);
    for (size_t i = 0; i < columns_.size(); ++i) left[i + 1] = left[i] + columns_[i].width;

    // Restoring at the end lifts the clip, which would otherwise cut the rows and the footer
    // painted next.
    painter.save();
    painter.setClipRect(QRectF(0, 0, m.tableWidth, m.page.height()));
    const int top = m.titlesTop;
    for (const TitleGroup& group : GroupTitles(captions)) {
        const auto first = static_cast<size_t>(group.first);
        const auto end = first + static_cast<size_t>(group.count);
        if (group.twoLevel) {
            const QRect upper(left[first], top, left[end] - left[first], m.row);
            painter.drawRect(upper);
            painter.drawText(upper, Qt::AlignCenter, group.upper);
        }
        for (size_t i = first; i < end; ++i) {
            // A title without an upper part fills both title rows. With top 30 and row 19 its cell
            // starts at 30 and is 38 high; under a group title it starts at 49 and is 19 high.
            const int height = group.twoLevel ? m.row : 2 * m.row;
            const QRect cell(left[i], top + 2 * m.row - height, columns_[i].width, height);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0), Qt::AlignCenter,
                             SplitTitle(columns_[i].caption).lower);
        }
    }
    painter.restore();
}

void GridPrinter::PaintRows(QPainter& painter, const Metrics& m, qsizetype first,
                            qsizetype count) const {
    painter.save();
    // The right border of a rectangle is drawn at its left plus its width, so the clip needs one
    // more pixel to keep the last column's line.
    painter.setClipRect(QRectF(0, 0, m.tableWidth + 1, m.page.height()));
    for (qsizetype i = 0; i < count; ++i) {
        const int top = m.rowsTop + static_cast<int>(i) * m.row;
        int left = 0;
        for (const Column& column : columns_) {
            // Neighbouring cells share a border, since each one starts where the line of the cell
            // before it is drawn.
            const QRect cell(left, top, column.width, m.row);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0), column.alignment,
                             CellText(first + i, column.field));
            left += column.width;
        }
    }
    painter.restore();
}

void GridPrinter::PaintFooter(QPainter& painter, const Metrics& m, int page) const {
    const QRectF line(0, m.footerTop, m.page.width(), m.line);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Print DateTime:%1 ").arg(printedAt_));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Page:%1 ").arg(page));
}

QString GridPrinter::CellText(qsizetype row, int field) const {
    if (field == ColumnOf(RecordField::DateTime)) return table_.Text(row, field);
    // The qualifier is needed because this method hides the function of the same name in the
    // namespace.
    return ui::CellText(table_.Value(row, field));
}

}  // namespace ohmwise::records::ui
