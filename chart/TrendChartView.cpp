/*
 * Draws one page of the trend series, or all its points, with axes, titles, cursor and zoom, and
 * keeps the picture in step with the series. Signals from the series update the shown points,
 * ApplyRanges then sets both axes, and RepaintData lays the chart out and marks what has to be
 * painted; PaintFrame does the drawing for screen and print alike. Ranges come before layout,
 * because the left labels' width decides where the plot begins. While `zoomed_` is set,
 * ApplyRanges leaves the axes alone, so new readings do not move a zoomed view.
 */
#include "chart/TrendChartView.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "chart/BottomAxisLabels.h"
#include "chart/ChartCursorTool.h"
#include "chart/PageNumberTool.h"
#include "chart/TrendLine.h"

namespace ohmwise::chart {
namespace {

constexpr int kPage = TrendSeries::MaxPointsPerPage;
constexpr int kBorder = 1;  // the window's colour around the chart's face
constexpr int kMargin = 6;
constexpr int kMinimumZoomPixels = 4;
constexpr int kPixelsPerTick = 40;
constexpr int kTickLength = 4;
constexpr int kLabelGap = 3;  // between a left label and its tick
// Bounds the loop in LeftTicks when the interval is tiny against the range.
constexpr int kMaxLeftTicks = 1000;
constexpr double kSeriesWidth = 2;
// "Fit to data" leaves this share of the values' span free above and below.
constexpr double kFitMargin = 0.05;

// Four decimals with the series' decimal separator, no grouping.
QLocale LabelLocale(QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// In pixels: the chart prints scaled from its screen size, and a font in
// points would take the printer's resolution and come out many times too
// large.
QFont PixelFont(QFont font) {
    font.setPixelSize(QFontInfo(font).pixelSize());
    return font;
}

}  // namespace

const QColor TrendChartView::kSeriesColour(0, 128, 255);

// The order of construction matters: the line takes the points and both axes, and the labels and
// the cursor take the line. Observe and ShowCurrentPage come last, since their handlers use all of
// these parts. The series is held by reference and must outlive the view.
TrendChartView::TrendChartView(TrendSeries& series, QWidget* parent)
    : QWidget(parent),
      series_(series),
      shown_(kSeriesColour, kSeriesWidth),
      left_(std::make_unique<ValueAxis>()),
      bottom_(std::make_unique<ValueAxis>()),
      axisLocale_(LabelLocale(series.Locale())) {
    setObjectName(QStringLiteral("cht2"));
    setAccessibleName(tr("Trend chart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Every pixel is painted by paintEvent: Qt need not fill the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Series2 = &shown_;
    bottom_->SetLabelsVisible(false);  // the points' own texts label it
    line_ = std::make_unique<TrendLine>(series_, shown_, *bottom_, *left_);
    labels_ = std::make_unique<BottomAxisLabels>(series_, this, line_.get());
    titleFont_ = QFont(QStringLiteral("Tahoma"));
    titleFont_.setPixelSize(kTitlePixels);
    titleFont_.setBold(true);
    axisFont_ = font();
    axisFont_.setFamily(QStringLiteral("Tahoma"));
    axisFont_ = PixelFont(axisFont_);
    labels_->SetFont(axisFont_);
    labels_->SetAxisPen(QPen(Qt::gray));
    labels_->SetBackground(Qt::white);
    title_ = tr("The Current Function Data Record");
    SetAxisTitles({}, {}, {}, {});
    ChartTool1 = new ChartCursorTool(
        series_, line_.get(), [this](const QRectF& strip) { update(strip.toAlignedRect()); }, this);
    ChartTool2 = new PageNumberTool(series_, this);
    // Remembers that the left range was set until the next RepaintData, which then repaints the
    // left labels too. Callers hand the flag over with std::exchange, which clears it in the same
    // step.
    connect(left_.get(), &ValueAxis::RangeChanged, this, [this] { leftChanged_ = true; });
    Observe();
    ShowCurrentPage();
}

// Defined here, where TrendLine and BottomAxisLabels are complete types, as std::unique_ptr needs
// to delete them.
TrendChartView::~TrendChartView() = default;

void TrendChartView::Observe() {
    connect(&series_, &TrendSeries::PointInserted, this, &TrendChartView::OnPointInserted);
    connect(&series_, &TrendSeries::PointsMerged, this, &TrendChartView::ScheduleReload);
    connect(&series_, &TrendSeries::PageChanged, this, &TrendChartView::OnPageChanged);
    connect(&series_, &TrendSeries::SeriesCleared, this, &TrendChartView::OnSeriesCleared);
    // The other axis: the page again, unzoomed, the cursor off its point.
    connect(&series_, &TrendSeries::XAxisChanged, this, &TrendChartView::OnSeriesCleared);
    // New limits may change the labels' width and with it the plot, so this goes through
    // RepaintData and its layout rather than a bare update().
    const auto limits = [this] {
        ApplyRanges();
        RepaintData(std::exchange(leftChanged_, false));
    };
    connect(&series_, &TrendSeries::LeftAxisChanged, this, limits);
    connect(&series_, &TrendSeries::LeftAxisAutomaticChanged, this, limits);
    connect(&series_, &TrendSeries::ValueUnitChanged, this,
            [this] { update(LeftTitleRect().toAlignedRect()); });
    connect(&series_, &TrendSeries::XAxisChanged, this,
            [this] { update(BottomTitleRect().toAlignedRect()); });
}

// --- following the series --------------------------------------------------------

qsizetype TrendChartView::ShownFirst() const {
    // Pages count from 1 and points from 0: page 1 starts at point 0, page 3 at 2 * kPage.
    return static_cast<qsizetype>(shownPage_ - 1) * kPage;
}

void TrendChartView::ShowCurrentPage() {
    // Also cancels a reload that is still queued: its lambda finds the flag cleared and does
    // nothing.
    reloadPending_ = false;
    const auto points = series_.CurrentPagePoints();
    QList<QPointF> shown;
    shown.reserve(static_cast<qsizetype>(points.size()));
    for (const TrendPoint& point : points) {
        // A non-finite value would be drawn off to infinity.
        const double x = series_.PlotX(point);
        if (std::isfinite(x) && std::isfinite(point.y)) shown.append({x, point.y});
    }
    shown_.Replace(std::move(shown));
    shownPage_ = series_.Page();
    // Counts the non-finite points as well, unlike `shown_`. With 10 points on the page, one of
    // them NaN, `shown_` holds 9 but this is 10, and OnPointInserted needs the 10 to recognise the
    // next index.
    shownCount_ = static_cast<qsizetype>(points.size());
    ApplyRanges();
    RepaintData(std::exchange(leftChanged_, false));
}

// Gathers a burst of changes into one reload: the first call queues it, and further calls return
// until it has run from the event loop. The flag is tested again there because ShowCurrentPage may
// have been called directly in the meantime.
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

// Tells apart where the point landed. Before the shown page, it shifts the page's points, so the
// page is reloaded; behind the page, it leaves the page as it is; right after the last shown
// point, it is appended; between shown points, the page is reloaded. A reload already pending
// reads the series afresh and covers every case.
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
        RepaintData(std::exchange(leftChanged_, false));
    }
    if (index >= first + kPage) return;
    // With the page starting at point 200 and 10 points taken from it, index 210 is the append
    // case, while 205 falls through to the reload.
    if (index == first + shownCount_) {
        // The newest reading on the shown page: only it joins `Series2`.
        const TrendPoint& point = series_.Point(index);
        const double x = series_.PlotX(point);
        ++shownCount_;
        if (std::isfinite(x) && std::isfinite(point.y)) shown_.Append({x, point.y});
        ApplyRanges();
        RepaintData(std::exchange(leftChanged_, false));
        return;
    }
    ScheduleReload();
}

// The same page again needs work only if a reload is pending, which ShowCurrentPage then carries
// out at once. A zoom and a cursor position belong to the page they were made on, so both are
// dropped when pages are shown.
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

// Asking for the mode already shown returns early and so keeps the zoom. On a real switch the zoom
// has to be cleared before ApplyRanges, which would otherwise keep the old span's axes.
void TrendChartView::SetShowsAll(bool all) {
    if (ShowsAll() == all) return;
    zoomed_ = false;
    ChartTool1->Reset();
    line_->SetShowsAll(all);
    ApplyRanges();
    RepaintData(std::exchange(leftChanged_, false));
}

void TrendChartView::OnSeriesCleared() {
    ChartTool1->Reset();
    zoomed_ = false;
    ShowCurrentPage();
}

// Covers the line's current span, a page or all points. Instants are searched for minimum and
// maximum, skipping non-finite ones; starting from +infinity and -infinity, a span without a
// finite instant ends with `first > last` and gets 0 to 1.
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
    // The second range is centred on the earliest instant: for 100 it is 99.5 to 100.5.
    return DisplayRange({first, last}, {first - 0.5, first + 0.5});
}

// Fitting uses the values of the current span; without it, or when the span has no values to fit,
// the series' own left axis applies, for the whole series or for its current page.
AxisLimits TrendChartView::LeftRange() const {
    if (fitToData_) {
        const qsizetype first = line_->SpanFirst();
        const MinMax values =
            series_.ValueRange(first, first + static_cast<qsizetype>(line_->SpanPoints().size()));
        if (values.Any()) {
            // Values from 10 to 30 get a margin of 20 * 0.05 = 1, so the axis runs from 9 to 31.
            // For a flat trace the first term is 0, and the second gives a sliver in proportion to
            // the value, 5e-9 for a constant 5.
            const double margin = std::max((values.maximum - values.minimum) * kFitMargin,
                                           std::abs(values.maximum) * 1e-9);
            return DisplayRange({values.minimum - margin, values.maximum + margin});
        }
    }
    if (ShowsAll()) return DisplayRange(series_.EffectiveLeftAxis(0, series_.Count()));
    return DisplayRange(series_.EffectiveLeftAxis(series_.Page()));
}

void TrendChartView::SetFitToData(bool fit) {
    if (fit == fitToData_) return;
    fitToData_ = fit;
    // Not just ApplyRanges, which would do nothing while zoomed.
    ResetZoom();
}

void TrendChartView::ApplyRanges() {
    if (zoomed_) return;
    const AxisLimits bottom = BottomRange();
    bottom_->SetRange(bottom.minimum, bottom.maximum);
    SetLeftRange(LeftRange());
}

// The interval goes with the range, before anything is drawn: a reading that
// widens the range from a tenth to a million gets its coarser ticks at once.
void TrendChartView::SetLeftRange(AxisLimits limits) {
    left_->SetRange(limits.minimum, limits.maximum);
    left_->SetTickInterval(LeftTickInterval(left_->Span()));
}

// As many "nice" ticks as the plot's height takes without crowding.
double TrendChartView::LeftTickInterval(double span) const {
    // Whole-number division: a plot 400 pixels high asks for 10 intervals, one of 60 pixels would
    // ask for 1 and is raised to 2. The same minimum serves before the first layout, when the
    // height is 0.
    const int intervals = std::max(2, static_cast<int>(plot_.height()) / kPixelsPerTick);
    return NiceTickInterval(span, intervals);
}

// Ticks lie at whole intervals from the anchor, beginning with the first one not below the
// minimum. With anchor 0, interval 0.5 and a range of 1.2 to 3, ceil(2.4) = 3 gives 1.5 as the
// first tick, followed by 2, 2.5 and 3.
std::vector<double> TrendChartView::LeftTicks() const {
    std::vector<double> ticks;
    const double interval = left_->TickInterval();
    // Written as negated comparisons so that NaN is turned away too.
    if (!(interval > 0) || !std::isfinite(interval) || !(left_->Span() > 0)) return ticks;
    const double anchor = left_->TickAnchor();
    const double first = anchor + std::ceil((left_->Minimum() - anchor) / interval) * interval;
    const double tolerance = interval * 1e-9;
    for (int k = 0; k < kMaxLeftTicks; ++k) {
        // Multiplied afresh for each tick, so rounding errors do not add up along the axis. The
        // tolerance keeps a last tick that lands a hair above the maximum, and a tick that misses
        // zero by a hair becomes 0.0, which avoids a label of "-0.0000".
        const double value = first + k * interval;
        if (value > left_->Maximum() + tolerance) break;
        ticks.push_back(std::abs(value) < tolerance ? 0.0 : value);
    }
    return ticks;
}

QString TrendChartView::LeftLabel(double value) const {
    return axisLocale_.toString(value, 'f', 4);
}

// --- layout ----------------------------------------------------------------------

QRect TrendChartView::ChartRect() const {
    return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

// The labels keep a margin inside the chart's face, where a picture of the
// chart would otherwise cut the last one.
double TrendChartView::LabelsLeft() const {
    return ChartRect().left() + kMargin / 2;
}

double TrendChartView::LabelsRight() const {
    // QRect::right() is the last column inside, hence the + 1 here and in the other rectangles. A
    // widget 400 wide has its face in columns 1 to 398, so the labels end at 398 + 1 - 3 = 396.
    return ChartRect().right() + 1 - kMargin / 2;
}

QRectF TrendChartView::TitleRect() const {
    const QRect face = ChartRect();
    return QRectF(face.left(), face.top() + kMargin, face.width(),
                  QFontMetricsF(titleFont_).height());
}

// Stands on its side, so its width is the height of a text line. It follows `plot_` and is right
// only after LayOut.
QRectF TrendChartView::LeftTitleRect() const {
    const QRect face = ChartRect();
    return QRectF(face.left() + kMargin / 2, plot_.top(), QFontMetricsF(axisFont_).height(),
                  plot_.height());
}

QRectF TrendChartView::BottomTitleRect() const {
    const QRect face = ChartRect();
    const double height = QFontMetricsF(axisFont_).height();
    // The width stops short of the centred page tool. In a chart 800 wide with a tool of 204, (798
    // - 204) / 2 - 12 = 285, so the title runs from 7 to 292 and the tool begins at 298. In a
    // narrow chart the width becomes 0 rather than negative.
    return QRectF(face.left() + kMargin, face.bottom() + 1 - kMargin / 2 - height,
                  std::max(0.0, (face.width() - ChartTool2->width()) / 2.0 - 2 * kMargin), height);
}

// An empty text selects the translated default. `valueFormat` needs a %1, where LeftTitle puts the
// unit: "V" turns the default into "Main value (V)".
void TrendChartView::SetAxisTitles(const QString& valueFormat, const QString& value,
                                   const QString& recordNumber, const QString& timeOfDay) {
    valueFormat_ = valueFormat.isEmpty() ? tr("Main value (%1)") : valueFormat;
    valueTitle_ = value.isEmpty() ? tr("Main value") : value;
    recordNumberTitle_ = recordNumber.isEmpty() ? tr("Record number") : recordNumber;
    timeOfDayTitle_ = timeOfDay.isEmpty() ? tr("Time of day") : timeOfDay;
    update();
}

QString TrendChartView::LeftTitle() const {
    const QString unit = QString::fromStdString(series_.ValueUnit());
    return unit.isEmpty() ? valueTitle_ : valueFormat_.arg(unit);
}

QString TrendChartView::BottomTitle() const {
    return series_.XAxis() == XAxisKind::TimeOfDay ? timeOfDayTitle_ : recordNumberTitle_;
}

// The left axis' texts, up to their ticks: the plot's repaint, which takes
// a pixel around the plot for the lines at its edges, stays clear of them.
QRectF TrendChartView::LeftLabelsRect() const {
    const QRect face = ChartRect();
    const double lineHeight = QFontMetricsF(axisFont_).height();
    // Up to the axis line's column, which the plot's repaint takes.
    const double right = std::floor(plot_.left()) - 1;
    // Reaches one line above and below the plot, because a label is centred on its tick and sticks
    // out at the ends of the axis.
    return QRectF(face.left(), plot_.top() - lineHeight, right - face.left(),
                  plot_.height() + 2 * lineHeight);
}

// Works from the height to the width: top and bottom fix the tick interval, the ticks fix the
// labels' width, and that fixes the left edge. Returns true if the plot moved, in which case the
// caller has to repaint the whole chart.
bool TrendChartView::LayOut() {
    const QRect face = ChartRect();
    const double top = TitleRect().bottom() + kMargin;
    const double bottom =
        face.bottom() + 1 -
        (labels_->HeightNeeded() + PageNumberTool::kTextSize.height() + 2 * kMargin);
    // The ticks follow the plot's height, and the labels' width the ticks.
    plot_.setTop(top);
    plot_.setBottom(std::max(top + 1, bottom));
    left_->SetTickInterval(LeftTickInterval(left_->Span()));
    const QFontMetricsF metrics(axisFont_);
    // Measuring the texts is the costly part, and the ticks of a live page
    // stay the same for reading after reading.
    const LabelsKey key{left_->Minimum(), left_->Maximum(), left_->TickInterval(), axisFont_};
    if (!(key == labelsKey_)) {
        double width = 0;
        for (const double tick : LeftTicks()) {
            width = std::max(width, metrics.horizontalAdvance(LeftLabel(tick)));
        }
        labelsKey_ = key;
        labelsWidth_ = width;
    }
    const double labelsWidth = labelsWidth_;
    // The left axis' title stands on its side left of the labels.
    const double titleWidth = std::ceil(metrics.height()) + kMargin / 2;
    // With a line height of 13 and labels 45.2 wide, the title takes 13 + 3 = 16 and the left edge
    // is 1 + 6 + 16 + 46 + 3 + 4 = 76. Rounding up keeps the edge on a whole pixel.
    const double left =
        face.left() + kMargin + titleWidth + std::ceil(labelsWidth) + kLabelGap + kTickLength;
    const double right = face.right() + 1 - 2 * kMargin;
    const QRectF plot(left, top, std::max(1.0, right - left), std::max(1.0, bottom - top));
    // Compared with the line's plot, since `plot_` already had its top and bottom overwritten
    // above.
    const bool moved = plot != line_->Plot();
    plot_ = plot;
    if (!moved) return false;
    // The line gets the new plot first, as the labels and the cursor are built on it.
    line_->SetPlot(plot_);
    labels_->ChartResized(LabelsLeft(), LabelsRight());
    ChartTool1->Reposition();
    return true;
}

// The window handle is null until the native window has been created.
bool TrendChartView::Exposed() const {
    const QWindow* handle = window()->windowHandle();
    return isVisible() && handle != nullptr && handle->isExposed();
}

// Call it after the ranges are set. `leftAxis` says that the left labels changed and must be
// painted again even though the plot stayed where it was.
void TrendChartView::RepaintData(bool leftAxis) {
    // Minimised or unmapped, the chart only follows the model: it is laid
    // out and painted afresh as it shows again.
    if (!Exposed()) {
        stale_ = true;
        return;
    }
    // Needed even if LayOut reports no move: new ranges shift the cursor's point within an
    // unchanged plot.
    ChartTool1->Reposition();
    if (LayOut()) {
        update();
        return;
    }
    QRegion dirty = labels_->DirtyRegion();
    if (leftAxis) dirty += LeftLabelsRect().toAlignedRect();
    update(dirty);
}

void TrendChartView::PlacePageTool() {
    const QSize size = ChartTool2->size();
    // Centred near the lower edge: in a chart of 800 by 400, a tool of 204 by 20 goes to 298, 377.
    ChartTool2->move((width() - size.width()) / 2, height() - size.height() - kMargin / 2);
}

void TrendChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The labels learn the new width before LayOut asks them for their height; LayOut itself
    // passes it on only when the plot moves.
    labels_->ChartResized(LabelsLeft(), LabelsRight());
    LayOut();
    PlacePageTool();
    update();
}

void TrendChartView::SetTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    update(TitleRect().toAlignedRect());
}

void TrendChartView::Refresh() {
    update();
}

// --- painting ----------------------------------------------------------------------

void TrendChartView::paintEvent(QPaintEvent* event) {
    // Makes up for the layout that RepaintData skipped while the window was not exposed. The flag
    // is cleared first, so the further paint event requested by update() does not do this again.
    if (std::exchange(stale_, false)) {
        ChartTool1->Reposition();
        const bool moved = LayOut();
        (void)labels_->DirtyRegion();  // the labels' areas as they are now
        // A window shown again in part paints the rest of the chart too.
        if (moved || !event->rect().contains(rect())) update();
    }
    QPainter painter(this);
    PaintFrame(painter, event->rect());
}

void TrendChartView::Paint(QPainter& painter) {
    PaintFrame(painter, rect());
    // PaintFrame does not cover child widgets, so the page tool is drawn separately, at its
    // position in the chart.
    if (ChartTool2->isVisible()) ChartTool2->Print(painter, ChartTool2->pos());
}

// Paints from back to front: border and white face, title and axes, grid, trace, labels, cursor,
// and the zoom band on top. The two fills must cover all of `exposed`, because with
// WA_OpaquePaintEvent Qt does not clear the area first.
void TrendChartView::PaintFrame(QPainter& painter, const QRect& exposed) const {
    const QRect face = ChartRect();
    const QColor border = palette().color(backgroundRole());
    for (const QRect& part : QRegion(exposed) - QRegion(face)) painter.fillRect(part, border);
    painter.fillRect(exposed & face, Qt::white);
    if (exposed.intersects(TitleRect().toAlignedRect())) PaintTitle(painter);
    PaintLeftAxis(painter, exposed);
    PaintAxisTitles(painter, exposed);
    // One pixel wider than the plot, to take in the lines at its edges.
    if (exposed.intersects(plot_.toAlignedRect().adjusted(-1, -1, 1, 1))) {
        labels_->PaintGrid(painter);
        line_->Paint(painter);
    }
    if (exposed.intersects(labels_->Area().toAlignedRect())) labels_->Paint(painter);
    ChartTool1->Paint(painter);
    if (zooming_) PaintZoomBand(painter);
}

void TrendChartView::PaintTitle(QPainter& painter) const {
    if (title_.isEmpty()) return;
    painter.save();
    painter.setFont(titleFont_);
    painter.setPen(Qt::black);
    painter.drawText(TitleRect(), Qt::AlignHCenter | Qt::AlignTop, title_);
    painter.restore();
}

// Shaping a text costs more than the trace: the titles are drawn only where
// they are exposed, not with every point.
void TrendChartView::PaintAxisTitles(QPainter& painter, const QRect& exposed) const {
    const QFontMetricsF metrics(axisFont_);
    const QRectF left = LeftTitleRect();
    const QRectF bottom = BottomTitleRect();
    if (exposed.intersects(left.toAlignedRect())) {
        painter.save();
        painter.setFont(axisFont_);
        painter.setPen(Qt::black);
        // The origin moves to the lower left corner and is turned, so x runs up the chart and y to
        // the right. That is why the text's rectangle has width and height exchanged.
        painter.translate(left.left(), left.bottom());
        painter.rotate(-90);
        painter.drawText(QRectF(0, 0, left.height(), left.width()), Qt::AlignCenter,
                         metrics.elidedText(LeftTitle(), Qt::ElideRight, left.height()));
        painter.restore();
    }
    if (exposed.intersects(bottom.toAlignedRect())) {
        painter.save();
        painter.setFont(axisFont_);
        painter.setPen(Qt::black);
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(BottomTitle(), Qt::ElideRight, bottom.width()));
        painter.restore();
    }
}

// Lines and ticks are filled as whole pixels instead of drawn with a pen, which keeps them sharp.
// With the plot at 76, the axis line is column 75 and the ticks take columns 71 to 74. Ticks are
// drawn on each call, but their texts only where their area is exposed.
void TrendChartView::PaintLeftAxis(QPainter& painter, const QRect& exposed) const {
    const bool texts = exposed.intersects(LeftLabelsRect().toAlignedRect());
    painter.save();
    painter.setFont(axisFont_);
    const QFontMetricsF metrics(axisFont_);
    const double axisColumn = std::floor(plot_.left()) - 1;
    painter.fillRect(QRectF(axisColumn, std::floor(plot_.top()), 1,
                            std::floor(plot_.bottom()) - std::floor(plot_.top()) + 1),
                     Qt::gray);
    const double textRight = plot_.left() - kTickLength - kLabelGap;
    for (const double tick : LeftTicks()) {
        const double row = std::round(line_->MapToPosition(QPointF(0, tick)).y());
        // Leaves out ticks that round to a row outside the plot.
        if (row < std::floor(plot_.top()) - 0.5 || row > std::floor(plot_.bottom()) + 0.5) continue;
        painter.fillRect(QRectF(axisColumn - kTickLength, row, kTickLength, 1), Qt::gray);
        if (!texts) continue;
        const QString text = LeftLabel(tick);
        const double width = metrics.horizontalAdvance(text);
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(textRight - width - 1, row - metrics.height() / 2, width + 2, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter.restore();
}

// The zoom rectangle in red, drawn not-xor on screen, so it shows red on
// the white chart and stays visible over the blue trace.
void TrendChartView::PaintZoomBand(QPainter& painter) const {
    painter.save();
    // Raster operations need the raster engine; on others the band is drawn in plain red. On white
    // the mode gives pure red, and on the trace's 0, 128, 255 it gives 0, 127, 0, a dark green.
    if (painter.paintEngine()->type() == QPaintEngine::Raster) {
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    }
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(zoomBand_);
    painter.restore();
}

// --- mouse and keys ------------------------------------------------------------------

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() == Qt::RightButton) {
        ResetZoom();
        event->accept();
        return;
    }
    // A zoom must start inside the plot, though the drag may leave it: ZoomTo cuts the rectangle
    // to the plot. `zoomStart_` is kept apart from the normalized band, which no longer tells the
    // direction of the drag.
    if (event->button() == Qt::LeftButton && plot_.contains(at)) {
        zooming_ = true;
        zoomStart_ = at;
        zoomBand_ = QRectF(at, at);
        update(zoomBand_.toAlignedRect().adjusted(-1, -1, 1, 1));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    ChartTool1->FollowMouse(at);
    if (zooming_) {
        // Both the old and the new band are marked, or the old outline would stay on screen. The
        // extra pixel covers the pen.
        update(zoomBand_.toAlignedRect().adjusted(-1, -1, 1, 1));
        zoomBand_ = QRectF(zoomStart_, at).normalized();
        update(zoomBand_.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    QWidget::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (!zooming_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the repaint, so that PaintFrame leaves the band out.
    zooming_ = false;
    update(zoomBand_.toAlignedRect().adjusted(-1, -1, 1, 1));
    const QPointF end = event->position();
    // Dragging to the left undoes the zoom.
    if (end.x() < zoomStart_.x()) {
        ResetZoom();
    } else {
        // A plain click ends up here with an empty rectangle, which ZoomTo ignores as too small.
        ZoomTo(QRectF(zoomStart_, end).normalized());
    }
    event->accept();
}

void TrendChartView::ZoomTo(const QRectF& chartRect) {
    const QRectF area = chartRect.normalized().intersected(plot_);
    if (area.width() < kMinimumZoomPixels || area.height() < kMinimumZoomPixels) return;
    // Screen y grows downwards, so the bottom left corner holds the lowest values of both axes.
    // Both corners are mapped before either range is set, since the mapping depends on the axes; a
    // zoom within a zoom therefore works from the current view.
    const QPointF low = line_->MapToValue(area.bottomLeft());
    const QPointF high = line_->MapToValue(area.topRight());
    zoomed_ = true;
    bottom_->SetRange(low.x(), high.x());
    SetLeftRange({low.y(), high.y()});
    RepaintData(std::exchange(leftChanged_, false));
}

void TrendChartView::ResetZoom() {
    // Has to come before ApplyRanges, which returns at once while the view is zoomed.
    zoomed_ = false;
    ApplyRanges();
    RepaintData(std::exchange(leftChanged_, false));
}

// The paging keys leave the view of all points first; ShowPages does nothing if pages are already
// shown. The page itself is changed in the series, and the chart follows through OnPageChanged.
// Other keys go to the base class and are not accepted here.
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
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace ohmwise::chart
