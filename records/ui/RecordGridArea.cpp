/*
 * Builds the tool bar and the two stacked record grids, and wires the buttons to what they act on.
 * Both grids are given the same record table, so clearing it empties either page. The constructor
 * stacks the tool bar above the pages, and SetStatisticsStrip() counts on that order to slip a
 * strip between them. Column widths and the strip's visibility live in the caller's variables,
 * which the handlers installed here write to directly.
 */
#include "records/ui/RecordGridArea.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "records/ui/GridColumns.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/ToolBarButtons.h"

namespace ohmwise::records::ui {
namespace {

constexpr ToolBarButtonInfo kClearButton{"spBtnClearGrid", "Clear All Record", "Clear all records",
                                         QStyle::SP_TrashIcon};
constexpr ToolBarButtonInfo kSaveButton{"sbBtnSave", "Save", "Save records to a file",
                                        QStyle::SP_DialogSaveButton};
constexpr ToolBarButtonInfo kImportButton{"spBtnImport", "Import", "Import records from a file",
                                          QStyle::SP_DialogOpenButton};
constexpr ToolBarButtonInfo kPrintButton{"spBtnPrint", "Print View", "Print preview of the records",
                                         QStyle::SP_FileDialogDetailedView};
constexpr ToolBarButtonInfo kStatisticsButton{"spBtnStatistics", "Statistics",
                                              "Show or hide the statistics of the main value",
                                              QStyle::SP_FileDialogInfoView};

}  // namespace

RecordGridArea::RecordGridArea(RecordTable& cdsRecords, TrendSeries& series, QWidget* parent)
    : QWidget(parent), cdsRecords_(cdsRecords), series_(series) {
    setObjectName(QStringLiteral("pnlGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tool bar takes layout index 0 and a fixed height; the pages carry the stretch, so extra
    // height goes to the grids.
    layout->addWidget(BuildToolBar());
    layout->addWidget(BuildPages(), 1);
}

QWidget* RecordGridArea::BuildToolBar() {
    pnlGridTool = new QWidget(this);
    pnlGridTool->setObjectName(QStringLiteral("pnlGridTool"));
    pnlGridTool->setFixedHeight(kToolBarHeight);
    auto* bar = new QHBoxLayout(pnlGridTool);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    spBtnClearGrid = MakeToolBarButton(pnlGridTool, kClearButton);
    sbBtnSave = MakeToolBarButton(pnlGridTool, kSaveButton);
    spBtnImport = MakeToolBarButton(pnlGridTool, kImportButton);
    spBtnPrint = MakeToolBarButton(pnlGridTool, kPrintButton);
    spBtnStatistics = MakeToolBarButton(pnlGridTool, kStatisticsButton);
    spBtnStatistics->setCheckable(true);
    // The list's order is the order on the bar. Each button is 41 - 2 = 39 pixels high, and the
    // stretch added after them keeps them together at the leading edge.
    for (QToolButton* button :
         {spBtnClearGrid, sbBtnSave, spBtnImport, spBtnPrint, spBtnStatistics}) {
        button->setFixedHeight(kToolBarHeight - 2);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    // The statistics button is not connected here: it has no strip to act on until
    // SetStatisticsStrip() is called.
    connect(spBtnClearGrid, &QToolButton::clicked, this, &RecordGridArea::spBtnClearGridClick);
    connect(sbBtnSave, &QToolButton::clicked, this, &RecordGridArea::SaveClicked);
    connect(spBtnImport, &QToolButton::clicked, this, &RecordGridArea::ImportClicked);
    connect(spBtnPrint, &QToolButton::clicked, this, &RecordGridArea::PrintClicked);
    return pnlGridTool;
}

QWidget* RecordGridArea::BuildPages() {
    // The stack has to exist before BuildSheet() runs, which creates each sheet as its child. The
    // order of the addWidget() calls below sets the page numbers, and ShownGrid() relies on 1
    // being the reduced grid.
    cxPageControl2 = new QStackedWidget(this);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    DBGridEh1 = new RecordGrid(cdsRecords_, kFullGridColumns);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAccessibleName(tr("Record table"));
    DBGridEh1->View()->setAccessibleName(DBGridEh1->accessibleName());
    DBGridEh2 = new RecordGrid(cdsRecords_, kReducedGridColumns);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setAccessibleName(tr("Record table, number, time and remark"));
    DBGridEh2->View()->setAccessibleName(DBGridEh2->accessibleName());
    cxTabSheet3 = BuildSheet("cxTabSheet3", DBGridEh1);
    cxTabSheet4 = BuildSheet("cxTabSheet4", DBGridEh2);
    cxPageControl2->addWidget(cxTabSheet3);
    cxPageControl2->addWidget(cxTabSheet4);
    cxPageControl2->setCurrentIndex(0);
    return cxPageControl2;
}

QWidget* RecordGridArea::BuildSheet(const char* name, RecordGrid* grid) {
    auto* sheet = new QWidget(cxPageControl2);
    sheet->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid was created without a parent; from here on the sheet owns it and deletes it.
    grid->setParent(sheet);
    layout->addWidget(grid);
    return sheet;
}

// `shown` is captured by reference, so it must live as long as the strip. The strip is the
// connection's context object, so the handler goes when the strip does.
void RecordGridArea::SetStatisticsStrip(QWidget* strip, bool& shown) {
    strip->setParent(this);
    // Set before the toggled signal is connected, so the starting state does not run the handler.
    // setVisible() has to follow setParent(), which hides the widget.
    spBtnStatistics->setChecked(shown);
    strip->setVisible(shown);
    // The cast holds because the constructor installs a QVBoxLayout. Index 1 puts the strip after
    // the tool bar and moves the pages to index 2.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, strip);
    connect(spBtnStatistics, &QToolButton::toggled, strip, [strip, &shown](bool on) {
        shown = on;
        strip->setVisible(on);
    });
}

void RecordGridArea::BindColumnWidths(std::vector<int32_t>& full, std::vector<int32_t>& brief) {
    for (auto [grid, widths] : {std::pair{DBGridEh1, &full}, std::pair{DBGridEh2, &brief}}) {
        // Applied before the callback is installed: a callback running during this call would
        // assign to the very vector that is being read.
        grid->SetColumnWidths(*widths);
        grid->OnColumnResized([grid, widths] { *widths = grid->ColumnWidths(); });
    }
}

void RecordGridArea::spBtnClearGridClick() {
    cdsRecords_.Clear();
    series_.ClearSeries();
}

void RecordGridArea::SetActivePage(int page) {
    // With the two sheets added, 0 and 1 pass, while -1 or 2 leaves the current page showing.
    if (page < 0 || page >= cxPageControl2->count()) return;
    cxPageControl2->setCurrentIndex(page);
}

int RecordGridArea::ActivePage() const {
    return cxPageControl2->currentIndex();
}

RecordGrid* RecordGridArea::ShownGrid() const {
    return ActivePage() == 1 ? DBGridEh2 : DBGridEh1;
}

}  // namespace ohmwise::records::ui
