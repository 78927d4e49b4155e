#include "chart/BottomAxisLabels.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "chart/TrendLine.h"

namespace ohmwise::chart {
namespace {

constexpr double kAxisGap = 4;  // between the plot and the first row
constexpr double kRowGap = 2;
constexpr int kTickLength = 3;
constexpr int kMaxLeftTicks = 1000;  // the view keeps far fewer
const QColor kGridColour(200, 200, 200);

QStringList Lines(const QString& label) {
    return QString(label).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

}  // namespace

BottomAxisLabels::BottomAxisLabels(TrendSeries& series, QObject* context, const TrendLine* line)
    : series_(series), line_(line) {
    const auto changed = [this] {
        ++revision_;
        measured_.clear();
        // The labels are measured afresh for the page as it is now.
        crossesMidnight_ = ShownPageCrossesMidnight();
    };
    QObject::connect(&series_, &TrendSeries::PointInserted, context,
                     [this](qsizetype index) { PointInserted(index); });
    QObject::connect(&series_, &TrendSeries::PointsMerged, context, changed);
    QObject::connect(&series_, &TrendSeries::SeriesCleared, context, changed);
    QObject::connect(&series_, &TrendSeries::PageChanged, context, changed);
    QObject::connect(&series_, &TrendSeries::XAxisChanged, context, [this, changed] {
        changed();
        repaintAll_ = true;
    });
}

QRegion BottomAxisLabels::DirtyRegion() {
    const QRectF plot = line_->Plot();
    const double axisRow = std::floor(plot.bottom());
    // A grid line or a tick at the plot's right end falls on the column
    // just past it.
    QRegion dirty = plot.toAlignedRect().adjusted(-1, -1, 1, 1);
    dirty +=
        QRectF(std::floor(plot.left()), axisRow, plot.width() + 2, kTickLength + 2).toAlignedRect();
    // A live point asks several times (for each axis that moved, and for
    // the point); the labels move only when their layout's inputs did.
    const LayoutKey key = CurrentKey();
    if (!repaintAll_ && key == requestedKey_) return dirty;
    requestedKey_ = key;
    std::vector<LabelArea> areas = LabelAreas();
    if (std::exchange(repaintAll_, false)) {
        dirty += Area().toAlignedRect();
    } else {
        for (const LabelArea& gone : requested_) {
            if (std::find(areas.begin(), areas.end(), gone) == areas.end()) {
                dirty += gone.area.toAlignedRect();
            }
        }
        for (const LabelArea& shown : areas) {
            if (std::find(requested_.begin(), requested_.end(), shown) == requested_.end()) {
                dirty += shown.area.toAlignedRect();
            }
        }
    }
    requested_ = std::move(areas);
    return dirty;
}

std::vector<BottomAxisLabels::LabelArea> BottomAxisLabels::LabelAreas() const {
    const QRectF plot = line_->Plot();
    const double height = 2 * QFontMetricsF(font_).lineSpacing();
    // Around the box: the picture's margin and its rounding to whole pixels.
    constexpr double kReach = kPictureMargin + 1;
    std::vector<LabelArea> areas;
    for (const PlacedLabel& label : CachedLayout()) {
        const QRectF box(label.left, plot.bottom() + RowTop(label.row), label.right - label.left,
                         height);
        areas.push_back({box.adjusted(-kReach, -kReach, kReach, kReach), LabelOf(label.index)});
    }
    return areas;
}

// A point appended to the shown page leaves the others' labels where they
// were; any other insertion moves them along.
void BottomAxisLabels::PointInserted(qsizetype index) {
    ++revision_;
    const qsizetype first =
        static_cast<qsizetype>(series_.Page() - 1) * TrendSeries::MaxPointsPerPage;
    if (index < first || index - first < static_cast<qsizetype>(measured_.size()))
        measured_.clear();
    // On the time axis a point on the next day puts the date under every label.
    const bool crosses = ShownPageCrossesMidnight();
    if (crosses != crossesMidnight_) {
        crossesMidnight_ = crosses;
        measured_.clear();
        repaintAll_ = true;
    }
}

bool BottomAxisLabels::ShownPageCrossesMidnight() const {
    return series_.XAxis() == XAxisKind::TimeOfDay && series_.PageCrossesMidnight(series_.Page());
}

const BottomAxisLabels::Measured& BottomAxisLabels::MeasuredOf(qsizetype pageIndex) const {
    const auto at = static_cast<size_t>(pageIndex);
    if (at >= measured_.size()) measured_.resize(at + 1);
    Measured& label = measured_[at];
    if (!label.known) {
        const qsizetype first =
            static_cast<qsizetype>(series_.Page() - 1) * TrendSeries::MaxPointsPerPage;
        label.text = series_.AxisLabelText(first + pageIndex);
        label.width = Shaped(label.text).width;
        label.known = true;
    }
    return label;
}

double BottomAxisLabels::WidthOf(qsizetype pageIndex) const {
    return MeasuredOf(pageIndex).width;
}

void BottomAxisLabels::SetFont(const QFont& font) {
    // In pixels: the chart prints scaled from its screen size, and a font in
    // points would take the printer's resolution and come out many times
    // too large.
    font_ = font;
    font_.setPixelSize(QFontInfo(font).pixelSize());
    shaped_.clear();
    pictures_.clear();
    measured_.clear();
    repaintAll_ = true;
    ++revision_;
}

const BottomAxisLabels::ShapedLabel& BottomAxisLabels::Shaped(const QString& label) const {
    const auto found = shaped_.constFind(label);
    if (found != shaped_.constEnd()) return *found;
    if (shaped_.size() >= kMaxShaped) shaped_.clear();
    ShapedLabel shaped;
    const QFontMetricsF metrics(font_);
    for (const QString& line : Lines(label)) {
        QStaticText text(line);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font_);
        shaped.width = std::max(shaped.width, metrics.horizontalAdvance(line));
        shaped.lines.push_back(std::move(text));
    }
    shaped.width = std::ceil(shaped.width);
    return *shaped_.insert(label, std::move(shaped));
}

void BottomAxisLabels::PaintShaped(QPainter& painter, const ShapedLabel& label,
                                   const QRectF& box) const {
    const double lineSpacing = QFontMetricsF(font_).lineSpacing();
    double top = box.top();
    for (const QStaticText& line : label.lines) {
        const double left = box.left() + (box.width() - line.size().width()) / 2.0;
        painter.drawStaticText(QPointF(left, top), line);
        top += lineSpacing;
    }
}

void BottomAxisLabels::SetBackground(const QColor& colour) {
    if (background_ == colour) return;
    background_ = colour;
    pictures_.clear();
    repaintAll_ = true;
}

QImage BottomAxisLabels::Picture(const ShapedLabel& label, qreal pixelRatio) const {
    const double lineSpacing = QFontMetricsF(font_).lineSpacing();
    const QSizeF box(label.width, static_cast<double>(label.lines.size()) * lineSpacing);
    const QSizeF size = box + QSizeF(2 * kPictureMargin, 2 * kPictureMargin);
    QImage picture(std::ceil(size.width() * pixelRatio), std::ceil(size.height() * pixelRatio),
                   QImage::Format_RGB32);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(background_);
    QPainter painter(&picture);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    PaintShaped(painter, label, QRectF(QPointF(kPictureMargin, kPictureMargin), box));
    return picture;
}

// The line is one pixel wide at any pen width: it shares its row with the
// ticks, which are filled and drawn alike.
void BottomAxisLabels::SetAxisPen(const QPen& pen) {
    axisColour_ = pen.color();
    repaintAll_ = true;
}

int BottomAxisLabels::HeightNeeded() const {
    return static_cast<int>(std::ceil(RowTop(2)));
}

double BottomAxisLabels::RowTop(int row) const {
    const QFontMetricsF metrics(font_);
    return kAxisGap + row * (2 * metrics.lineSpacing() + kRowGap);
}

void BottomAxisLabels::ChartResized(double minLeft, double maxRight) {
    minLeft_ = minLeft;
    maxRight_ = maxRight;
    repaintAll_ = true;
}

// The axis line along the plot's bottom edge, the ticks and the label rows
// under it, as wide as the chart (a label may reach out on either side).
QRectF BottomAxisLabels::Area() const {
    const QRectF plot = line_->Plot();
    const double top = std::floor(plot.bottom()) - 1;
    return QRectF(0, top, maxRight_ + kPictureMargin + 1, plot.bottom() - top + HeightNeeded() + 1);
}

BottomAxisLabels::LayoutKey BottomAxisLabels::CurrentKey() const {
    return {revision_,
            line_->Plot(),
            maxRight_ - minLeft_,
            line_->MapToPosition(QPointF(0, 0)).x(),
            line_->MapToPosition(QPointF(1, 0)).x(),
            PerPointLabels()};
}

// A label per point reads only while the trace shows at most a page.
bool BottomAxisLabels::PerPointLabels() const {
    return line_->SpanPoints().size() == series_.CurrentPagePoints().size();
}

const std::vector<PlacedLabel>& BottomAxisLabels::CachedLayout() const {
    const LayoutKey key = CurrentKey();
    if (!(key == layoutKey_)) {
        layout_ = Layout();
        layoutKey_ = key;
    }
    return layout_;
}

bool BottomAxisLabels::FillsLines(const QPainter& painter) {
    // A line as tall as the plot goes through Qt's span filler, which hands
    // it to worker threads, and waking them for every grid line cost more
    // than the rest of the chart; a filled rectangle covers the same pixels.
    const QTransform& device = painter.deviceTransform();
    return painter.paintEngine()->type() == QPaintEngine::Raster &&
           device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
           device.dy() == std::floor(device.dy());
}

void BottomAxisLabels::PaintGrid(QPainter& painter) const {
    const QRectF plot = line_->Plot();
    if (plot.isEmpty()) return;
    const bool fillLines = FillsLines(painter);
    const int gridTop = static_cast<int>(std::floor(plot.top()));
    const int gridBottom = static_cast<int>(std::floor(plot.bottom()));
    const int gridLeft = static_cast<int>(std::floor(plot.left()));
    const int gridRight = static_cast<int>(std::floor(plot.right()));
    painter.save();
    painter.setPen(QPen(kGridColour, 1));
    // The left axis' ticks: from its anchor, every interval, within its
    // range. The bottom edge is the axis line's row.
    const ValueAxis& left = *line_->LeftAxis();
    const double interval = left.TickInterval();
    if (interval > 0 && std::isfinite(interval) && left.Maximum() > left.Minimum()) {
        const double first = left.TickAnchor() +
                             std::ceil((left.Minimum() - left.TickAnchor()) / interval) * interval;
        const double tolerance = interval * 1e-9;
        for (int k = 0; k < kMaxLeftTicks; ++k) {
            const double value = first + k * interval;
            if (value > left.Maximum() + tolerance) break;
            const int row =
                static_cast<int>(std::round(line_->MapToPosition(QPointF(0, value)).y()));
            if (row < gridTop || row >= gridBottom) continue;
            if (fillLines) {
                painter.fillRect(QRect(gridLeft, row, gridRight - gridLeft + 1, 1), kGridColour);
            } else {
                painter.drawLine(QPointF(gridLeft + 0.5, row + 0.5),
                                 QPointF(gridRight + 0.5, row + 0.5));
            }
        }
    }
    for (const PlacedLabel& label : CachedLayout()) {
        const double centre = std::round(CentreOf(label.index));
        if (fillLines) {
            painter.fillRect(QRect(static_cast<int>(centre), gridTop, 1, gridBottom - gridTop),
                             kGridColour);
        } else {
            const double x = centre + 0.5;
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
    painter.restore();
}

// NaN for a point outside the plot's x span (a zoomed chart).
double BottomAxisLabels::CentreOf(qsizetype pageIndex) const {
    const TrendPoint& point = series_.CurrentPagePoints()[static_cast<size_t>(pageIndex)];
    const QRectF plot = line_->Plot();
    const double x = line_->MapToPosition(QPointF(series_.PlotX(point), 0)).x();
    if (!(x >= plot.left() - 0.5 && x <= plot.right() + 0.5)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return x;
}

QString BottomAxisLabels::LabelOf(qsizetype pageIndex) const {
    return MeasuredOf(pageIndex).text;
}

std::vector<PlacedLabel> BottomAxisLabels::Layout() const {
    if (!PerPointLabels()) return {};
    LabelLayoutInput input;
    input.count = static_cast<qsizetype>(series_.CurrentPagePoints().size());
    input.centreAt = [this](qsizetype i) { return CentreOf(i); };
    input.widthAt = [this](qsizetype i) { return WidthOf(i); };
    input.gap = kGap;
    input.minLeft = minLeft_;
    input.maxRight = maxRight_;
    return StaggerLabels(input);
}

void BottomAxisLabels::Paint(QPainter& painter) const {
    const QRectF plot = line_->Plot();
    if (plot.isEmpty()) return;
    const std::vector<PlacedLabel>& placed = CachedLayout();
    const QFontMetricsF metrics(font_);
    const bool onScreen = painter.paintEngine()->type() == QPaintEngine::Raster;
    painter.save();
    painter.setFont(font_);
    const bool fillLines = FillsLines(painter);
    const int gridBottom = static_cast<int>(std::floor(plot.bottom()));
    const int tickBottom = static_cast<int>(std::floor(plot.bottom() + kTickLength));
    const int axisLeft = static_cast<int>(std::floor(plot.left()));
    const int axisRight = static_cast<int>(std::floor(plot.right()));
    if (fillLines) {
        painter.fillRect(QRect(axisLeft, gridBottom, axisRight - axisLeft + 1, 1), axisColour_);
    } else {
        painter.setPen(QPen(axisColour_, 1));
        painter.drawLine(QPointF(axisLeft + 0.5, gridBottom + 0.5),
                         QPointF(axisRight + 0.5, gridBottom + 0.5));
    }
    // The labels first: a picture's margin may reach the end of a tick.
    const bool pictures = onScreen && fillLines;
    QHash<QString, QImage> drawn;
    if (pictures) drawn.reserve(static_cast<qsizetype>(placed.size()));
    painter.setPen(Qt::black);
    for (const PlacedLabel& label : placed) {
        const QRectF box(label.left, plot.bottom() + RowTop(label.row), label.right - label.left,
                         2 * metrics.lineSpacing());
        const QString text = LabelOf(label.index);
        if (pictures) {
            // On whole pixels, so that the picture is the same at every place.
            const qreal pixelRatio = painter.device()->devicePixelRatio();
            auto found = drawn.find(text);
            if (found == drawn.end()) {
                const auto kept = pictures_.find(text);
                found = drawn.insert(
                    text, kept != pictures_.end() && kept->devicePixelRatio() == pixelRatio
                              ? std::move(*kept)
                              : Picture(Shaped(text), pixelRatio));
            }
            painter.drawImage(QPointF(std::round(box.left()) - kPictureMargin,
                                      std::round(box.top()) - kPictureMargin),
                              *found);
        } else if (onScreen) {
            PaintShaped(painter, Shaped(text), box);
        } else {
            // Printers and PDF files get real text, which they keep searchable.
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, Lines(text).join(u'\n'));
        }
    }
    if (pictures) pictures_ = std::move(drawn);
    for (const PlacedLabel& label : placed) {
        const double centre = std::round(CentreOf(label.index));
        if (fillLines) {
            const int column = static_cast<int>(centre);
            painter.fillRect(QRect(column, gridBottom, 1, tickBottom - gridBottom + 1), Qt::gray);
        } else {
            const double x = centre + 0.5;
            painter.setPen(QPen(Qt::gray, 1));
            painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        }
    }
    painter.restore();
}

}  // namespace ohmwise::chart
