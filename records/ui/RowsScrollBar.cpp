#include "records/ui/RowsScrollBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <vector>

namespace ohmwise::records::ui {

bool RowsScrollBar::event(QEvent* event) {
    const bool handled = QScrollBar::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    return handled;
}

void RowsScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (checkPending_) return;
    checkPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkPending_ = false;
            UpdateWhatMoved();
        },
        Qt::QueuedConnection);
}

void RowsScrollBar::SetSpan(int pageStep, int maximum, int value) {
    // A check already posted looks later; the changes below post none, and
    // a grid that moves its rows from within setValue comes back here.
    const bool posted = checkPending_;
    checkPending_ = true;
    setPageStep(pageStep);
    setRange(0, maximum);
    setValue(value);
    checkPending_ = posted;
    if (!posted) UpdateWhatMoved();
}

void RowsScrollBar::UpdateWhatMoved() {
    const Drawn look = Look();
    if (look == drawn_) return;
    // A handle that moved along the groove repaints where it was and where
    // it is; the arrows change only at either end.
    if (look.atMinimum == drawn_.atMinimum && look.atMaximum == drawn_.atMaximum &&
        !drawn_.handle.isEmpty()) {
        update(QRegion(drawn_.handle.adjusted(0, -kHandleReach, 0, kHandleReach)) +
               look.handle.adjusted(0, -kHandleReach, 0, kHandleReach));
    } else {
        update();
    }
}

// The style fills the groove as tall as the bar with a gradient, and Qt
// hands any fill taller than about a hundred rows to worker threads it
// wakes for each one: that cost more than the painting itself. Painted
// in bands of fewer rows, each into a picture of its own (the style sets
// its own clips, so a clip on the bar would not hold it), the bar comes
// out the same on one thread. While the mouse is over the bar or a
// button is down, the bar paints itself, with its hover and press looks.
void RowsScrollBar::paintEvent(QPaintEvent* event) {
    drawn_ = Look();
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const qreal pixelRatio = devicePixelRatioF();
    const QSize bandSize = QSize(width(), kBandRows) * pixelRatio;
    if (band_.size() != bandSize) {
        band_ = QImage(bandSize, QImage::Format_ARGB32_Premultiplied);
        band_.setDevicePixelRatio(pixelRatio);
    }
    QPainter painter(this);
    std::vector<int> tops;
    for (const QRect& exposed : event->region()) {
        for (int top = exposed.top() / kBandRows * kBandRows; top <= exposed.bottom();
             top += kBandRows) {
            tops.push_back(top);
        }
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (const int top : tops) {
        band_.fill(Qt::transparent);
        {
            QPainter bandPainter(&band_);
            bandPainter.translate(0, -top);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &bandPainter, this);
        }
        painter.drawImage(QPoint(0, top), band_);
    }
}

RowsScrollBar::Drawn RowsScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

}  // namespace ohmwise::records::ui
