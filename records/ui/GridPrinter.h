#pragma once
// Printing the record table as a grid shows it: on each page the header
// "DataRecord", the column titles (two-level titles as on screen), as many
// rows as fit, and the footer "Print DateTime:<date> <time> " on the left and
// "Page:<n> " in the middle. Columns keep their grid widths; what does not
// fit across the page is cut off. Margins: top and bottom 1 cm, left and
// right 2 cm.
//
// The page is laid out in screen pixels (96 per inch) and scaled to the
// printer, so a column prints as wide as the grid shows it.

#include <QString>
#include <Qt>
#include <vector>

#include "records/RecordTable.h"

class QPainter;
class QPrinter;

namespace ohmwise::records::ui {

class RecordGrid;

class GridPrinter {
public:
    struct Column {
        int field;        // record table column
        QString caption;  // "upper|lower" or one level
        int width;        // screen pixels
        Qt::Alignment alignment;
    };

    static constexpr const char* kHeader = "DataRecord";
    static constexpr double kScreenDpi = 96.0;

    // `printedAt`: the date and time text of the footer, fixed when the
    // preview is built.
    GridPrinter(const RecordTable& table, std::vector<Column> columns, QString printedAt);

    // The columns of a grid as it shows them now.
    static std::vector<Column> ColumnsOf(const RecordGrid& grid);
    // Margins and units of every record printout.
    static void SetUpPrinter(QPrinter& printer);

    // The pages the table takes on `printer`'s paper: at least 1.
    int PageCount(const QPrinter& printer) const;
    // Paints page `page` (from 1) for `printer`'s paper onto `painter`, whose
    // origin is the printable area's top left and whose unit is one of the
    // printer's device pixels. The preview paints its pages this way.
    void PaintPage(QPainter& painter, const QPrinter& printer, int page) const;
    // Paints every page onto the printer, one after the other, so the
    // printer or the PDF file takes each page as it is done; returns the
    // number of pages.
    int Print(QPrinter& printer) const;

private:
    struct Metrics;
    Metrics Measure(const QPrinter& printer) const;
    static int Pages(const Metrics& m, qsizetype rows);
    void Paint(QPainter& painter, const Metrics& m, int page) const;
    void PaintHeader(QPainter& painter, const Metrics& m) const;
    void PaintTitles(QPainter& painter, const Metrics& m) const;
    void PaintRows(QPainter& painter, const Metrics& m, qsizetype first, qsizetype count) const;
    void PaintFooter(QPainter& painter, const Metrics& m, int page) const;
    QString CellText(qsizetype row, int field) const;

    const RecordTable& table_;
    std::vector<Column> columns_;
    QString printedAt_;
};

}  // namespace ohmwise::records::ui
