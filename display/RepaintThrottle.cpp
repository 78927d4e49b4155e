/*
 * An event filter passes each of the window's UpdateRequests on and restarts the clock, or
 * swallows it and sets pending_ until the timer or a show or state change has Release post a new
 * one, which meets the same checks.
 */
#include "display/RepaintThrottle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ohmwise::display {

RepaintThrottle::RepaintThrottle(QWidget* window, std::chrono::milliseconds interval)
    : QObject(window), window_(window), interval_(interval) {
    release_.setSingleShot(true);
    release_.setTimerType(Qt::PreciseTimer);
    connect(&release_, &QTimer::timeout, this, &RepaintThrottle::Release);
    window_->installEventFilter(this);
}

bool RepaintThrottle::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) {
        if (pending_ && !Suspended()) Release();
        return false;
    }
    if (event->type() != QEvent::UpdateRequest) return false;
    // No timer starts here, since the show or state change event releases the kept request.
    if (Suspended()) {
        ++held_;
        pending_ = true;
        return true;
    }
    const auto elapsed = std::chrono::milliseconds(
        sinceLastPaint_.isValid() ? sinceLastPaint_.elapsed() : interval_.count());
    if (elapsed >= interval_) {
        sinceLastPaint_.start();
        pending_ = false;
        ++painted_;
        return false;
    }
    ++held_;
    pending_ = true;
    // With a 33 ms interval and 12 ms elapsed the timer gets 21 ms; further early requests leave
    // it running.
    if (!release_.isActive()) release_.start(interval_ - elapsed);
    return true;
}

bool RepaintThrottle::Suspended() const {
    return window_->isMinimized() || !window_->isVisible();
}

void RepaintThrottle::Release() {
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

}  // namespace ohmwise::display
