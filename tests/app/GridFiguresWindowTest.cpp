// The real window on each demo cable: the record grids with numbers past
// 10,000 and columns a person widened, and the statistics strip's figures,
// as a person reads them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <sstream>

#include "records/ui/RecordGrid.h"
#include "records/ui/StatisticsStrip.h"
#include "tests/app/CableWindowFixture.h"

namespace ohmwise::app::testing {
namespace {

using records::RecordField;
using records::ui::RecordGrid;
using records::ui::StatisticsStrip;

// The room a cell keeps on either side of its text, and its grid line.
constexpr int kCellMargins = 2 * 3 + 1;

class GridFiguresWindow : public CableWindow {
protected:
    // Imports rows of the console's CSV layout: "No,mainValue" pairs in V.
    void Import(const std::vector<std::pair<int, const char*>>& rows) {
        const QString path = dir_.filePath("rows.csv");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark\r\n");
        int second = 10;
        for (const auto& [no, value] : rows) {
            file.write(QString("%1,2024-03-15T13:45:%2.000+00:00,0,6,%3,V,,,\r\n")
                           .arg(no)
                           .arg(second++)
                           .arg(value)
                           .toUtf8());
        }
        file.close();
        dialogs.fileNames.push_back(path);
        Click("spBtnImport");
        ASSERT_EQ(Table().RowCount(), qsizetype(rows.size()))
            << (dialogs.informations.empty() ? "" : dialogs.informations.back().toStdString());
    }
    RecordGrid& Grid(const char* name) { return *window().findChild<RecordGrid*>(name); }
    static std::vector<int> Widths(const RecordGrid& grid) {
        std::vector<int> widths;
        for (int column = 0; column < grid.ColumnCount(); ++column)
            widths.push_back(grid.GridColumnWidth(column));
        return widths;
    }

    // Drags the right edge of the title of grid column `column` by `by`
    // pixels, as a person widens a column.
    void DragColumnEdge(RecordGrid& grid, int column, int by) {
        QHeaderView* header = grid.View()->horizontalHeader();
        const int field = grid.FieldColumn(column);
        const QPoint edge(header->sectionViewportPosition(field) + header->sectionSize(field) - 1,
                          header->height() - 4);
        ASSERT_LT(edge.x(), header->viewport()->width()) << "the edge is out of sight";
        QWidget* target = header->viewport();
        const auto send = [target](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, target->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, edge + QPoint(by * step / 4, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, edge + QPoint(by, 0), Qt::NoButton);
    }

    std::string Setting(const std::string& key) {
        std::istringstream lines(settingsFile.Read());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return "<none>";
    }

    StatisticsStrip& Strip() { return *window().findChild<StatisticsStrip*>("pnlStatistics"); }
    // A figure as the strip shows it: no-break spaces inside.
    QString Part(const char* figure, const QString& value) {
        return window().Translate(QString("Statistics") + figure).replace(' ', QChar(0x00A0)) +
               ":" + QChar(0x00A0) + value;
    }
};
INSTANTIATE_TEST_SUITE_P(Cables, GridFiguresWindow, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         CableName);

// Numbers of five to seven digits (after 17 minutes at 10 readings/s, or
// imported) show whole in the "No" column of both grids, in the cells'
// own face.
TEST_P(GridFiguresWindow, RecordNumbersShowWholeInBothGrids) {
    Import({{9, "24.90"}, {12000, "24.91"}, {119999, "24.92"}, {1234567, "24.93"}});
    const int no = records::ColumnOf(RecordField::No);
    for (const char* name : {"DBGridEh1", "DBGridEh2"}) {
        // The number column is one of the fixed ones, drawn by their view.
        QTableView* view = Grid(name).FixedColumnsView();
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            const QString number = Table().Text(row, no);
            SCOPED_TRACE(std::string(name) + " " + number.toStdString());
            const double needed = QFontMetricsF(view->font()).horizontalAdvance(number);
            EXPECT_LE(needed + kCellMargins, view->columnWidth(no))
                << view->font().toString().toStdString();
        }
    }
}

// A column a person widened is as wide at the next start; the widths go
// to the settings file.
TEST_P(GridFiguresWindow, ColumnWidthsAPersonSetAreKeptForTheNextStart) {
    RecordGrid& full = Grid("DBGridEh1");
    const int value = 4;  // "Main|Value"
    const int before = full.GridColumnWidth(value);
    DragColumnEdge(full, value, 40);
    const int widened = full.GridColumnWidth(value);
    ASSERT_GT(widened, before + 30) << "the drag did not widen the column";
    const std::vector<int> widths = Widths(full);

    window().close();
    QStringList kept;
    for (const int width : widths) kept << QString::number(width);
    EXPECT_EQ(Setting("FullGridWidths"), kept.join(',').toStdString()) << settingsFile.Read();

    ConsoleWindow next(Options());  // the next start, on the same settings
    auto* again = next.findChild<RecordGrid*>("DBGridEh1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GridColumnWidth(value), widened);
    EXPECT_EQ(Widths(*again), widths);
}

// Min and max with the readings' decimals, mean and deviation with two
// more, all in the table's decimal separator.
TEST_P(GridFiguresWindow, StatisticsCarryTheReadingsDecimalsInTheTablesSeparator) {
    Click("spBtnStatistics");
    const struct {
        QLocale locale;
        const char* min;
        const char* max;
        const char* mean;
        const char* deviation;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "24.90", "25.10", "24.9833", "0.1041"},
        {QLocale(QLocale::German, QLocale::Germany), "24,90", "25,10", "24,9833", "0,1041"},
        {QLocale(QLocale::Russian, QLocale::Russia), "24,90", "25,10", "24,9833", "0,1041"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        Click("spBtnClearGrid");
        Table().SetLocale(c.locale);
        Import({{1, "24.90"}, {2, "25.10"}, {3, "24.95"}});
        Strip().Refresh();
        const QString shown = Strip().lblStatistics->text();
        for (const QString& part :
             {Part("Minimum", c.min), Part("Maximum", c.max), Part("Mean", c.mean),
              Part("Deviation", c.deviation), Part("Count", "3")}) {
            EXPECT_TRUE(shown.contains(part + "   ") || shown.endsWith(part))
                << part.toStdString() << " in " << shown.toStdString();
        }
        Strip().CopyToClipboard();
        EXPECT_TRUE(Strip().CopyText().contains(window().Translate("StatisticsMean") + "\t" +
                                                c.mean + "\n"))
            << Strip().CopyText().toStdString();
    }
}

}  // namespace
}  // namespace ohmwise::app::testing
