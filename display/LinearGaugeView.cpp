/*
 * Paints a horizontal gauge and repaints as little of it as a change allows. SetState compares the
 * new state with the one shown: a changed axis rebuilds the scale and repaints everything, while a
 * changed reading repaints just the strips that the red band and the hand leave and enter. The
 * painters turn values into pixels through axis ends that are measured once and cached. A NaN in a
 * band's end or in the hand means that the part is not drawn.
 */
#include "display/LinearGaugeView.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "display/LcdFonts.h"

namespace ohmwise::display {

namespace {

// Colours of the design.
constexpr QColor kGridBand{233, 233, 233};
constexpr QColor kGreenFrom{100, 100, 100};
constexpr QColor kGreenTo{30, 200, 30};
constexpr QColor kRedFrom{255, 128, 128};
constexpr QColor kRedTo{255, 0, 0};
constexpr QColor kHandFill{255, 0, 0, 77};  // 70 % transparent
constexpr QColor kHandOutline{200, 115, 60};
constexpr QColor kTick{100, 100, 100};
constexpr QColor kLabel{40, 40, 40};

// Vertical layout in pixels from the top of the view; the band and tick
// sizes are the design's.
constexpr int kTrackTop = 2;
constexpr int kRedHeight = 10;
// With these sizes the axis lies at 13, the ticks start at 15 and the labels at 23. ReadingArea
// and paintEvent both rely on the labels' row lying below everything a reading moves.
constexpr int kAxisTop = kTrackTop + 1 + kRedHeight;
constexpr int kGreenHeight = 2;
constexpr int kTicksTop = kAxisTop + kGreenHeight;
constexpr int kMajorTickLength = 7;
constexpr int kMinorTickLength = 4;
constexpr int kLabelTop = kTicksTop + kMajorTickLength + 1;
constexpr int kLabelPixelSize = 11;
constexpr int kHandWidth = 3;

// Room at the ends of the axis for half a label, within limits.
constexpr int kMinAxisInset = 6;
constexpr int kLabelGap = 4;

// Measuring and painting share this font; with different ones the axis insets would not match the
// labels drawn.
QFont LabelFont() {
    return TahomaFont(kLabelPixelSize, false);
}

}  // namespace

GaugeState GaugeState::Of(const decode::LinearGauge& gauge) {
    // Filled by position, so the order must follow the fields of GaugeState. Most neighbours are
    // doubles, and a swapped pair would still compile.
    return {gauge.Minimum(),
            gauge.Maximum(),
            gauge.GreenStart(),
            gauge.GreenEnd(),
            gauge.RedStart(),
            gauge.RedEnd(),
            gauge.Hand(),
            gauge.MajorStep(),
            gauge.AxisTitle(),
            gauge.AxisTitleVisible(),
            gauge.MinorTicksVisible()};
}

// The scale is built from the default state, which works because state_ is declared before scale_.
LinearGaugeView::LinearGaugeView(QWidget* parent)
    : QWidget(parent), scale_(state_.minimum, state_.maximum, state_.majorStep) {
    setAutoFillBackground(true);
    UpdateAccessibleText();
}

namespace {

// NaN differs from itself under ==, so without the second test an undrawn band or hand would look
// like a change on every call.
bool Same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Everything but the reading: the axis, its bands and its title. The title
// carries the reading's text too, and a hidden one draws nothing.
bool SameAxis(const GaugeState& a, const GaugeState& b) {
    return Same(a.minimum, b.minimum) && Same(a.maximum, b.maximum) &&
           Same(a.greenStart, b.greenStart) && Same(a.greenEnd, b.greenEnd) &&
           Same(a.majorStep, b.majorStep) && a.axisTitleVisible == b.axisTitleVisible &&
           (!a.axisTitleVisible || a.axisTitle == b.axisTitle) &&
           a.minorTicksVisible == b.minorTicksVisible;
}

}  // namespace

// A new reading moves the red band and the hand, and the axis, its ticks and
// labels stay: only the band's and the hand's old and new places repaint.
void LinearGaugeView::SetState(const GaugeState& state) {
    // Taken before state_ is overwritten, as it compares against the state still shown.
    const bool sameAxis = SameAxis(state, state_);
    if (sameAxis && Same(state.redStart, state_.redStart) && Same(state.redEnd, state_.redEnd) &&
        Same(state.hand, state_.hand)) {
        // The title can differ here only while hidden, so it is stored without a repaint and is
        // current when it is shown later.
        state_.axisTitle = state.axisTitle;
        return;
    }
    const GaugeState old = std::exchange(state_, state);
    if (!sameAxis) {
        // The painters read their ticks and positions from the scale, so it has to follow the new
        // range and step.
        scale_ = GaugeScale(state_.minimum, state_.maximum, state_.majorStep);
        UpdateAccessibleText();
        update();
        return;
    }
    // The description quotes the red band's end as the reading; a move of its start or of the hand
    // leaves the text as it is.
    if (!Same(old.redEnd, state_.redEnd)) UpdateAccessibleText();
    // One axis serves both the old and the new reading, since the range and step are the same on
    // this path.
    const Axis axis = AxisEdges();
    update(QRegion(ReadingArea(old, axis)) | QRegion(ReadingArea(state_, axis)));
}

QRect LinearGaugeView::ReadingArea(const GaugeState& state, const Axis& axis) const {
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    const auto cover = [&](double value, double reach) {
        const double x = XOn(axis, value);
        left = std::min(left, x - reach);
        right = std::max(right, x + reach);
    };
    if (!std::isnan(state.redStart) && !std::isnan(state.redEnd)) {
        cover(state.redStart, 0);
        cover(state.redEnd, 0);
    }
    if (!std::isnan(state.hand)) cover(state.hand, kHandWidth / 2.0);
    // With nothing covered, left is still plus infinity and right minus infinity, and the empty
    // rectangle adds nothing to the region.
    if (!(left <= right)) return {};  // neither is drawn
    // As the painters place them, two pixels wider for the hand's outline
    // and rounding; down to the labels' row, which the hand's outline ends
    // just above.
    const int top = kTrackTop - 3;
    // A band from 10 to 50.4 with the hand at 50.4 covers 10 to 51.9, which gives columns 8 to 53.
    // The rows run from -1 to 22, one short of the labels at 23, and that lets paintEvent skip the
    // labels.
    const int from = static_cast<int>(std::floor(left)) - 2;
    return QRect(from, top, static_cast<int>(std::ceil(right)) + 2 - from, kLabelTop - top);
}

void LinearGaugeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        // An empty template is translated anew, and NaN bounds match no range, so the range texts
        // are formatted again too.
        describeTemplate_.clear();
        describedMinimum_ = describedMaximum_ = std::nan("");
        UpdateAccessibleText();
    }
}

void LinearGaugeView::UpdateAccessibleText() {
    if (describeTemplate_.isEmpty()) describeTemplate_ = tr("Reading %1 on a scale from %2 to %3");
    // Written as a negated equality so that the NaN bounds count as changed.
    if (!(describedMinimum_ == state_.minimum && describedMaximum_ == state_.maximum &&
          describedLocale_ == QLocale())) {
        describedLocale_ = QLocale();
        minimumText_ = FormatGaugeNumber(state_.minimum);
        maximumText_ = FormatGaugeNumber(state_.maximum);
        describedMinimum_ = state_.minimum;
        describedMaximum_ = state_.maximum;
    }
    setAccessibleDescription(
        describeTemplate_.arg(FormatGaugeNumber(state_.redEnd), minimumText_, maximumText_));
}

LinearGaugeView::Axis LinearGaugeView::AxisEdges() const {
    // The cached key starts with width -1, which no widget has, so the first call measures.
    const AxisKey key{width(), state_.minimum, state_.maximum, state_.majorStep};
    if (!(key == axisKey_)) {
        axis_ = MeasureAxisEdges();
        axisKey_ = key;
    }
    return axis_;
}

LinearGaugeView::Axis LinearGaugeView::MeasureAxisEdges() const {
    const QFontMetrics metrics(LabelFont());
    const auto& ticks = scale_.MajorTicks();
    // Half the label's width, plus one pixel for what the integer division drops: 25 pixels give
    // 13.
    auto halfLabel = [&](double value) {
        return metrics.horizontalAdvance(FormatGaugeNumber(value)) / 2 + 1;
    };
    // A narrow view would put the upper limit below the lower one, which std::clamp does not
    // allow: at width 20 a quarter is 5, so the limit is raised to 6.
    const int limit = std::max(kMinAxisInset, width() / 4);
    const int left =
        ticks.empty() ? kMinAxisInset : std::clamp(halfLabel(ticks.front()), kMinAxisInset, limit);
    const int right =
        ticks.empty() ? kMinAxisInset : std::clamp(halfLabel(ticks.back()), kMinAxisInset, limit);
    // The right end never falls left of the left end. At width 10 with insets of 6 it would be 4,
    // and becomes 6: an axis of no length.
    return {static_cast<double>(left), static_cast<double>(std::max(left, width() - right))};
}

double LinearGaugeView::XOn(const Axis& axis, double value) const {
    return scale_.ToPixel(value, axis.left, axis.right);
}

double LinearGaugeView::ValueToX(double value) const {
    return XOn(AxisEdges(), value);
}

void LinearGaugeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Axis axis = AxisEdges();
    PaintGridBands(painter, axis);
    PaintGreenBand(painter, axis);
    PaintRedBand(painter, axis);
    PaintTicks(painter, axis);
    // A reading repaints the band and the hand, above the labels' row.
    if (event->rect().bottom() >= kLabelTop) {
        PaintLabels(painter, axis);
        PaintAxisTitle(painter);
    }
    PaintHand(painter, axis);
}

void LinearGaugeView::PaintGridBands(QPainter& painter, const Axis& axis) const {
    const auto& ticks = scale_.MajorTicks();
    // Every second interval is shaded: ticks 0, 10, 20, 30 give bands 0 to 10 and 20 to 30. Adding
    // to i rather than subtracting from the unsigned size keeps an empty tick list out of the
    // loop.
    for (size_t i = 0; i + 1 < ticks.size(); i += 2) {
        const double from = XOn(axis, ticks[i]);
        painter.fillRect(
            QRectF(from, kTrackTop, XOn(axis, ticks[i + 1]) - from, kAxisTop - kTrackTop),
            kGridBand);
    }
}

void LinearGaugeView::PaintGreenBand(QPainter& painter, const Axis& axis) const {
    if (std::isnan(state_.greenStart) || std::isnan(state_.greenEnd)) return;
    // Ordering the ends keeps the width from going negative when the range is given backwards.
    const double from = XOn(axis, std::min(state_.greenStart, state_.greenEnd));
    const double to = XOn(axis, std::max(state_.greenStart, state_.greenEnd));
    // The gradient is tied to the band's own ends, so both colours show in full however short the
    // band is.
    QLinearGradient gradient(from, 0, to, 0);
    gradient.setColorAt(0, kGreenFrom);
    gradient.setColorAt(1, kGreenTo);
    painter.fillRect(QRectF(from, kAxisTop, to - from, kGreenHeight), gradient);
}

// The reading: from the red band's start to its end, whichever is lower.
void LinearGaugeView::PaintRedBand(QPainter& painter, const Axis& axis) const {
    if (std::isnan(state_.redStart) || std::isnan(state_.redEnd)) return;
    const double from = XOn(axis, std::min(state_.redStart, state_.redEnd));
    const double to = XOn(axis, std::max(state_.redStart, state_.redEnd));
    // This gradient runs downwards, so its colours do not shift as the reading moves.
    QLinearGradient gradient(0, kAxisTop - kRedHeight, 0, kAxisTop);
    gradient.setColorAt(0, kRedFrom);
    gradient.setColorAt(1, kRedTo);
    painter.fillRect(QRectF(from, kAxisTop - kRedHeight, to - from, kRedHeight), gradient);
}

void LinearGaugeView::PaintTicks(QPainter& painter, const Axis& axis) const {
    painter.setPen(QPen(kTick, 1));
    auto tick = [&](double value, int length) {
        // Half a pixel past a whole number is the middle of a pixel column, which keeps the
        // one-pixel line on a single column: 37.3 becomes 37.5.
        const double x = std::round(XOn(axis, value)) + 0.5;
        painter.drawLine(QPointF(x, kTicksTop), QPointF(x, kTicksTop + length));
    };
    for (double value : scale_.MajorTicks()) tick(value, kMajorTickLength);
    if (!state_.minorTicksVisible) return;
    for (double value : scale_.MinorTicks()) tick(value, kMinorTickLength);
}

// Centred under their ticks; a label that would run into the one before it
// or off the view is left out, as crowded axes do.
void LinearGaugeView::PaintLabels(QPainter& painter, const Axis& axis) const {
    painter.setFont(LabelFont());
    painter.setPen(kLabel);
    const QFontMetrics metrics(painter.font());
    // Cancels the gap for the first label, which may then start at 0.
    double lastRight = -kLabelGap;
    for (double value : scale_.MajorTicks()) {
        const QString text = FormatGaugeNumber(value);
        const double textWidth = metrics.horizontalAdvance(text);
        const double left = XOn(axis, value) - textWidth / 2;
        // A label left out does not move lastRight, so the next one is measured against the last
        // one drawn. With 30-pixel labels centred at 20, 45 and 70, the first ends at 35, the
        // second would start at 30 and is dropped, and the third starts at 55 and is drawn.
        if (left < lastRight + kLabelGap || left < 0 || left + textWidth > width()) continue;
        painter.drawText(QPointF(left, kLabelTop + metrics.ascent()), text);
        lastRight = left + textWidth;
    }
}

void LinearGaugeView::PaintAxisTitle(QPainter& painter) const {
    if (!state_.axisTitleVisible || state_.axisTitle.empty()) return;
    painter.setFont(LabelFont());
    painter.setPen(kLabel);
    // Starts one text line below the top of the labels, so the title clears them.
    const QRect below(0, kLabelTop + QFontMetrics(painter.font()).height(), width(),
                      height() - kLabelTop);
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(state_.axisTitle));
}

void LinearGaugeView::PaintHand(QPainter& painter, const Axis& axis) const {
    if (std::isnan(state_.hand)) return;
    const double x = XOn(axis, state_.hand);
    painter.setPen(QPen(kHandOutline, 1));
    painter.setBrush(kHandFill);
    // Centred on the value, 1.5 pixels to each side, and from row 1 down to 22, just short of the
    // labels. A change to this size has to be matched in ReadingArea.
    painter.drawRect(QRectF(x - kHandWidth / 2.0, kTrackTop - 1, kHandWidth,
                            kTicksTop + kMajorTickLength - kTrackTop + 1));
}

}  // namespace ohmwise::display
