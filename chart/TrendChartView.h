#pragma once
// The trend chart `cht2`: the shown page of the trend series (`Series2`)
// drawn by our own trace, the left axis from the series' limits, the bottom
// axis of point labels, the cursor `ChartTool1`, the page-number tool
// `ChartTool2` and rectangle zoom by mouse. One widget paints it all with a
// QPainter: on screen only what a change touched, onto a printer, a PDF or
// an SVG file the same drawing as lines and texts.
//
// `Series2` only ever holds the shown page (at most 1000 points): a page
// change replaces them, a point that lands at the end of the shown page is
// appended alone, and a point inserted inside it reloads the page once the
// event loop runs (an import inserts many in one go).

#include <QFont>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <memory>

#include "chart/ChartGeometry.h"
#include "chart/SeriesTypes.h"
#include "chart/ShownSeries.h"
#include "chart/ValueAxis.h"

namespace ohmwise::chart {

class BottomAxisLabels;
class ChartCursorTool;
class PageNumberTool;
class TrendLine;

class TrendChartView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitlePixels = 13;
    static const QColor kSeriesColour;

    explicit TrendChartView(TrendSeries& series, QWidget* parent = nullptr);
    ~TrendChartView() override;

    // The one title line ("cht2.Title.Text"); empty is allowed.
    void SetTitle(const QString& title);
    QString Title() const { return title_; }
    const QFont& TitleFont() const { return titleFont_; }

    // Repaints ("Refresh").
    void Refresh();

    // What the axes name: the values with their unit (`valueFormat`'s "%1"
    // is the unit; `value` without one), and the x axis' two kinds. Empty
    // texts keep the design's.
    void SetAxisTitles(const QString& valueFormat, const QString& value,
                       const QString& recordNumber, const QString& timeOfDay);
    QString LeftTitle() const;
    QString BottomTitle() const;

    // "Fit to data": the left axis follows the points shown, with a margin,
    // instead of the range's limits (off by default).
    void SetFitToData(bool fit);
    bool FitsToData() const { return fitToData_; }

    // Rectangle zoom: `chartRect` in this widget's coordinates; a reset
    // shows the page's own ranges again.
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

    // The page whose points `Series2` holds, and where it starts.
    int ShownPage() const { return shownPage_; }
    qsizetype ShownFirst() const;

    // The plot, in this widget's coordinates.
    QRectF PlotArea() const { return plot_; }
    // The chart's white face: all of the widget but a border in the
    // window's colour.
    QRect ChartRect() const;
    // The left axis' numbers: four decimals, the series' decimal separator.
    const QLocale& AxisLocale() const { return axisLocale_; }

    // Draws the whole chart at its size, the page-number tool included:
    // what the screen shows, and on a vector device lines and texts.
    void Paint(QPainter& painter);

    ShownSeries* Series2 = nullptr;
    ChartCursorTool* ChartTool1 = nullptr;
    PageNumberTool* ChartTool2 = nullptr;
    ValueAxis* LeftAxis() const { return left_.get(); }
    ValueAxis* BottomAxis() const { return bottom_.get(); }
    BottomAxisLabels* BottomLabels() const { return labels_.get(); }
    TrendLine* Line() const { return line_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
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
    void SetLeftRange(AxisLimits limits);
    double LeftTickInterval(double span) const;

    // The plot and everything placed by it, for the size, the fonts and the
    // left axis' labels of now; true when the plot moved.
    bool LayOut();
    // After a change of the points or the ranges: the plot and the label
    // rows, the left axis' texts too when `leftAxis`, all when the plot moved.
    void RepaintData(bool leftAxis);
    // Whether the chart's window can be seen (not minimised, mapped).
    bool Exposed() const;
    void PlacePageTool();
    QRectF TitleRect() const;
    QRectF LeftTitleRect() const;
    QRectF BottomTitleRect() const;
    void PaintAxisTitles(QPainter& painter, const QRect& exposed) const;
    double LabelsLeft() const;
    double LabelsRight() const;
    QRectF LeftLabelsRect() const;
    std::vector<double> LeftTicks() const;
    QString LeftLabel(double value) const;

    void PaintFrame(QPainter& painter, const QRect& exposed) const;
    void PaintTitle(QPainter& painter) const;
    void PaintLeftAxis(QPainter& painter, const QRect& exposed) const;
    void PaintZoomBand(QPainter& painter) const;

    TrendSeries& series_;
    ShownSeries shown_;
    std::unique_ptr<ValueAxis> left_;
    std::unique_ptr<ValueAxis> bottom_;
    std::unique_ptr<TrendLine> line_;
    std::unique_ptr<BottomAxisLabels> labels_;
    QString title_;
    QString valueFormat_;
    QString valueTitle_;
    QString recordNumberTitle_;
    QString timeOfDayTitle_;
    bool fitToData_ = false;
    QFont titleFont_;
    QFont axisFont_;
    QLocale axisLocale_;
    QRectF plot_;
    QRectF zoomBand_;
    bool zooming_ = false;
    QPointF zoomStart_;
    bool zoomed_ = false;
    int shownPage_ = 1;
    qsizetype shownCount_ = 0;
    bool reloadPending_ = false;
    // What the left labels' width was measured for, and that width.
    struct LabelsKey {
        double minimum = 0;
        double maximum = 0;
        double interval = -1;
        QFont font;
        bool operator==(const LabelsKey&) const = default;
    };
    LabelsKey labelsKey_;
    double labelsWidth_ = 0;
    // Set while the ranges change for one event: the repaint follows once.
    bool leftChanged_ = false;
    // Changes came while the window could not be seen.
    bool stale_ = false;
};

}  // namespace ohmwise::chart
