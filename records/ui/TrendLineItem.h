#pragma once
// The trace of the trend chart: the shown page's points (held by the line
// series `Series2`) joined by a line inside the plot. Qt Charts' own line
// item strokes an outline of the whole trace for every appended point, for
// hit-testing the chart never does; this item maps and draws the points when
// it paints and nothing else.

#include <QGraphicsItem>
#include <QPolygonF>

class QChart;
class QLineSeries;
class QValueAxis;

namespace ohmwise::records::ui {

class TrendLineItem : public QGraphicsItem {
public:
    // Over the grid and the bottom labels, under the cursor line.
    static constexpr qreal kZValue = 5;

    // `points` holds the trace; the axes' ranges map it into the plot.
    TrendLineItem(QChart* chart, const QLineSeries* points, const QValueAxis* bottom,
                  const QValueAxis* left);

    // Chart coordinates of a value and back, linear on both axes.
    QPointF MapToPosition(QPointF value) const;
    QPointF MapToValue(QPointF position) const;

    const QValueAxis* LeftAxis() const { return left_; }

    // Call when the plot area moved or resized.
    void PlotChanged();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // Repaints the segment that ends at point `index`: a point appended
    // without a change of ranges touches nothing else.
    void UpdateSegment(int index);

    QChart* chart_;
    const QLineSeries* points_;
    const QValueAxis* bottom_;
    const QValueAxis* left_;
    QRectF plot_;
    mutable QPolygonF mapped_;  // reused by every paint
};

}  // namespace ohmwise::records::ui
