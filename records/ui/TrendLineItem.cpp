#include "records/ui/TrendLineItem.h"

#include <QChart>
#include <QLineSeries>
#include <QPaintEngine>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ohmwise::records::ui {

namespace {

// Whether the points' places along the x axis never fall: the envelope
// finds a column's points by a search along x, which needs that. Record
// numbers always rise; times rise for a stream, not always for an import.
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

TrendLineItem::TrendLineItem(QChart* chart, const TrendSeries& series, const QLineSeries* points,
                             const QValueAxis* bottom, const QValueAxis* left)
    : QGraphicsItem(chart),
      chart_(chart),
      series_(series),
      points_(points),
      bottom_(bottom),
      left_(left) {
    setZValue(kZValue);
    setAcceptedMouseButtons(Qt::NoButton);
    plot_ = chart_->plotArea();
    QObject::connect(points_, &QXYSeries::pointAdded, chart_,
                     [this](int index) { UpdateSegment(index); });
    // Any other change of the points or the ranges moves the whole trace.
    const auto all = [this] { update(); };
    QObject::connect(points_, &QXYSeries::pointsReplaced, chart_, all);
    QObject::connect(points_, &QXYSeries::pointsRemoved, chart_, all);
    QObject::connect(points_, &QXYSeries::pointRemoved, chart_, all);
    QObject::connect(points_, &QXYSeries::pointReplaced, chart_, all);
    QObject::connect(bottom_, &QValueAxis::rangeChanged, chart_, all);
    QObject::connect(left_, &QValueAxis::rangeChanged, chart_, all);
}

QPointF TrendLineItem::MapToPosition(QPointF value) const {
    const QRectF plot = chart_->plotArea();
    const double x = plot.left() + (value.x() - bottom_->min()) /
                                       (bottom_->max() - bottom_->min()) * plot.width();
    const double y =
        plot.top() + (left_->max() - value.y()) / (left_->max() - left_->min()) * plot.height();
    return {x, y};
}

QPointF TrendLineItem::MapToValue(QPointF position) const {
    const QRectF plot = chart_->plotArea();
    const double x = bottom_->min() + (position.x() - plot.left()) / plot.width() *
                                          (bottom_->max() - bottom_->min());
    const double y =
        left_->max() - (position.y() - plot.top()) / plot.height() * (left_->max() - left_->min());
    return {x, y};
}

void TrendLineItem::PlotChanged() {
    prepareGeometryChange();
    plot_ = chart_->plotArea();
    update();
}

// The trace is clipped to the plot: nothing of it lies outside, and the
// left axis' texts just beside the plot are not painted again with it.
QRectF TrendLineItem::boundingRect() const {
    return plot_;
}

void TrendLineItem::UpdateSegment(int index) {
    if (index < 0 || index >= points_->count()) return;
    const QPointF end = MapToPosition(points_->at(index));
    const QPointF start = index > 0 ? MapToPosition(points_->at(index - 1)) : end;
    const double reach = points_->pen().widthF() + 1;
    update(QRectF(start, end).normalized().adjusted(-reach, -reach, reach, reach) & plot_);
}

void TrendLineItem::SetShowsAll(bool all) {
    if (all == all_) return;
    all_ = all;
    update();
}

qsizetype TrendLineItem::SpanFirst() const {
    return all_ ? 0 : static_cast<qsizetype>(series_.Page() - 1) * TrendSeries::MaxPointsPerPage;
}

std::span<const TrendPoint> TrendLineItem::SpanPoints() const {
    return all_ ? series_.Points() : series_.CurrentPagePoints();
}

bool TrendLineItem::Drawable(const TrendPoint& point) const {
    // A non-finite value would be drawn off to infinity.
    return std::isfinite(series_.PlotX(point)) && std::isfinite(point.y);
}

void TrendLineItem::MapSpan(std::span<const TrendPoint> points, qsizetype first,
                            double columns) const {
    // The envelope takes up to four vertices a column: below that many
    // points every point is drawn, which is exact at any resolution.
    if (static_cast<double>(points.size()) > kEnvelopeVertices * columns &&
        RisesAlongX(series_, points)) {
        MapEnvelope(points, first, columns);
        return;
    }
    const QRectF plot = chart_->plotArea();
    // The ranges map linearly: one scale and offset per axis for all points.
    const double sx = plot.width() / (bottom_->max() - bottom_->min());
    const double sy = plot.height() / (left_->max() - left_->min());
    const double ox = plot.left() - bottom_->min() * sx;
    const double oy = plot.top() + left_->max() * sy;
    mapped_.clear();
    mapped_.reserve(static_cast<qsizetype>(points.size()));
    for (const TrendPoint& point : points) {
        if (Drawable(point)) {
            mapped_.append(QPointF(ox + series_.PlotX(point) * sx, oy - point.y * sy));
        }
    }
}

// Inside a column every point lies between the column's smallest and largest
// value, so the column's stretch of the polyline covers that vertical run and
// nothing more; between columns it runs from one's last point to the next
// one's first. Drawing first, extreme, extreme, last per column gives both.
void TrendLineItem::MapEnvelope(std::span<const TrendPoint> points, qsizetype first,
                                double columns) const {
    const QRectF plot = chart_->plotArea();
    const double sx = plot.width() / (bottom_->max() - bottom_->min());
    const double sy = plot.height() / (left_->max() - left_->min());
    const double ox = plot.left() - bottom_->min() * sx;
    const double oy = plot.top() + left_->max() * sy;
    const auto vertex = [&](const TrendPoint& p) {
        return QPointF(ox + series_.PlotX(p) * sx, oy - p.y * sy);
    };
    const auto valueAt = [&](double position) { return (position - ox) / sx; };
    const auto byX = [this](const TrendPoint& p, double x) { return series_.PlotX(p) < x; };
    const auto columnCount = static_cast<int>(columns);
    const double width = plot.width() / columns;
    mapped_.clear();
    mapped_.reserve(4 * columnCount + 2);

    auto at = static_cast<size_t>(
        std::lower_bound(points.begin(), points.end(), valueAt(plot.left()), byX) - points.begin());
    // The trace comes in from the last point left of the plot.
    for (size_t i = at; i-- > 0;) {
        if (!Drawable(points[i])) continue;
        mapped_.append(vertex(points[i]));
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
            mapped_.append(vertex(points[head]));
            if (tail != head) {
                const double centre = plot.left() + (column + 0.5) * width;
                const bool falling = points[tail].y < points[head].y;
                mapped_.append(
                    QPointF(centre, oy - (falling ? range.maximum : range.minimum) * sy));
                mapped_.append(
                    QPointF(centre, oy - (falling ? range.minimum : range.maximum) * sy));
                mapped_.append(vertex(points[tail]));
            }
        }
        at = end;
    }
    // And leaves to the first point right of it.
    for (size_t i = at; i < points.size(); ++i) {
        if (!Drawable(points[i])) continue;
        mapped_.append(vertex(points[i]));
        break;
    }
}

void TrendLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const auto points = SpanPoints();
    if (points.empty()) return;
    const QRectF plot = chart_->plotArea();
    const QTransform& device = painter->deviceTransform();
    // The target's pixel columns across the plot: the screen's, a picture's
    // or the printer's.
    const double scale = std::hypot(device.m11(), device.m12());
    MapSpan(points, SpanFirst(), std::max(1.0, std::ceil(plot.width() * scale)));
    const qsizetype count = mapped_.size();
    if (count == 0) return;
    painter->save();
    painter->setClipRect(plot);
    const QPen pen = points_->pen();
    const bool onScreen = painter->paintEngine()->type() == QPaintEngine::Raster &&
                          device.type() <= QTransform::TxTranslate && !pen.isCosmetic() &&
                          pen.widthF() == 2 && count > 1;
    if (!onScreen) {
        painter->setPen(pen);
        if (count == 1) {
            painter->drawPoint(mapped_[0]);
        } else {
            painter->drawPolyline(mapped_);
        }
    } else {
        // A two-pixel pen goes through Qt's stroker, which outlines the whole
        // trace for every repaint. Three one-pixel passes, half a pixel off
        // the centre line each way, cover the same band in every direction
        // (across, along, and both diagonals) at a fraction of the cost.
        QPen thin(pen.color(), 0);
        thin.setCapStyle(Qt::FlatCap);
        painter->setPen(thin);
        for (const QPointF shift : {QPointF(-0.5, -0.5), QPointF(0.5, 0.5), QPointF(-0.5, 0.5)}) {
            painter->translate(shift);
            painter->drawPolyline(mapped_);
            painter->translate(-shift);
        }
    }
    painter->restore();
}

}  // namespace ohmwise::records::ui
