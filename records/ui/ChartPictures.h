#pragma once
// "Save Picture" on the chart tool bar: the chart as a PNG picture, an SVG
// drawing or a PDF page, beside "Save BMP". PNG and SVG take a size in
// pixels (the on-screen size unless another is chosen); the chart is laid
// out at that size for the picture, so its axes and labels fit it rather
// than being stretched. SVG and PDF hold the trace as lines and every label
// as text, so they scale and can be searched.

#include <QDialog>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;
class QSpinBox;

namespace ohmwise::chart {
class TrendChartView;
}  // namespace ohmwise::chart

namespace ohmwise::records::ui {

using chart::TrendChartView;

class TrendChartArea;
enum class ChartPictureFormat { Png, Svg, Pdf };

// The format of a chosen name by its extension (any letter case); a name
// with none of ".png", ".svg", ".pdf" gets ".png" appended.
struct ChartPictureTarget {
    QString fileName;
    ChartPictureFormat format;
};
ChartPictureTarget ChooseChartPictureTarget(const QString& chosen);

// Draws `widget` at its size onto `painter`: the trend chart as its own
// drawing (lines and texts stay vectors on a vector device), anything else
// as a widget.
void PaintWidget(QWidget& widget, QPainter& painter);

// Writes the chart at `size` (its current size when empty) whole or not at
// all; false when the file could not be written.
bool SaveChartPicture(TrendChartView& chart, const ChartPictureTarget& target, QSize size = {});

// Asks the picture's width and height in pixels (`ChartPictureSizeFrm`).
class ChartPictureSizeFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPixels = 10000;

    ChartPictureSizeFrm(QSize size, const std::function<QString(const char*, const char*)>& text,
                        QWidget* parent = nullptr);
    QSize ChosenSize() const;

    QSpinBox* spnWidth = nullptr;
    QSpinBox* spnHeight = nullptr;
};

// The button's handler: name (with the format by extension), size, file.
class ChartPictureCommands : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFilter =
        "PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)";

    // `translate`: section "Text" of the language file, empty when missing.
    ChartPictureCommands(TrendChartArea& area, std::function<QString(const QString&)> translate,
                         QWidget* window);
    void spBtnSavePictureClick();

private:
    QString Text(const char* key, const char* fallback) const;

    TrendChartArea& area_;
    std::function<QString(const QString&)> translate_;
    QWidget* window_;
};

}  // namespace ohmwise::records::ui
