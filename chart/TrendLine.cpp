#include "chart/TrendLine.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ohmwise::chart {

namespace {

// Whether the points' places along the x axis never fall: the envelope
// finds a column's points by a search along x, which needs that. Record
// numbers always rise; times rise for a stream, not always for an import.
// On the time axis a pause, a gap in the stream or the time between two
// sessions is no stretch of readings: the trace breaks where two neighbours
// lie more than this many of the span's usual periods apart, and at least
// this many seconds.
constexpr double kGapPeriods = 5;
constexpr double kMinimumGapSeconds = 1;
// The usual period is the median of this many neighbour spacings at most,
// spread over the span.
constexpr size_t kPeriodSamples = 1001;

bool RisesAlongX(const TrendSeries& series, std::span<const TrendPoint> points) {
    if (series.XAxis() == XAxisKind::RecordNumber) return true;
    double last = -std::numeric_limits<double>::infinity();
    for (const TrendPoint& point : points) {
        const double x = series.PlotX(point);
        if (!(x >= last)) return false;  // a fall, or a point without a time
        last = x;
    }
    return true;
}

}  // namespace

TrendLine::TrendLine(const TrendSeries& series, const ShownSeries& points, const ValueAxis& bottom,
                     const ValueAxis& left)
    : series_(series), points_(points), bottom_(bottom), left_(left) {}

QPointF TrendLine::MapToPosition(QPointF value) const {
    const double x =
        plot_.left() + (value.x() - bottom_.Minimum()) / bottom_.Span() * plot_.width();
    const double y = plot_.top() + (left_.Maximum() - value.y()) / left_.Span() * plot_.height();
    return {x, y};
}

QPointF TrendLine::MapToValue(QPointF position) const {
    const double x =
        bottom_.Minimum() + (position.x() - plot_.left()) / plot_.width() * bottom_.Span();
    const double y = left_.Maximum() - (position.y() - plot_.top()) / plot_.height() * left_.Span();
    return {x, y};
}

QRectF TrendLine::SegmentRect(qsizetype index) const {
    if (index < 0 || index >= points_.Count()) return {};
    const QPointF end = MapToPosition(points_.At(index));
    const QPointF start = index > 0 ? MapToPosition(points_.At(index - 1)) : end;
    const double reach = points_.Pen().widthF() + 1;
    return QRectF(start, end).normalized().adjusted(-reach, -reach, reach, reach) & plot_;
}

void TrendLine::SetShowsAll(bool all) {
    all_ = all;
}

qsizetype TrendLine::SpanFirst() const {
    return all_ ? 0 : static_cast<qsizetype>(series_.Page() - 1) * TrendSeries::MaxPointsPerPage;
}

std::span<const TrendPoint> TrendLine::SpanPoints() const {
    return all_ ? series_.Points() : series_.CurrentPagePoints();
}

bool TrendLine::Drawable(const TrendPoint& point) const {
    // A non-finite value would be drawn off to infinity.
    return std::isfinite(series_.PlotX(point)) && std::isfinite(point.y);
}

void TrendLine::MapSpan(std::span<const TrendPoint> points, qsizetype first, double columns) const {
    // The envelope takes up to four vertices a column: below that many
    // points every point is drawn, which is exact at any resolution.
    if (static_cast<double>(points.size()) > kEnvelopeVertices * columns &&
        RisesAlongX(series_, points)) {
        MapEnvelope(points, first, columns);
        return;
    }
    const QRectF& plot = plot_;
    // The ranges map linearly: one scale and offset per axis for all points.
    const double sx = plot.width() / bottom_.Span();
    const double sy = plot.height() / left_.Span();
    const double ox = plot.left() - bottom_.Minimum() * sx;
    const double oy = plot.top() + left_.Maximum() * sy;
    mapped_.clear();
    runs_.clear();
    mapped_.reserve(static_cast<qsizetype>(points.size()));
    const double gap = GapLimit(points);
    double last = std::numeric_limits<double>::quiet_NaN();
    for (const TrendPoint& point : points) {
        if (!Drawable(point)) continue;
        const double x = series_.PlotX(point);
        if (x - last > gap) runs_.push_back(mapped_.size());
        last = x;
        mapped_.append(QPointF(ox + x * sx, oy - point.y * sy));
    }
}

double TrendLine::GapLimit(std::span<const TrendPoint> points) const {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    if (series_.XAxis() != XAxisKind::TimeOfDay || points.size() < 3) return kNone;
    std::vector<double> spacings;
    const size_t step = std::max<size_t>(1, points.size() / kPeriodSamples);
    for (size_t i = step; i < points.size(); i += step) {
        const double spacing = series_.PlotX(points[i]) - series_.PlotX(points[i - 1]);
        if (spacing > 0) spacings.push_back(spacing);
    }
    if (spacings.empty()) return kNone;
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return std::max(kGapPeriods * *middle, kMinimumGapSeconds);
}

// Inside a column every point lies between the column's smallest and largest
// value, so the column's stretch of the polyline covers that vertical run and
// nothing more; between columns it runs from one's last point to the next
// one's first. Drawing first, extreme, extreme, last per column gives both.
void TrendLine::MapEnvelope(std::span<const TrendPoint> points, qsizetype first,
                            double columns) const {
    const QRectF& plot = plot_;
    const double sx = plot.width() / bottom_.Span();
    const double sy = plot.height() / left_.Span();
    const double ox = plot.left() - bottom_.Minimum() * sx;
    const double oy = plot.top() + left_.Maximum() * sy;
    const auto vertex = [&](const TrendPoint& p) {
        return QPointF(ox + series_.PlotX(p) * sx, oy - p.y * sy);
    };
    const auto valueAt = [&](double position) { return (position - ox) / sx; };
    const auto byX = [this](const TrendPoint& p, double x) { return series_.PlotX(p) < x; };
    const auto columnCount = static_cast<int>(columns);
    const double width = plot.width() / columns;
    mapped_.clear();
    runs_.clear();
    mapped_.reserve(4 * columnCount + 2);
    const double gap = GapLimit(points);
    // The instant of the last vertex from a point, for the breaks.
    double last = std::numeric_limits<double>::quiet_NaN();
    const auto join = [&](const TrendPoint& p) {
        const double x = series_.PlotX(p);
        if (x - last > gap) runs_.push_back(mapped_.size());
        last = x;
        mapped_.append(vertex(p));
    };

    auto at = static_cast<size_t>(
        std::lower_bound(points.begin(), points.end(), valueAt(plot.left()), byX) - points.begin());
    // The trace comes in from the last point left of the plot.
    for (size_t i = at; i-- > 0;) {
        if (!Drawable(points[i])) continue;
        join(points[i]);
        break;
    }
    for (int column = 0; column < columnCount; ++column) {
        const auto from = points.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = static_cast<size_t>(
            (column + 1 == columnCount
                 ? std::upper_bound(
                       from, points.end(), valueAt(plot.right()),
                       [this](double x, const TrendPoint& p) { return x < series_.PlotX(p); })
                 : std::lower_bound(from, points.end(), valueAt(plot.left() + (column + 1) * width),
                                    byX)) -
            points.begin());
        if (end == at) continue;
        const MinMax range = series_.ValueRange(first + static_cast<qsizetype>(at),
                                                first + static_cast<qsizetype>(end));
        if (range.Any()) {
            size_t head = at;
            while (!Drawable(points[head])) ++head;
            size_t tail = end - 1;
            while (!Drawable(points[tail])) --tail;
            join(points[head]);
            if (tail != head) {
                const double centre = plot.left() + (column + 0.5) * width;
                const bool falling = points[tail].y < points[head].y;
                mapped_.append(
                    QPointF(centre, oy - (falling ? range.maximum : range.minimum) * sy));
                mapped_.append(
                    QPointF(centre, oy - (falling ? range.minimum : range.maximum) * sy));
                join(points[tail]);
            }
        }
        at = end;
    }
    // And leaves to the first point right of it.
    for (size_t i = at; i < points.size(); ++i) {
        if (!Drawable(points[i])) continue;
        join(points[i]);
        break;
    }
}

void TrendLine::Paint(QPainter& painter) const {
    const auto points = SpanPoints();
    if (points.empty() || plot_.isEmpty()) return;
    const QRectF& plot = plot_;
    const QTransform& device = painter.deviceTransform();
    // The target's pixel columns across the plot: the screen's, a picture's
    // or the printer's.
    const double scale = std::hypot(device.m11(), device.m12());
    MapSpan(points, SpanFirst(), std::max(1.0, std::ceil(plot.width() * scale)));
    const qsizetype count = mapped_.size();
    if (count == 0) return;
    painter.save();
    painter.setClipRect(plot);
    const QPen pen = points_.Pen();
    const bool onScreen = painter.paintEngine()->type() == QPaintEngine::Raster &&
                          device.type() <= QTransform::TxTranslate && !pen.isCosmetic() &&
                          pen.widthF() == 2;
    // Each run between two breaks is a polyline of its own; a lone point
    // between two gaps is drawn as a dot.
    const auto eachRun = [this, count](const auto& draw) {
        qsizetype start = 0;
        for (size_t r = 0; r <= runs_.size(); ++r) {
            const qsizetype end = r < runs_.size() ? runs_[r] : count;
            if (end > start) draw(mapped_.constData() + start, static_cast<int>(end - start));
            start = end;
        }
    };
    const auto dots = [&painter, &pen, &eachRun] {
        painter.setPen(pen);
        eachRun([&painter](const QPointF* points, int n) {
            if (n == 1) painter.drawPoint(points[0]);
        });
    };
    if (!onScreen) {
        painter.setPen(pen);
        eachRun([&painter](const QPointF* points, int n) {
            if (n > 1) painter.drawPolyline(points, n);
        });
        dots();
    } else {
        // A two-pixel pen goes through Qt's stroker, which outlines the whole
        // trace for every repaint. Three one-pixel passes, half a pixel off
        // the centre line each way, cover the same band in every direction
        // (across, along, and both diagonals) at a fraction of the cost.
        QPen thin(pen.color(), 0);
        thin.setCapStyle(Qt::FlatCap);
        painter.setPen(thin);
        // A vertex on a pixel's centre (a whole-pixel plot puts the
        // envelope's columns there) would put the passes on the borders
        // between pixels, where the rasteriser may take either side and
        // leave the vertex's own pixel out: a thirty-second of a pixel up
        // and left settles every border the same way.
        constexpr double kOffBorder = -1.0 / 32;
        for (QPointF shift : {QPointF(-0.5, -0.5), QPointF(0.5, 0.5), QPointF(-0.5, 0.5)}) {
            shift += QPointF(kOffBorder, kOffBorder);
            painter.translate(shift);
            eachRun([&painter](const QPointF* points, int n) {
                if (n > 1) painter.drawPolyline(points, n);
            });
            painter.translate(-shift);
        }
        dots();
    }
    painter.restore();
}

}  // namespace ohmwise::chart
