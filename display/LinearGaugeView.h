#pragma once
// The bar graph `cht1`: a horizontal linear gauge painted from the gauge
// `Series1` of the LCD model. Top to bottom: light grid bands between the
// major ticks behind the red reading band, the green range band on the
// axis, the ticks and their labels, the (normally hidden) axis title; the
// translucent hand over everything.

#include <QWidget>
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

private:
    struct Axis {
        double left;
        double right;
    };
    Axis AxisEdges() const;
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
};

}  // namespace ohmwise::display
