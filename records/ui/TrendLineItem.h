#pragma once
// The trace of the trend chart: the points of the shown span joined by a
// line inside the plot. Qt Charts' own line item strokes an outline of the
// whole trace for every appended point, for hit-testing the chart never does;
// this item maps and draws the points when it paints and nothing else.
//
// The span is the shown page (the points `Series2` holds, which also gives
// the pen) or every point of the trend series. A span with more points than
// the envelope has vertices (four per pixel column of the target) is drawn
// as its envelope: per column the first point, the smallest and the largest
// value (from the series' min/max pyramid) and the last point, which joined
// up cover the very pixels the whole polyline would. Printing and picture
// files get the same at their own resolution.

#include <QGraphicsItem>
#include <QPolygonF>
#include <span>

#include "records/TrendSeries.h"

class QChart;
class QLineSeries;
class QValueAxis;

namespace ohmwise::records::ui {

class TrendLineItem : public QGraphicsItem {
public:
    // Over the grid and the bottom labels, under the cursor line.
    static constexpr qreal kZValue = 5;
    // Vertices of the envelope per pixel column.
    static constexpr int kEnvelopeVertices = 4;

    // `points` holds the shown page and the pen; `series` the points drawn;
    // the axes' ranges map them into the plot.
    TrendLineItem(QChart* chart, const TrendSeries& series, const QLineSeries* points,
                  const QValueAxis* bottom, const QValueAxis* left);

    // The span drawn: every point of the series, or (by default) its shown page.
    void SetShowsAll(bool all);
    bool ShowsAll() const { return all_; }
    qsizetype SpanFirst() const;
    std::span<const TrendPoint> SpanPoints() const;
    // The vertices last drawn (after mapping; for the envelope per column).
    qsizetype LastVertexCount() const { return mapped_.size(); }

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
    // Finite on both axes, at the series' place along x (number or time).
    bool Drawable(const TrendPoint& point) const;
    // Maps every drawable point of `points`, or their envelope over
    // `columns` columns of the plot when there are more points than columns.
    void MapSpan(std::span<const TrendPoint> points, qsizetype first, double columns) const;
    void MapEnvelope(std::span<const TrendPoint> points, qsizetype first, double columns) const;

    QChart* chart_;
    const TrendSeries& series_;
    const QLineSeries* points_;
    const QValueAxis* bottom_;
    const QValueAxis* left_;
    QRectF plot_;
    bool all_ = false;
    mutable QPolygonF mapped_;  // reused by every paint
};

}  // namespace ohmwise::records::ui
