#pragma once
// The grid area of the main window (`pnlGrid`): the tool bar `pnlGridTool`
// and the page control `cxPageControl2` with the full grid `DBGridEh1` on
// `cxTabSheet3` and the reduced grid `DBGridEh2` on `cxTabSheet4`.
//
// "Clear All Record" is handled here; "Save", "Import" and "Print View" pause
// the meter's stream and open dialogs, which is the main window's business:
// this area only announces the clicks.

#include <QWidget>
#include <cstdint>
#include <vector>

#include "records/RecordTable.h"
#include "records/TrendSeries.h"

class QStackedWidget;
class QToolButton;

namespace ohmwise::records::ui {

class RecordGrid;

class RecordGridArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kToolBarHeight = 41;

    RecordGridArea(RecordTable& cdsRecords, TrendSeries& series, QWidget* parent = nullptr);

    // "Clear All Record": every row of the table and every point of the trend
    // series go; nothing is asked and nothing is sent to the meter.
    void spBtnClearGridClick();

    // `cxPageControl2`: 0 the full grid, 1 the reduced grid (the ribbon
    // model's page); other pages are ignored.
    void SetActivePage(int page);
    int ActivePage() const;
    RecordGrid* ShownGrid() const;

    // Puts `strip` under the tool bar, shown as `shown` says (a setting that
    // outlives the grid); the checkable "Statistics" button shows and hides
    // it and keeps `shown` up to date.
    void SetStatisticsStrip(QWidget* strip, bool& shown);
    // Gives the two grids the column widths of `full` and `brief` (settings
    // that outlive the grids) and keeps them up to date with every change,
    // a person's drag of a title's edge among them.
    void BindColumnWidths(std::vector<int32_t>& full, std::vector<int32_t>& brief);

    QWidget* pnlGridTool = nullptr;
    QToolButton* spBtnClearGrid = nullptr;
    QToolButton* sbBtnSave = nullptr;
    QToolButton* spBtnImport = nullptr;
    QToolButton* spBtnPrint = nullptr;
    QToolButton* spBtnStatistics = nullptr;
    QStackedWidget* cxPageControl2 = nullptr;
    QWidget* cxTabSheet3 = nullptr;
    QWidget* cxTabSheet4 = nullptr;
    RecordGrid* DBGridEh1 = nullptr;
    RecordGrid* DBGridEh2 = nullptr;

signals:
    void SaveClicked();
    void ImportClicked();
    void PrintClicked();

private:
    QWidget* BuildToolBar();
    QWidget* BuildPages();
    QWidget* BuildSheet(const char* name, RecordGrid* grid);

    RecordTable& cdsRecords_;
    TrendSeries& series_;
};

}  // namespace ohmwise::records::ui
