/*
 * Keeps a vertical line at a plot position and remembers the point it belongs to. Mouse moves and
 * key steps each choose an index in the whole series and hand it to SnapTo, which places the line
 * and signals a changed index. Only PlaceLine and HideLine change the line's state, and both
 * report the strips to repaint through the callback; Paint merely draws that state.
 */
#include "chart/ChartCursorTool.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/ChartGeometry.h"
#include "chart/TrendLine.h"

namespace ohmwise::chart {
ChartCursorTool::ChartCursorTool(TrendSeries& series, const TrendLine* line,
                                 std::function<void(const QRectF&)> dirty, QObject* parent)
    : QObject(parent), series_(series), line_(line), dirty_(std::move(dirty)) {
    setObjectName(QStringLiteral("ChartTool1"));
}

void ChartCursorTool::SetActive(bool active) {
    // Switching off keeps the snapped index, so a later Step can go on from it. Switching on shows
    // nothing until the cursor is next placed.
    active_ = active;
    if (!active_) HideLine();
}

QRectF ChartCursorTool::LineStrip() const {
    const QRectF plot = line_->Plot();
    // Covers the pixel column of the line and one on each side: at 100.4 the strip runs from 99 to
    // 102.
    return QRectF(std::floor(lineX_) - 1, plot.top() - 1, 3, plot.height() + 2);
}

void ChartCursorTool::HideLine() {
    if (!lineVisible_) return;
    lineVisible_ = false;
    if (dirty_) dirty_(LineStrip());
}

void ChartCursorTool::Paint(QPainter& painter) const {
    if (!lineVisible_) return;
    const QRectF plot = line_->Plot();
    painter.save();
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(QPointF(lineX_, plot.top()), QPointF(lineX_, plot.bottom()));
    painter.restore();
}

// The span the trace shows: the page, or all the points.
qsizetype ChartCursorTool::PageFirst() const {
    return line_->SpanFirst();
}

void ChartCursorTool::FollowMouse(QPointF chartPosition) {
    if (!active_) return;
    const auto points = line_->SpanPoints();
    if (points.empty()) return;
    if (!snap_) {
        PlaceLine(chartPosition.x());
        return;
    }
    const double x = line_->MapToValue(chartPosition).x();
    if (series_.XAxis() == XAxisKind::RecordNumber) {
        // The search result counts from the start of the span, so the span's first index is added.
        SnapTo(PageFirst() + NearestPointIndex(points, x));
        return;
    }
    // Times need not rise with the numbers (an import), and a point may
    // have none: the page is searched whole, at most a thousand points.
    qsizetype nearest = -1;
    double distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = std::abs(series_.PlotX(points[i]) - x);
        // A NaN distance fails this comparison, so such a point is passed over; of equal distances
        // the first wins.
        if (d < distance) {
            distance = d;
            nearest = static_cast<qsizetype>(i);
        }
    }
    if (nearest >= 0) SnapTo(PageFirst() + nearest);
}

void ChartCursorTool::Step(int direction) {
    if (!active_) return;
    const auto count = static_cast<qsizetype>(line_->SpanPoints().size());
    if (count == 0) return;
    const qsizetype first = PageFirst();
    // Without a snapped point in the span, the step starts just outside it. With first 100 and
    // count 50, stepping right goes from 99 to 100 and stepping left from 150 to 149.
    const qsizetype from = snapped_ >= first && snapped_ < first + count
                               ? snapped_
                               : (direction < 0 ? first + count : first - 1);
    SnapTo(std::clamp(from + direction, first, first + count - 1));
}

void ChartCursorTool::SnapTo(qsizetype valueIndex) {
    const TrendPoint& point = series_.Point(valueIndex);
    // Placed before the index is compared, so a hidden line returns to the same point without a
    // second signal.
    PlaceLine(line_->MapToPosition(QPointF(series_.PlotX(point), point.y)).x());
    if (valueIndex == snapped_) return;
    snapped_ = valueIndex;
    emit SnapChange(valueIndex);
}

void ChartCursorTool::PlaceLine(double chartX) {
    const QRectF plot = line_->Plot();
    if (chartX < plot.left() - 0.5 || chartX > plot.right() + 0.5) {
        HideLine();
        return;
    }
    if (lineVisible_ && lineX_ == chartX) return;
    // The old strip must be reported before lineX_ changes, because LineStrip reads it.
    if (lineVisible_ && dirty_) dirty_(LineStrip());
    lineX_ = chartX;
    lineVisible_ = true;
    if (dirty_) dirty_(LineStrip());
}

bool ChartCursorTool::LineVisible() const {
    return lineVisible_;
}

double ChartCursorTool::LineX() const {
    return lineX_;
}

void ChartCursorTool::Reset() {
    snapped_ = -1;
    HideLine();
}

void ChartCursorTool::Reposition() {
    const qsizetype first = PageFirst();
    const auto count = static_cast<qsizetype>(line_->SpanPoints().size());
    // The index is kept while its point is outside the span, so a later call can bring the line
    // back.
    if (snapped_ < first || snapped_ >= first + count) {
        HideLine();
        return;
    }
    const TrendPoint& point = series_.Point(snapped_);
    PlaceLine(line_->MapToPosition(QPointF(series_.PlotX(point), point.y)).x());
}

}  // namespace ohmwise::chart
