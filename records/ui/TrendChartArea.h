#pragma once
// The chart area of the main window: the tool bar `Panel5` with "Save BMP",
// "Print View", "Refresh" and the cursor readout `lbl1`, above the trend
// chart `cht2`.
//
// "Refresh" and the cursor readout are handled here. Saving the picture and
// the print preview open dialogs, which is the main window's business: this
// area only announces the clicks (`cht2` can be grabbed for the picture).

#include <QWidget>

#include "records/TrendSeries.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ohmwise::chart {
class TrendChartView;
}  // namespace ohmwise::chart

namespace ohmwise::records::ui {

using chart::TrendChartView;

class TrendChartArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kToolBarHeight = 40;
    static constexpr int kButtonWidth = 80;
    // Less room than this in the bar, and the readout takes a line of its own.
    static constexpr int kMinReadoutWidth = 220;

    explicit TrendChartArea(TrendSeries& series, QWidget* parent = nullptr);

    // The cursor snapped to the point `valueIndex` of the series: `lbl1`
    // shows its readout. An index outside the series changes nothing.
    void ChartTool1SnapChange(qsizetype valueIndex);
    // "Refresh": repaints the chart, nothing else.
    void spBtnRefershClick();

    // The main window's translated texts ("cht2.Title.Text",
    // "cht2.ChartTool2.Format"); empty texts are used as they are.
    void SetChartTitle(const QString& title);
    void SetPageFormat(const QString& format);
    // The x axis choice's two entries, which also name the x axis; empty
    // texts keep the design's.
    void SetXAxisTexts(const QString& recordNumber, const QString& timeOfDay);
    // The left axis' name ("%1": the unit); empty texts keep the design's.
    void SetValueTexts(const QString& valueFormat, const QString& value);
    // "Fit to data" as the settings keep it: the toggle starts from `fit`
    // and writes every change back to it (the settings outlive the area).
    void BindFitToData(bool& fit);

    QWidget* Panel5 = nullptr;
    QToolButton* spBtnSaveBmp = nullptr;
    QToolButton* spBtnSavePicture = nullptr;
    QToolButton* spBtnViewBmp = nullptr;
    QToolButton* spBtnRefersh = nullptr;
    // The x axis: 0 the record number, 1 the time of day.
    QComboBox* cbXAxis = nullptr;
    // "Fit to data": the left axis follows the points shown.
    QCheckBox* chkFitToData = nullptr;
    QLabel* lbl1 = nullptr;
    TrendChartView* cht2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void SaveBmpClicked();
    void SavePictureClicked();
    void ViewBmpClicked();

private:
    QWidget* BuildToolBar();

    void ApplyAxisTitles();
    void PlaceReadout();

    TrendSeries& series_;
    QHBoxLayout* bar_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool* fitToData_ = nullptr;
    QString valueFormat_;
    QString value_;
};

}  // namespace ohmwise::records::ui
