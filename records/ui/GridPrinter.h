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

    // Paints every page; returns the number of pages.
    int Print(QPrinter& printer) const;

private:
    struct Metrics;
    Metrics Measure(QPainter& painter, const QPrinter& printer) const;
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
