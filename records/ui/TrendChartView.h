#pragma once
// The trend chart `cht2`: the shown page of the trend series as the line
// series `Series2`, drawn by our own line item on a Qt Charts chart, the left
// axis from the series' limits, the bottom axis of point labels, the cursor
// `ChartTool1`, the page-number tool `ChartTool2` and rectangle zoom by mouse.
//
// `Series2` only ever holds the shown page (at most 1000 points): a page
// change replaces them, a point that lands at the end of the shown page is
// appended alone, and a point inserted inside it reloads the page once the
// event loop runs (an import inserts many in one go).

#include <QChartView>
#include <QString>

#include "records/TrendSeries.h"
#include "records/ui/ChartGeometry.h"

class QGraphicsRectItem;
class QLineSeries;
class QValueAxis;

namespace ohmwise::records::ui {

class BottomAxisLabels;
class ChartCursorTool;
class PageNumberTool;
class TrendLineItem;

class TrendChartView : public QChartView {
    Q_OBJECT

public:
    static constexpr int kTitlePixels = 13;
    static const QColor kSeriesColour;

    explicit TrendChartView(TrendSeries& series, QWidget* parent = nullptr);

    // The one title line ("cht2.Title.Text"); empty is allowed.
    void SetTitle(const QString& title);
    QString Title() const;

    // Repaints ("Refresh").
    void Refresh();

    // Rectangle zoom: `chartRect` in chart coordinates; a reset shows the
    // page's own ranges again.
    void ZoomTo(const QRectF& chartRect);
    void ResetZoom();
    bool IsZoomed() const { return zoomed_; }

    // Zoomed out to every point of the series (key "-"), drawn as their
    // envelope per pixel column; ShowPages (key "+", or paging by key) goes
    // back to the shown page. Zoom, reset and the cursor work on the span
    // shown; the per-point bottom labels and their grid lines are left out
    // while more than a page is shown.
    void ShowAllPoints();
    void ShowPages();
    bool ShowsAll() const;

    // The page whose points Qt Charts holds, and where it starts.
    int ShownPage() const { return shownPage_; }
    qsizetype ShownFirst() const;

    QLineSeries* Series2 = nullptr;
    ChartCursorTool* ChartTool1 = nullptr;
    PageNumberTool* ChartTool2 = nullptr;
    QValueAxis* LeftAxis() const { return left_; }
    QValueAxis* BottomAxis() const { return bottom_; }
    BottomAxisLabels* BottomLabels() const { return labels_; }
    TrendLineItem* Line() const { return line_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void SetUpChart();
    void SetUpAxes();
    void SetUpTools();
    void Observe();

    void ShowCurrentPage();
    // Both views: drops the zoom, switches the line and its axes.
    void SetShowsAll(bool all);
    void ScheduleReload();
    void OnPointInserted(qsizetype index);
    void OnPageChanged(int page);
    void OnSeriesCleared();
    void ApplyRanges();
    AxisLimits BottomRange() const;
    AxisLimits LeftRange() const;
    void ApplyLeftTicks();
    void SetLeftRange(AxisLimits limits);
    double LeftTickInterval(double span) const;
    void PlacePageTool();
    void LayOutMargins();
    QPointF ChartPoint(const QPoint& viewportPoint) const;

    TrendSeries& series_;
    QChart* chart_ = nullptr;
    QValueAxis* left_ = nullptr;
    QValueAxis* bottom_ = nullptr;
    BottomAxisLabels* labels_ = nullptr;
    TrendLineItem* line_ = nullptr;
    QGraphicsRectItem* zoomBand_ = nullptr;
    QPointF zoomStart_;
    bool zooming_ = false;
    bool zoomed_ = false;
    int shownPage_ = 1;
    qsizetype shownCount_ = 0;
    bool reloadPending_ = false;
};

}  // namespace ohmwise::records::ui
