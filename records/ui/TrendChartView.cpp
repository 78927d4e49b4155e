#include "records/ui/TrendChartView.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "records/ui/BottomAxisLabels.h"
#include "records/ui/ChartCursorTool.h"
#include "records/ui/PageNumberTool.h"
#include "records/ui/TrendLineItem.h"

namespace ohmwise::records::ui {
namespace {

constexpr int kPage = TrendSeries::MaxPointsPerPage;
constexpr int kMargin = 6;
constexpr int kMinimumZoomPixels = 4;
constexpr int kPixelsPerTick = 40;
// Ticks a range may have under the interval it inherits before the interval
// must change first.
constexpr double kMaxTicksBeforeInterval = 1000;

// The zoom rectangle in red, drawn not-xor, so it shows
// red on the white chart and stays visible over the blue trace.
class ZoomBand : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter->setPen(QPen(Qt::red, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect());
        painter->restore();
    }
};

// "#0.0000": four decimals and the locale's decimal separator, no grouping.
QLocale AxisLocale(QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

void SetRangeIfChanged(QValueAxis& axis, AxisLimits limits) {
    if (axis.min() == limits.minimum && axis.max() == limits.maximum) return;
    axis.setRange(limits.minimum, limits.maximum);
}

}  // namespace

const QColor TrendChartView::kSeriesColour(0, 128, 255);

TrendChartView::TrendChartView(TrendSeries& series, QWidget* parent)
    : QChartView(parent), series_(series) {
    setObjectName(QStringLiteral("cht2"));
    setAccessibleName(tr("Trend chart"));
    setFocusPolicy(Qt::StrongFocus);
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
    // Nothing is drawn antialiased: the view need not widen each dirty area
    // by two pixels, which reached the left axis' texts beside the plot.
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    viewport()->setMouseTracking(true);
    // The chart's white background covers all but a border of the viewport,
    // which drawBackground fills: the viewport filling itself first would
    // fill the plot twice for every point.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    SetUpChart();
    SetUpAxes();
    SetUpTools();
    Observe();
    ShowCurrentPage();
}

void TrendChartView::SetUpChart() {
    chart_ = new QChart();
    chart_->setObjectName(QStringLiteral("cht2Chart"));
    chart_->legend()->hide();
    chart_->setBackgroundBrush(Qt::white);
    chart_->setBackgroundRoundness(0);
    chart_->setDropShadowEnabled(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setLocalizeNumbers(true);
    chart_->setLocale(AxisLocale(series_.Locale()));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(kTitlePixels);
    title.setBold(true);
    chart_->setTitleFont(title);
    chart_->setTitleBrush(Qt::black);
    chart_->setTitle(tr("The Current Function Data Record"));
    setChart(chart_);

    // The series holds the points and the pen; it is not added to the
    // chart, whose own line item would stroke the whole trace again for
    // every point. TrendLineItem draws it.
    Series2 = new QLineSeries(this);
    Series2->setObjectName(QStringLiteral("Series2"));
    QPen pen(kSeriesColour, 2);
    Series2->setPen(pen);
    Series2->setPointsVisible(false);
    Series2->setPointLabelsVisible(false);
}

void TrendChartView::SetUpAxes() {
    left_ = new QValueAxis(chart_);
    left_->setLabelFormat(QStringLiteral("%.4f"));
    // The grid lines are drawn with the bottom labels' (BottomAxisLabels).
    left_->setGridLineVisible(false);
    left_->setMinorGridLineVisible(false);
    left_->setTickType(QValueAxis::TicksDynamic);
    left_->setTickAnchor(0);
    bottom_ = new QValueAxis(chart_);
    // The bottom labels are the points' own texts, drawn by BottomAxisLabels.
    bottom_->setLabelsVisible(false);
    bottom_->setGridLineVisible(false);
    bottom_->setMinorGridLineVisible(false);
    bottom_->setTickCount(2);
    // Qt Charts builds an axis' items again for every range change, and the
    // bottom range changes with every live point; the labels item draws the
    // axis line instead, and the hidden axis still maps the x values.
    bottom_->setVisible(false);
    chart_->addAxis(left_, Qt::AlignLeft);
    chart_->addAxis(bottom_, Qt::AlignBottom);
    line_ = new TrendLineItem(chart_, series_, Series2, bottom_, left_);
    labels_ = new BottomAxisLabels(series_, chart_, line_);
    labels_->SetAxisPen(bottom_->linePen());
    labels_->SetBackground(chart_->backgroundBrush().color());
    QFont labelFont = left_->labelsFont();
    labelFont.setFamily(QStringLiteral("Tahoma"));
    left_->setLabelsFont(labelFont);
    labels_->SetFont(labelFont);
    LayOutMargins();
}

void TrendChartView::SetUpTools() {
    ChartTool1 = new ChartCursorTool(series_, chart_, line_);
    ChartTool2 = new PageNumberTool(series_, viewport());
    zoomBand_ = new ZoomBand(chart_);
    zoomBand_->setZValue(101);
    zoomBand_->hide();
}

void TrendChartView::Observe() {
    connect(&series_, &TrendSeries::PointInserted, this, &TrendChartView::OnPointInserted);
    connect(&series_, &TrendSeries::PointsMerged, this, &TrendChartView::ScheduleReload);
    connect(&series_, &TrendSeries::PageChanged, this, &TrendChartView::OnPageChanged);
    connect(&series_, &TrendSeries::SeriesCleared, this, &TrendChartView::OnSeriesCleared);
    // The other axis: the page again, unzoomed, the cursor off its point.
    connect(&series_, &TrendSeries::XAxisChanged, this, &TrendChartView::OnSeriesCleared);
    connect(&series_, &TrendSeries::LeftAxisChanged, this, &TrendChartView::ApplyRanges);
    connect(&series_, &TrendSeries::LeftAxisAutomaticChanged, this, &TrendChartView::ApplyRanges);
    // The labels and the cursor line sit over points: they move with the plot.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        ApplyLeftTicks();
        line_->PlotChanged();
        ChartTool1->Reposition();
        labels_->ChartResized();
        labels_->Repaint();
    });
    connect(bottom_, &QValueAxis::rangeChanged, this, [this] {
        ChartTool1->Reposition();
        labels_->Repaint();
    });
    // The grid lines follow the left axis' ticks.
    const auto repaintGrid = [this] { labels_->Repaint(); };
    connect(left_, &QValueAxis::rangeChanged, this, [this] {
        ApplyLeftTicks();
        labels_->Repaint();
    });
    connect(left_, &QValueAxis::tickIntervalChanged, this, repaintGrid);
    connect(left_, &QValueAxis::tickAnchorChanged, this, repaintGrid);
}

// --- following the series --------------------------------------------------------

qsizetype TrendChartView::ShownFirst() const {
    return static_cast<qsizetype>(shownPage_ - 1) * kPage;
}

void TrendChartView::ShowCurrentPage() {
    reloadPending_ = false;
    const auto points = series_.CurrentPagePoints();
    QList<QPointF> shown;
    shown.reserve(static_cast<qsizetype>(points.size()));
    for (const TrendPoint& point : points) {
        // A non-finite value would be drawn off to infinity.
        const double x = series_.PlotX(point);
        if (std::isfinite(x) && std::isfinite(point.y)) shown.append({x, point.y});
    }
    Series2->replace(shown);
    shownPage_ = series_.Page();
    shownCount_ = static_cast<qsizetype>(points.size());
    ApplyRanges();
    labels_->Repaint();
}

void TrendChartView::ScheduleReload() {
    if (reloadPending_) return;
    reloadPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reloadPending_) ShowCurrentPage();
        },
        Qt::QueuedConnection);
}

void TrendChartView::OnPointInserted(qsizetype index) {
    if (reloadPending_) return;
    const qsizetype first = ShownFirst();
    if (series_.Page() != shownPage_ || index < first) {
        ScheduleReload();
        return;
    }
    // Every insertion lands in the span of all points.
    if (ShowsAll()) {
        ApplyRanges();
        line_->update();
    }
    if (index >= first + kPage) return;
    if (index == first + shownCount_) {
        // The newest reading on the shown page: only it goes to Qt Charts.
        const TrendPoint& point = series_.Point(index);
        const double x = series_.PlotX(point);
        const bool drawable = std::isfinite(x) && std::isfinite(point.y);
        ++shownCount_;
        ApplyRanges();
        if (drawable) Series2->append(x, point.y);
        labels_->Repaint();
        return;
    }
    ScheduleReload();
}

void TrendChartView::OnPageChanged(int page) {
    if (page == shownPage_ && !reloadPending_) return;
    // Following live readings moves the page; the span of all points stays.
    if (!ShowsAll()) {
        zoomed_ = false;
        ChartTool1->Reset();
    }
    ShowCurrentPage();
}

bool TrendChartView::ShowsAll() const {
    return line_->ShowsAll();
}

void TrendChartView::ShowAllPoints() {
    SetShowsAll(true);
}

void TrendChartView::ShowPages() {
    SetShowsAll(false);
}

void TrendChartView::SetShowsAll(bool all) {
    if (ShowsAll() == all) return;
    zoomed_ = false;
    ChartTool1->Reset();
    line_->SetShowsAll(all);
    ApplyRanges();
    labels_->Repaint();
}

void TrendChartView::OnSeriesCleared() {
    ChartTool1->Reset();
    zoomed_ = false;
    ShowCurrentPage();
}

AxisLimits TrendChartView::BottomRange() const {
    const auto points = line_->SpanPoints();
    if (series_.XAxis() == XAxisKind::RecordNumber) return PageXRange(points);
    // The earliest and latest instants of the page, whatever their order.
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    for (const TrendPoint& point : points) {
        const double x = series_.PlotX(point);
        if (!std::isfinite(x)) continue;
        first = std::min(first, x);
        last = std::max(last, x);
    }
    if (first > last) return {0.0, 1.0};
    return DisplayRange({first, last}, {first - 0.5, first + 0.5});
}

AxisLimits TrendChartView::LeftRange() const {
    if (ShowsAll()) return DisplayRange(series_.EffectiveLeftAxis(0, series_.Count()));
    return DisplayRange(series_.EffectiveLeftAxis(series_.Page()));
}

void TrendChartView::ApplyRanges() {
    if (zoomed_) return;
    SetRangeIfChanged(*bottom_, BottomRange());
    SetLeftRange(LeftRange());
}

// Qt Charts lays out the ticks of a new range with the interval it holds at
// that moment: a reading that widens the range from a tenth to a million
// would get ten million grid lines before the interval caught up. Such a
// jump gets its coarser interval first. Otherwise the range goes first and
// the interval follows it (ApplyLeftTicks): Qt Charts hides some labels for
// good when the interval moves ahead of the range.
void TrendChartView::SetLeftRange(AxisLimits limits) {
    if (left_->min() == limits.minimum && left_->max() == limits.maximum) return;
    const double span = limits.maximum - limits.minimum;
    const double held = left_->tickInterval();
    if (!(held > 0) || span / held > kMaxTicksBeforeInterval) {
        const double interval = LeftTickInterval(span);
        if (interval > held) left_->setTickInterval(interval);
    }
    left_->setRange(limits.minimum, limits.maximum);
}

// As many "nice" ticks as the plot's height takes without crowding.
double TrendChartView::LeftTickInterval(double span) const {
    const int intervals =
        std::max(2, static_cast<int>(chart_->plotArea().height()) / kPixelsPerTick);
    return NiceTickInterval(span, intervals);
}

void TrendChartView::ApplyLeftTicks() {
    const double interval = LeftTickInterval(left_->max() - left_->min());
    if (left_->tickInterval() != interval) left_->setTickInterval(interval);
}

// --- look and layout ---------------------------------------------------------------

void TrendChartView::SetTitle(const QString& title) {
    chart_->setTitle(title);
}

QString TrendChartView::Title() const {
    return chart_->title();
}

void TrendChartView::Refresh() {
    scene()->update();
    viewport()->update();
}

void TrendChartView::LayOutMargins() {
    const int bottom = labels_->HeightNeeded() + PageNumberTool::kTextSize.height() + 2 * kMargin;
    chart_->setMargins(QMargins(kMargin, kMargin, 2 * kMargin, bottom));
}

void TrendChartView::PlacePageTool() {
    const QSize size = ChartTool2->size();
    ChartTool2->move((viewport()->width() - size.width()) / 2,
                     viewport()->height() - size.height() - kMargin / 2);
}

void TrendChartView::drawBackground(QPainter* painter, const QRectF& rect) {
    qreal left = 0, top = 0, right = 0, bottom = 0;
    chart_->layout()->getContentsMargins(&left, &top, &right, &bottom);
    const QRectF background =
        chart_->mapRectToScene(chart_->rect().adjusted(left, top, -right, -bottom));
    // The pixels the background fills whole; a pixel it covers in part is
    // filled here too, and painted over.
    const QPoint topLeft(static_cast<int>(std::ceil(background.left())),
                         static_cast<int>(std::ceil(background.top())));
    const QPoint end(static_cast<int>(std::floor(background.right())),
                     static_cast<int>(std::floor(background.bottom())));
    const QRect covered(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    const QRect exposed = rect.toAlignedRect();
    if (covered.contains(exposed)) return;
    const QRegion border = QRegion(exposed) - QRegion(covered);
    const QColor colour = viewport()->palette().color(viewport()->backgroundRole());
    for (const QRect& part : border) painter->fillRect(part, colour);
}

void TrendChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    labels_->ChartResized();
    PlacePageTool();
}

// --- mouse and keys ------------------------------------------------------------------

QPointF TrendChartView::ChartPoint(const QPoint& viewportPoint) const {
    return chart_->mapFromScene(mapToScene(viewportPoint));
}

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ResetZoom();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton &&
        chart_->plotArea().contains(ChartPoint(event->position().toPoint()))) {
        zooming_ = true;
        zoomStart_ = ChartPoint(event->position().toPoint());
        zoomBand_->setRect(QRectF(zoomStart_, zoomStart_));
        zoomBand_->show();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = ChartPoint(event->position().toPoint());
    ChartTool1->FollowMouse(at);
    if (zooming_) zoomBand_->setRect(QRectF(zoomStart_, at).normalized());
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (!zooming_ || event->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    zooming_ = false;
    zoomBand_->hide();
    const QPointF end = ChartPoint(event->position().toPoint());
    // Dragging to the left undoes the zoom.
    if (end.x() < zoomStart_.x()) {
        ResetZoom();
    } else {
        ZoomTo(QRectF(zoomStart_, end).normalized());
    }
    event->accept();
}

void TrendChartView::ZoomTo(const QRectF& chartRect) {
    const QRectF area = chartRect.normalized().intersected(chart_->plotArea());
    if (area.width() < kMinimumZoomPixels || area.height() < kMinimumZoomPixels) return;
    const QPointF low = line_->MapToValue(area.bottomLeft());
    const QPointF high = line_->MapToValue(area.topRight());
    zoomed_ = true;
    bottom_->setRange(low.x(), high.x());
    SetLeftRange({low.y(), high.y()});
    labels_->Repaint();
}

void TrendChartView::ResetZoom() {
    zoomed_ = false;
    ApplyRanges();
    labels_->Repaint();
}

void TrendChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            ChartTool1->Step(-1);
            break;
        case Qt::Key_Right:
            ChartTool1->Step(+1);
            break;
        case Qt::Key_PageUp:
            ShowPages();
            series_.PreviousPage();
            break;
        case Qt::Key_PageDown:
            ShowPages();
            series_.NextPage();
            break;
        case Qt::Key_Home:
            ShowPages();
            series_.ShowPage(1);
            break;
        case Qt::Key_End:
            ShowPages();
            series_.ShowPage(series_.PageCount());
            break;
        case Qt::Key_Minus:
            ShowAllPoints();
            break;
        case Qt::Key_Plus:
            ShowPages();
            break;
        case Qt::Key_Escape:
            ResetZoom();
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace ohmwise::records::ui
