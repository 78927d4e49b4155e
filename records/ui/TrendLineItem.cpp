#include "records/ui/TrendLineItem.h"

#include <QChart>
#include <QLineSeries>
#include <QPaintEngine>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace ohmwise::records::ui {

TrendLineItem::TrendLineItem(QChart* chart, const QLineSeries* points, const QValueAxis* bottom,
                             const QValueAxis* left)
    : QGraphicsItem(chart), chart_(chart), points_(points), bottom_(bottom), left_(left) {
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
    const double y = plot.top() + (left_->max() - value.y()) /
                                      (left_->max() - left_->min()) * plot.height();
    return {x, y};
}

QPointF TrendLineItem::MapToValue(QPointF position) const {
    const QRectF plot = chart_->plotArea();
    const double x = bottom_->min() + (position.x() - plot.left()) / plot.width() *
                                          (bottom_->max() - bottom_->min());
    const double y = left_->max() - (position.y() - plot.top()) / plot.height() *
                                        (left_->max() - left_->min());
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

void TrendLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const qsizetype count = points_->count();
    if (count == 0) return;
    const QRectF plot = chart_->plotArea();
    mapped_.resize(count);
    // The ranges map linearly: one scale and offset per axis for all points.
    const double sx = plot.width() / (bottom_->max() - bottom_->min());
    const double sy = plot.height() / (left_->max() - left_->min());
    const double ox = plot.left() - bottom_->min() * sx;
    const double oy = plot.top() + left_->max() * sy;
    const QList<QPointF> points = points_->points();  // shared, not copied
    for (qsizetype i = 0; i < count; ++i) {
        mapped_[i] = QPointF(ox + points[i].x() * sx, oy - points[i].y() * sy);
    }
    painter->save();
    painter->setClipRect(plot);
    const QPen pen = points_->pen();
    const QTransform& device = painter->deviceTransform();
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
