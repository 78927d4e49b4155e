#pragma once
// `Series2`: the drawable points of the page the chart shows (at most a
// page of the trend series, non-finite ones left out) and the pen of the
// trace. The chart keeps it in step with the series; the trace item draws
// from the series itself.

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>

namespace ohmwise::chart {

class ShownSeries {
public:
    ShownSeries(const QColor& colour, qreal width) : pen_(colour, width) {}

    qsizetype Count() const { return points_.size(); }
    QPointF At(qsizetype index) const { return points_.at(index); }
    const QList<QPointF>& Points() const { return points_; }
    void Replace(QList<QPointF> points) { points_ = std::move(points); }
    void Append(QPointF point) { points_.append(point); }

    const QPen& Pen() const { return pen_; }
    QColor Color() const { return pen_.color(); }
    // Points are joined by the line only: no marks, no labels of their own.
    bool PointsVisible() const { return false; }
    bool PointLabelsVisible() const { return false; }

private:
    QList<QPointF> points_;
    QPen pen_;
};

}  // namespace ohmwise::chart
