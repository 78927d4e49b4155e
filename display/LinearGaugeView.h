#pragma once
// The bar graph `cht1`: a horizontal linear gauge painted from the gauge
// `Series1` of the LCD model. Top to bottom: light grid bands between the
// major ticks behind the red reading band, the green range band on the
// axis, the ticks and their labels, the (normally hidden) axis title; the
// translucent hand over everything.

#include <QLocale>
#include <QWidget>
#include <cmath>
#include <string>

#include "decode/LcdModel.h"
#include "display/GaugeScale.h"

namespace ohmwise::display {

// What the view paints: a copy of the model's gauge.
struct GaugeState {
    double minimum = 0;
    double maximum = 100;
    double greenStart = 0;
    double greenEnd = 100;
    double redStart = 0;
    double redEnd = 0.2;
    double hand = 0;
    double majorStep = 10;
    std::string axisTitle;
    bool axisTitleVisible = false;
    bool minorTicksVisible = true;

    static GaugeState Of(const decode::LinearGauge& gauge);
    bool operator==(const GaugeState&) const = default;
};

class LinearGaugeView : public QWidget {
    Q_OBJECT
public:
    explicit LinearGaugeView(QWidget* parent = nullptr);

    // Repaints only when the state differs from the one shown.
    void SetState(const GaugeState& state);
    const GaugeState& State() const { return state_; }
    const GaugeScale& Scale() const { return scale_; }

    // Where a value lies on the axis at the current size; clamped to the
    // axis, NaN at its left end.
    double ValueToX(double value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Axis {
        double left;
        double right;
    };
    // The axis' ends at the current width and scale, measured from the end
    // labels' widths once per change of either.
    Axis AxisEdges() const;
    Axis MeasureAxisEdges() const;
    // What a reading changes: the red band and the hand, in pixels; empty
    // when neither is drawn.
    QRect ReadingArea(const GaugeState& state, const Axis& axis) const;
    double XOn(const Axis& axis, double value) const;
    void PaintGridBands(QPainter& painter, const Axis& axis) const;
    void PaintGreenBand(QPainter& painter, const Axis& axis) const;
    void PaintRedBand(QPainter& painter, const Axis& axis) const;
    void PaintTicks(QPainter& painter, const Axis& axis) const;
    void PaintLabels(QPainter& painter, const Axis& axis) const;
    void PaintAxisTitle(QPainter& painter) const;
    void PaintHand(QPainter& painter, const Axis& axis) const;
    void UpdateAccessibleText();

    GaugeState state_;
    GaugeScale scale_;
    struct AxisKey {
        int width = -1;
        double minimum = 0;
        double maximum = 0;
        double majorStep = 0;
        bool operator==(const AxisKey&) const = default;
    };
    mutable AxisKey axisKey_;
    mutable Axis axis_{0, 0};
    // The description's fixed parts, formatted once per range and language.
    QString describeTemplate_;
    QLocale describedLocale_;
    double describedMinimum_ = std::nan("");
    double describedMaximum_ = std::nan("");
    QString minimumText_;
    QString maximumText_;
};

}  // namespace ohmwise::display
