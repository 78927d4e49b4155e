#pragma once
// The cursor tool `ChartTool1` of the trend chart: a vertical red line that
// follows the mouse and snaps to the nearest point of the shown page. Each
// snap to another point announces that point's index in the whole series (its
// value index), which the chart area turns into the readout.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>

#include "chart/ChartGeometry.h"
#include "chart/SeriesTypes.h"

class QPainter;

namespace ohmwise::chart {

class TrendLine;

class ChartCursorTool : public QObject {
    Q_OBJECT

public:
    // `dirty` is told the strips the line leaves and enters, to repaint.
    ChartCursorTool(TrendSeries& series, const TrendLine* line,
                    std::function<void(const QRectF&)> dirty, QObject* parent = nullptr);

    bool Active() const { return active_; }
    void SetActive(bool active);
    bool Snap() const { return snap_; }
    void SetSnap(bool snap) { snap_ = snap; }

    // The mouse is at `chartPosition` (chart coordinates). Without points
    // nothing happens.
    void FollowMouse(QPointF chartPosition);
    // Steps to the neighbouring point of the shown page (keyboard).
    void Step(int direction);
    // The index the cursor last snapped to, -1 for none.
    qsizetype SnappedIndex() const { return snapped_; }
    bool LineVisible() const;
    double LineX() const;

    // The shown page changed under the cursor: no point is snapped any more.
    void Reset();
    // The plot moved or rescaled: the line goes back over its point.
    void Reposition();
    // Draws the line, when it shows.
    void Paint(QPainter& painter) const;

signals:
    void SnapChange(qsizetype valueIndex);

private:
    qsizetype PageFirst() const;
    void SnapTo(qsizetype valueIndex);
    void PlaceLine(double chartX);
    void HideLine();
    QRectF LineStrip() const;

    TrendSeries& series_;
    const TrendLine* line_;
    std::function<void(const QRectF&)> dirty_;
    bool lineVisible_ = false;
    double lineX_ = 0;
    bool active_ = true;
    bool snap_ = true;
    qsizetype snapped_ = -1;
};

}  // namespace ohmwise::chart
