/*
 * Keeps a vertical red line on the chart at the point nearest the mouse, or one reached by
 * stepping, and reports that point by its index in the whole series. FollowMouse and Step pick an
 * index within the span the trace currently shows and pass it to SnapTo, which places the line,
 * remembers the index and emits SnapChange if it differs from the last. Reposition places the line
 * again from the remembered index without a signal, and Reset forgets it.
 */
#include "records/ui/ChartCursorTool.h"

#include <QChart>
#include <QGraphicsLineItem>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "records/ui/ChartGeometry.h"
#include "records/ui/TrendLineItem.h"

namespace ohmwise::records::ui {
namespace {

constexpr qreal kAboveEverything = 100;

}  // namespace

ChartCursorTool::ChartCursorTool(TrendSeries& series, QChart* chart, const TrendLineItem* line)
    : QObject(chart), series_(series), chart_(chart), line_(line) {
    setObjectName(QStringLiteral("ChartTool1"));
    cursorLine_ = new QGraphicsLineItem(chart);
    cursorLine_->setPen(QPen(Qt::red, 1));
    cursorLine_->setZValue(kAboveEverything);
    // Clicks pass through the line to whatever lies beneath it.
    cursorLine_->setAcceptedMouseButtons(Qt::NoButton);
    cursorLine_->hide();
}

void ChartCursorTool::SetActive(bool active) {
    active_ = active;
    if (!active_) cursorLine_->hide();
}

// The span the trace shows: the page, or all the points.
qsizetype ChartCursorTool::PageFirst() const {
    return line_->SpanFirst();
}

void ChartCursorTool::FollowMouse(QPointF chartPosition) {
    if (!active_) return;
    const auto points = line_->SpanPoints();
    if (points.empty()) return;
    // Without snapping the line follows the mouse freely: the remembered index stays and no signal
    // goes out.
    if (!snap_) {
        PlaceLine(chartPosition.x());
        return;
    }
    const double x = line_->MapToValue(chartPosition).x();
    if (series_.XAxis() == XAxisKind::RecordNumber) {
        SnapTo(PageFirst() + NearestPointIndex(points, x));
        return;
    }
    // Times need not rise with the numbers (an import), and a point may
    // have none: the page is searched whole, at most a thousand points.
    qsizetype nearest = -1;
    double distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = std::abs(series_.PlotX(points[i]) - x);
        // A point without a time gives NaN, which fails this comparison and is passed over; on a
        // tie the earlier point wins.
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
    // With no snapped point in the span, stepping starts just outside it: for first 1000 and count
    // 500, direction -1 starts at 1500 and lands on 1499, +1 starts at 999 and lands on 1000.
    const qsizetype from = snapped_ >= first && snapped_ < first + count
                               ? snapped_
                               : (direction < 0 ? first + count : first - 1);
    SnapTo(std::clamp(from + direction, first, first + count - 1));
}

void ChartCursorTool::SnapTo(qsizetype valueIndex) {
    const TrendPoint& point = series_.Point(valueIndex);
    PlaceLine(line_->MapToPosition(QPointF(series_.PlotX(point), point.y)).x());
    // Checked after placing the line, since the same point may have moved on screen.
    if (valueIndex == snapped_) return;
    snapped_ = valueIndex;
    emit SnapChange(valueIndex);
}

void ChartCursorTool::PlaceLine(double chartX) {
    const QRectF plot = chart_->plotArea();
    if (chartX < plot.left() - 0.5 || chartX > plot.right() + 0.5) {
        cursorLine_->hide();
        return;
    }
    cursorLine_->setLine(chartX, plot.top(), chartX, plot.bottom());
    cursorLine_->show();
}

bool ChartCursorTool::LineVisible() const {
    return cursorLine_->isVisible();
}

double ChartCursorTool::LineX() const {
    return cursorLine_->line().x1();
}

void ChartCursorTool::Reset() {
    // With -1 remembered, the next snap is announced even if it finds the same point.
    snapped_ = -1;
    cursorLine_->hide();
}

void ChartCursorTool::Reposition() {
    const qsizetype first = PageFirst();
    const auto count = static_cast<qsizetype>(line_->SpanPoints().size());
    // The index is kept while outside the span, so the line can return when the span covers it
    // again.
    if (snapped_ < first || snapped_ >= first + count) {
        cursorLine_->hide();
        return;
    }
    const TrendPoint& point = series_.Point(snapped_);
    PlaceLine(line_->MapToPosition(QPointF(series_.PlotX(point), point.y)).x());
}

}  // namespace ohmwise::records::ui
