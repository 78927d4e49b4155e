#include "display/SegmentLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace ohmwise::display {

namespace {

// Smaller than this a segment face is no longer readable; a caption that
// needs less is cut rather than shrunk further.
constexpr int kSmallestPixelSize = 7;

// How far the text reaches below the baseline: a decimal comma does, even
// in a face without descent.
int InkBelowBaseline(const QFontMetrics& metrics, const QString& text) {
    return std::max(metrics.descent(), metrics.tightBoundingRect(text).bottom());
}

int InkHeight(const QFontMetrics& metrics, const QString& text) {
    return metrics.ascent() + InkBelowBaseline(metrics, text);
}

// The face draws a capital O as a small o; meters show the overload "OL"
// with a full-height zero.
QString SegmentText(const QString& caption) {
    QString text = caption;
    return text.replace(QLatin1Char('O'), QLatin1Char('0'));
}

bool Fits(const QFont& font, const QString& text, const QSize& box) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(text) <= box.width() &&
           InkHeight(metrics, text) <= box.height();
}

}  // namespace

SegmentLabel::SegmentLabel(const QFont& designFont, Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), designFont_(designFont) {
    setFont(designFont);
    setTextFormat(Qt::PlainText);
    setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void SegmentLabel::SetSymbol(const QString& caption, LcdSymbol symbol) {
    symbolCaption_ = caption;
    symbol_ = symbol;
    update();
}

bool SegmentLabel::ShowsSymbol() const {
    return symbol_ != LcdSymbol::None && text() == symbolCaption_;
}

QFont SegmentLabel::FittedFont() const {
    return FittedCaption().font;
}

const SegmentLabel::Fitted& SegmentLabel::FittedCaption() const {
    if (fittedSize_ != size()) {
        fitted_.clear();
        fittedSize_ = size();
    }
    const QString caption = text();
    const auto found = fitted_.constFind(caption);
    if (found != fitted_.constEnd()) return *found;
    if (fitted_.size() >= kMaxFitted) fitted_.clear();
    const QString shown = SegmentText(caption);
    Fitted fitted;
    fitted.font = FitCaption();
    const QFontMetrics metrics(fitted.font);
    fitted.width = metrics.horizontalAdvance(shown);
    // The digits stay where they are whatever the caption; only a tail below
    // the baseline that would be cut lifts them.
    fitted.baseline = std::min((height() - metrics.ascent()) / 2 + metrics.ascent(),
                               height() - InkBelowBaseline(metrics, shown));
    return *fitted_.insert(caption, fitted);
}

QFont SegmentLabel::FitCaption() const {
    const QString shown = SegmentText(text());
    QFont font = designFont_;
    if (Fits(font, shown, size())) return font;
    // Start near the answer, then step down to the first size that fits.
    const QFontMetrics metrics(font);
    const double widthRatio =
        static_cast<double>(width()) / std::max(1, metrics.horizontalAdvance(shown));
    const double heightRatio =
        static_cast<double>(height()) / std::max(1, InkHeight(metrics, shown));
    int pixelSize = static_cast<int>(designFont_.pixelSize() * std::min(widthRatio, heightRatio));
    pixelSize = std::clamp(pixelSize + 1, kSmallestPixelSize, designFont_.pixelSize());
    for (font.setPixelSize(pixelSize); pixelSize > kSmallestPixelSize;
         font.setPixelSize(pixelSize)) {
        if (Fits(font, shown, size())) break;
        --pixelSize;
    }
    return font;
}

void SegmentLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update();
}

void SegmentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = palette().color(QPalette::WindowText);
    if (ShowsSymbol()) {
        PaintSymbol(painter, symbol_, contentsRect(), ink);
        return;
    }
    const Fitted& fitted = FittedCaption();
    const int x = (alignment() & Qt::AlignRight) ? width() - fitted.width : 0;
    painter.setFont(fitted.font);
    painter.setPen(ink);
    painter.drawText(QPoint(x, fitted.baseline), SegmentText(text()));
}

}  // namespace ohmwise::display
