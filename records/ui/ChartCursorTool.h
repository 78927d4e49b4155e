#pragma once
// The cursor tool `ChartTool1` of the trend chart: a vertical red line that
// follows the mouse and snaps to the nearest point of the shown page. Each
// snap to another point announces that point's index in the whole series (its
// value index), which the chart area turns into the readout.

#include <QObject>
#include <QPointF>

#include "records/TrendSeries.h"

class QChart;
class QGraphicsLineItem;

namespace ohmwise::records::ui {

class TrendLineItem;

class ChartCursorTool : public QObject {
    Q_OBJECT

public:
    ChartCursorTool(TrendSeries& series, QChart* chart, const TrendLineItem* line);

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

signals:
    void SnapChange(qsizetype valueIndex);

private:
    qsizetype PageFirst() const;
    void SnapTo(qsizetype valueIndex);
    void PlaceLine(double chartX);

    TrendSeries& series_;
    QChart* chart_;
    const TrendLineItem* line_;
    QGraphicsLineItem* cursorLine_;
    bool active_ = true;
    bool snap_ = true;
    qsizetype snapped_ = -1;
};

}  // namespace ohmwise::records::ui
