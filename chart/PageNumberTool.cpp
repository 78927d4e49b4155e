/*
 * Shows which page of the series is on display and lets the user turn pages, as a live widget and
 * as drawn output. A click on a button only asks the series for another page; the series' signals
 * then lead to Refresh, which sets the text and both buttons' enabled state. Print takes no data
 * from the series: it draws from the child widgets' geometry, text and state, so paper shows what
 * the last Refresh put there.
 */
#include "chart/PageNumberTool.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QToolButton>

namespace ohmwise::chart {
namespace {

// The parent owns the button. Tab reaches it, but a click leaves the keyboard focus where it was,
// for instance on a chart that is being steered with the arrow keys.
QToolButton* MakeStepButton(QWidget* parent, const char* name, Qt::ArrowType arrow,
                            const QString& accessibleName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(PageNumberTool::kTextSize.height() + 2,
                         PageNumberTool::kTextSize.height() + 2);
    return button;
}

// A step button's arrow: a small triangle pointing left or right, grey when
// the button is disabled.
void PrintArrow(QPainter& painter, const QRectF& button, bool left, bool enabled) {
    // The triangle is half as high and half as wide as the button is high. For a button 20 pixels
    // high, `half` is 5, so a left arrow has its tip 5 left of the centre and its base 5 right of
    // it.
    const QPointF centre = button.center();
    const double half = button.height() / 4;
    const double tip = left ? -half : half;
    const QPolygonF arrow{QPointF(centre.x() + tip, centre.y()),
                          QPointF(centre.x() - tip, centre.y() - half),
                          QPointF(centre.x() - tip, centre.y() + half)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? Qt::black : Qt::gray);
    painter.drawPolygon(arrow);
}

}  // namespace

// The series is kept by reference and must outlive the tool.
PageNumberTool::PageNumberTool(TrendSeries& series, QWidget* parent)
    : QWidget(parent), series_(series) {
    setObjectName(QStringLiteral("ChartTool2"));
    previous_ = MakeStepButton(this, "ChartTool2Previous", Qt::LeftArrow, tr("Previous page"));
    next_ = MakeStepButton(this, "ChartTool2Next", Qt::RightArrow, tr("Next page"));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ChartTool2Text"));
    text_->setAccessibleName(tr("Page number"));
    text_->setFixedSize(kTextSize);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setFrameShape(QFrame::Box);
    text_->setAutoFillBackground(true);
    QPalette look = text_->palette();
    look.setColor(QPalette::Window, Qt::white);
    look.setColor(QPalette::WindowText, Qt::black);
    text_->setPalette(look);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(previous_);
    layout->addWidget(text_);
    layout->addWidget(next_);
    // Comes after the children have their fixed sizes, as the hint is their sum: 20 + 2 + 160 + 2
    // + 20 wide and 20 high.
    setFixedSize(sizeHint());

    connect(previous_, &QToolButton::clicked, this, [this] { series_.PreviousPage(); });
    connect(next_, &QToolButton::clicked, this, [this] { series_.NextPage(); });
    connect(&series_, &TrendSeries::PageChanged, this, &PageNumberTool::Refresh);
    connect(&series_, &TrendSeries::PageFormatChanged, this, &PageNumberTool::Refresh);
    Refresh();
}

QString PageNumberTool::Text() const {
    return text_->text();
}

void PageNumberTool::Refresh() {
    text_->setText(series_.PageNumberText());
    // Assistive tools read the name ("Page number") and this as its value.
    text_->setAccessibleDescription(text_->text());
    previous_->setEnabled(series_.CanShowPreviousPage());
    next_->setEnabled(series_.CanShowNextPage());
}

// Child geometries are relative to this widget, so shifting the origin to `topLeft` puts each part
// in its place.
void PageNumberTool::Print(QPainter& painter, QPointF topLeft) const {
    painter.save();
    painter.translate(topLeft);
    PrintArrow(painter, QRectF(previous_->geometry()), true, previous_->isEnabled());
    PrintArrow(painter, QRectF(next_->geometry()), false, next_->isEnabled());
    // A pen one unit wide is centred on the outline, so half a unit inwards keeps the whole frame
    // within the label's area.
    const QRectF box = QRectF(text_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(box);
    // In pixels, so that the text keeps its size however the page is scaled.
    QFont font = text_->font();
    font.setPixelSize(QFontInfo(text_->font()).pixelSize());
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text_->text());
    painter.restore();
}

}  // namespace ohmwise::chart
