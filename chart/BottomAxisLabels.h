#pragma once
// The trend chart's bottom axis: the line along the plot's bottom edge and
// the points' own two-line texts (time over date), alternating between two
// rows under the plot, with a grey grid line at every label drawn, and the
// grid lines at the left axis' ticks. It reads only the shown page's points.
//
// The chart paints the grid with the plot and the label rows under it; a new
// point repaints the plot and only the labels that moved, changed or went:
// the left axis' texts beside the plot are not painted with every point.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <vector>

#include "chart/ChartGeometry.h"
#include "chart/SeriesTypes.h"

class QPainter;
class QPen;

namespace ohmwise::chart {

class TrendLine;

class BottomAxisLabels {
public:
    static constexpr int kGap = 8;  // pixels between labels in a row

    // `context` receives the series' signals for as long as it lives.
    BottomAxisLabels(TrendSeries& series, QObject* context, const TrendLine* line);

    void SetFont(const QFont& font);
    void SetAxisPen(const QPen& pen);
    // The chart's colour under the label rows, which the labels' pictures
    // are filled with.
    void SetBackground(const QColor& colour);
    const QFont& Font() const { return font_; }
    // Pixels under the plot that the two rows of labels need.
    int HeightNeeded() const;
    // The labels that fit now, with their rows and extents.
    std::vector<PlacedLabel> Layout() const;
    // Call when the chart's width or its plot area changes: the labels stay
    // between `minLeft` and `maxRight`, the chart's face.
    void ChartResized(double minLeft, double maxRight);
    // What to repaint for the grid lines, the axis line and the ticks, and
    // the labels that moved, changed or went since the last call.
    QRegion DirtyRegion();

    // The axis line, the ticks and the label rows under the plot.
    QRectF Area() const;
    void Paint(QPainter& painter) const;
    // The grid lines at the labels and at the left axis' ticks, over the
    // plot and under the trace.
    void PaintGrid(QPainter& painter) const;

private:
    // A label's lines laid out once: a live page paints the same texts at
    // new places after every point, and shaping them again each time cost
    // more than the rest of the chart.
    struct ShapedLabel {
        std::vector<QStaticText> lines;
        double width = 0;
    };
    // Far more than one page ever draws; the rest of a long run is let go.
    static constexpr qsizetype kMaxShaped = 512;

    // Whether the measured labels were made for a time axis over a page
    // that runs past midnight (their date line shown).
    bool ShownPageCrossesMidnight() const;
    bool crossesMidnight_ = false;
    // What the layout depends on besides the points: it is made once for
    // the labels and their grid lines, which paint in the same pass.
    struct LayoutKey {
        quint64 revision = 0;
        QRectF plot;
        double chartWidth = 0;
        double xOrigin = 0;
        double xUnit = 0;
        bool perPoint = true;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey CurrentKey() const;
    bool PerPointLabels() const;
    const std::vector<PlacedLabel>& CachedLayout() const;
    // On screen, under a whole-pixel shift, one-pixel lines are filled.
    static bool FillsLines(const QPainter& painter);

    const ShapedLabel& Shaped(const QString& label) const;
    // The width of the label of the shown page's point `pageIndex`. The
    // layout asks for most of a page's labels after every live point; a
    // label's text and width stay as long as its point does.
    double WidthOf(qsizetype pageIndex) const;
    void PointInserted(qsizetype index);
    void PaintShaped(QPainter& painter, const ShapedLabel& label, const QRectF& box) const;
    // On screen a label is a picture of its lines on the background, drawn
    // once: the labels move with every live point, and drawing their glyphs
    // again each time cost more than the rest of the chart. The picture
    // reaches kPictureMargin pixels beyond the label's box on every side,
    // for glyphs that overhang their advance.
    static constexpr int kPictureMargin = 1;
    QImage Picture(const ShapedLabel& label, qreal pixelRatio) const;
    double CentreOf(qsizetype pageIndex) const;
    QString LabelOf(qsizetype pageIndex) const;
    double RowTop(int row) const;

    // Where a label's pixels may fall, with its text: a label the same in
    // both is not painted again. Under a live page only the first label
    // keeps its place, and it reaches under the left axis' lowest text,
    // which would be painted again with it.
    struct LabelArea {
        QRectF area;
        QString text;
        bool operator==(const LabelArea&) const = default;
    };
    std::vector<LabelArea> LabelAreas() const;
    // What Repaint last asked for; empty after a change that repaints all.
    std::vector<LabelArea> requested_;
    LayoutKey requestedKey_;
    bool repaintAll_ = true;

    TrendSeries& series_;
    const TrendLine* line_;
    double minLeft_ = 0;
    double maxRight_ = 0;
    QFont font_;
    QColor axisColour_ = Qt::gray;
    mutable QHash<QString, ShapedLabel> shaped_;
    // The shown page's labels as far as asked for, by page index: a label's
    // text and width stay while its point does.
    struct Measured {
        bool known = false;
        QString text;
        double width = 0;
    };
    const Measured& MeasuredOf(qsizetype pageIndex) const;
    mutable std::vector<Measured> measured_;
    // The pictures of the labels that the last paint drew, and no others.
    mutable QHash<QString, QImage> pictures_;
    QColor background_ = Qt::white;
    quint64 revision_ = 1;  // counts changes of the points and the font
    mutable LayoutKey layoutKey_;
    mutable std::vector<PlacedLabel> layout_;
};

}  // namespace ohmwise::chart
