#pragma once
// The trace of the trend chart: the points of the shown span joined by a
// line inside the plot. It maps and draws the points when the chart paints
// and keeps nothing else.
//
// The span is the shown page (the points `Series2` holds, which also gives
// the pen) or every point of the trend series. A span with more points than
// the envelope has vertices (four per pixel column of the target) is drawn
// as its envelope: per column the first point, the smallest and the largest
// value (from the series' min/max pyramid) and the last point, which joined
// up cover the very pixels the whole polyline would. Printing and picture
// files get the same at their own resolution.

#include <QPolygonF>
#include <QRectF>
#include <span>
#include <vector>

#include "chart/ChartGeometry.h"
#include "chart/SeriesTypes.h"
#include "chart/ShownSeries.h"
#include "chart/ValueAxis.h"

class QPainter;

namespace ohmwise::chart {

class TrendLine {
public:
    // Vertices of the envelope per pixel column.
    static constexpr int kEnvelopeVertices = 4;

    // `points` holds the shown page and the pen; `series` the points drawn;
    // the axes' ranges map them into the plot.
    TrendLine(const TrendSeries& series, const ShownSeries& points, const ValueAxis& bottom,
              const ValueAxis& left);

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

    const ValueAxis* LeftAxis() const { return &left_; }
    const ValueAxis* BottomAxis() const { return &bottom_; }

    // The plot, in the chart's coordinates.
    void SetPlot(const QRectF& plot) { plot_ = plot; }
    const QRectF& Plot() const { return plot_; }

    // What the segment ending at `Series2`'s point `index` covers, pen and
    // all: a point appended without a change of ranges touches nothing else.
    QRectF SegmentRect(qsizetype index) const;

    // Draws the span clipped to the plot, at the target's resolution.
    void Paint(QPainter& painter) const;

private:
    // Finite on both axes, at the series' place along x (number or time).
    bool Drawable(const TrendPoint& point) const;
    // Maps every drawable point of `points`, or their envelope over
    // `columns` columns of the plot when there are more points than columns.
    void MapSpan(std::span<const TrendPoint> points, qsizetype first, double columns) const;
    void MapEnvelope(std::span<const TrendPoint> points, qsizetype first, double columns) const;

    const TrendSeries& series_;
    const ShownSeries& points_;
    const ValueAxis& bottom_;
    const ValueAxis& left_;
    QRectF plot_;
    bool all_ = false;
    // The span's own spacing beyond which two neighbours on the time axis
    // are a gap, not a stretch of readings; infinite on the record axis.
    double GapLimit(std::span<const TrendPoint> points) const;

    mutable QPolygonF mapped_;  // reused by every paint
    // Where in `mapped_` a run of the trace starts after a gap.
    mutable std::vector<qsizetype> runs_;
};

}  // namespace ohmwise::chart
