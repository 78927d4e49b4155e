/*
 * Builds a tool bar above a trend chart and wires both to one shared TrendSeries. The axis choice
 * goes to the series, the fit toggle and the refresh go straight to the chart, and the other three
 * buttons are passed on as signals for the owner to handle. Cursor snaps come back from the
 * chart's tool, and the series turns them into the readout text. The readout label moves between
 * the bar and a row of its own as the width changes.
 */
#include "records/ui/TrendChartArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "chart/ChartCursorTool.h"
#include "chart/TrendChartView.h"
#include "records/ui/ToolBarButtons.h"

namespace ohmwise::records::ui {
namespace {

constexpr ToolBarButtonInfo kSaveBmpButton{
    "spBtnSaveBmp", "Save BMP", "Save the chart as a picture", QStyle::SP_DialogSaveButton};
constexpr ToolBarButtonInfo kSavePictureButton{"spBtnSavePicture", "Save Picture",
                                               "Save the chart as PNG, SVG or PDF",
                                               QStyle::SP_DriveFDIcon};
constexpr ToolBarButtonInfo kViewBmpButton{
    "spBtnViewBmp", "Print View", "Print preview of the chart", QStyle::SP_FileDialogDetailedView};
constexpr ToolBarButtonInfo kRefreshButton{"spBtnRefersh", "Refresh", "Refresh the chart",
                                           QStyle::SP_BrowserReload};

}  // namespace

TrendChartArea::TrendChartArea(TrendSeries& series, QWidget* parent)
    : QWidget(parent), series_(series) {
    setObjectName(QStringLiteral("trendChartArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    column_ = layout;
    layout->addWidget(BuildToolBar());
    // Stretch 1 gives the chart all height that the bar, and the readout when it sits below the
    // bar, leave over.
    cht2 = new TrendChartView(series_, this);
    layout->addWidget(cht2, 1);
    connect(cht2->ChartTool1, &chart::ChartCursorTool::SnapChange, this,
            &TrendChartArea::ChartTool1SnapChange);
}

QWidget* TrendChartArea::BuildToolBar() {
    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(kToolBarHeight);
    auto* bar = new QHBoxLayout(Panel5);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(0);
    spBtnSaveBmp = MakeToolBarButton(Panel5, kSaveBmpButton, kButtonWidth);
    spBtnSavePicture = MakeToolBarButton(Panel5, kSavePictureButton, kButtonWidth);
    spBtnViewBmp = MakeToolBarButton(Panel5, kViewBmpButton, kButtonWidth);
    spBtnRefersh = MakeToolBarButton(Panel5, kRefreshButton, kButtonWidth);
    for (QToolButton* button : {spBtnSaveBmp, spBtnSavePicture, spBtnViewBmp, spBtnRefersh}) {
        button->setFixedHeight(kToolBarHeight - 2);
        bar->addWidget(button);
    }
    cbXAxis = new QComboBox(Panel5);
    cbXAxis->setObjectName(QStringLiteral("cbXAxis"));
    cbXAxis->addItem(QStringLiteral("Record number"));
    cbXAxis->addItem(QStringLiteral("Time of day"));
    cbXAxis->setAccessibleName(tr("What the x axis counts"));
    // Tab reaches the box, but a mouse click does not move the keyboard focus to it.
    cbXAxis->setFocusPolicy(Qt::TabFocus);
    bar->addSpacing(4);
    bar->addWidget(cbXAxis);
    // Connected after the entries are added: adding the first one moves the index from -1 to 0,
    // which would otherwise already set the series' axis.
    connect(cbXAxis, &QComboBox::currentIndexChanged, this, [this](int index) {
        series_.SetXAxis(index == 1 ? XAxisKind::TimeOfDay : XAxisKind::RecordNumber);
    });
    chkFitToData = new QCheckBox(QStringLiteral("Fit to data"), Panel5);
    chkFitToData->setObjectName(QStringLiteral("chkFitToData"));
    chkFitToData->setAccessibleName(tr("Left axis follows the points shown"));
    chkFitToData->setToolTip(chkFitToData->accessibleName());
    chkFitToData->setFocusPolicy(Qt::TabFocus);
    bar->addSpacing(4);
    bar->addWidget(chkFitToData);
    connect(chkFitToData, &QCheckBox::toggled, this, [this](bool fit) {
        cht2->SetFitToData(fit);
        // Null until BindFitToData is called; until then the toggle acts on the chart alone.
        if (fitToData_ != nullptr) *fitToData_ = fit;
    });
    lbl1 = new QLabel(Panel5);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setAccessibleName(tr("Cursor readout"));
    lbl1->setTextFormat(Qt::PlainText);
    lbl1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The bar keeps its layout whatever the readout's length; a readout
    // longer than the room left takes a second line.
    lbl1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbl1->setWordWrap(true);
    lbl1->setContentsMargins(8, 0, 4, 0);
    bar->addWidget(lbl1, 1);
    bar_ = bar;

    connect(spBtnSaveBmp, &QToolButton::clicked, this, &TrendChartArea::SaveBmpClicked);
    connect(spBtnSavePicture, &QToolButton::clicked, this, &TrendChartArea::SavePictureClicked);
    connect(spBtnViewBmp, &QToolButton::clicked, this, &TrendChartArea::ViewBmpClicked);
    connect(spBtnRefersh, &QToolButton::clicked, this, &TrendChartArea::spBtnRefershClick);
    return Panel5;
}

void TrendChartArea::ChartTool1SnapChange(qsizetype valueIndex) {
    // Without a readout for this index the label keeps its previous text.
    if (const std::optional<QString> readout = series_.ChartTool1SnapChange(valueIndex)) {
        lbl1->setText(*readout);
        // Assistive tools read the name ("Cursor readout") and this as its value.
        lbl1->setAccessibleDescription(*readout);
    }
}

// On a narrow screen the bar keeps no room for the readout: it then takes a
// line of its own under the bar, and goes back into it when there is room.
void TrendChartArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceReadout();
}

// Adds up the width of everything in the bar except the readout, so the result is the same
// wherever the label currently sits and the placement cannot flip back and forth at one width.
// With the other items taking 540, a width of 759 leaves 219, below the minimum of 220, and the
// readout goes under the bar; at 760 it stays in.
void TrendChartArea::PlaceReadout() {
    int taken = bar_->contentsMargins().left() + bar_->contentsMargins().right();
    for (int i = 0; i < bar_->count(); ++i) {
        QLayoutItem* item = bar_->itemAt(i);
        if (item->widget() == lbl1) continue;
        taken += item->sizeHint().width() + bar_->spacing();
    }
    const bool below = width() - taken < kMinReadoutWidth;
    // Already in the right place; most resizes end here without touching the layouts.
    if (below == (lbl1->parentWidget() != Panel5)) return;
    if (below) {
        bar_->removeWidget(lbl1);
        lbl1->setParent(this);
        // Index 1 lies between the bar at 0 and the chart.
        column_->insertWidget(1, lbl1);
        lbl1->setFixedHeight(kToolBarHeight);
    } else {
        column_->removeWidget(lbl1);
        lbl1->setParent(Panel5);
        // Undoes both limits that setFixedHeight set for the separate row.
        lbl1->setMinimumHeight(0);
        lbl1->setMaximumHeight(QWIDGETSIZE_MAX);
        bar_->addWidget(lbl1, 1);
    }
    // setParent hides a widget, so it has to be shown again after either move.
    lbl1->show();
}

void TrendChartArea::spBtnRefershClick() {
    cht2->Refresh();
}

void TrendChartArea::SetChartTitle(const QString& title) {
    cht2->SetTitle(title);
}

void TrendChartArea::SetXAxisTexts(const QString& recordNumber, const QString& timeOfDay) {
    // Changing an entry's text leaves the current index alone, so translating does not switch the
    // axis.
    if (!recordNumber.isEmpty()) cbXAxis->setItemText(0, recordNumber);
    if (!timeOfDay.isEmpty()) cbXAxis->setItemText(1, timeOfDay);
    ApplyAxisTitles();
}

void TrendChartArea::SetValueTexts(const QString& valueFormat, const QString& value) {
    valueFormat_ = valueFormat;
    value_ = value;
    ApplyAxisTitles();
}

void TrendChartArea::ApplyAxisTitles() {
    // The box's entries double as the x axis names, so they are read from it rather than stored a
    // second time.
    cht2->SetAxisTitles(valueFormat_, value_, cbXAxis->itemText(0), cbXAxis->itemText(1));
}

// Keeps the address of `fit`, which must therefore outlive this area or at least its last toggle.
void TrendChartArea::BindFitToData(bool& fit) {
    fitToData_ = &fit;
    chkFitToData->setChecked(fit);
    // setChecked emits toggled only when the state changes, so an unchecked box bound to false
    // would never reach the chart without this call.
    cht2->SetFitToData(fit);
}

void TrendChartArea::SetPageFormat(const QString& format) {
    series_.SetPageFormat(format);
}

}  // namespace ohmwise::records::ui
