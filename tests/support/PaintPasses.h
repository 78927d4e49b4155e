#pragma once
// Counts the paint passes of a top-level window and the paint events of its
// widgets, for tests of how often a change makes the window repaint.
//
// Qt paints a window's dirty widgets in one pass, which it starts when the
// window's UpdateRequest is served (or at once for a repaint() call) and
// ends with one flush of the backing store. A pass is counted at the first
// paint event of a widget of the window after an UpdateRequest reached the
// window or the event loop woke up: paints in another turn of the loop, or
// after another request, are another pass and another flush.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>

namespace ohmwise::support {

class PaintPasses : public QObject {
public:
    explicit PaintPasses(QWidget* window) : window_(window) {
        QApplication::instance()->installEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { ++turn_; });
    }
    ~PaintPasses() override { QApplication::instance()->removeEventFilter(this); }

    int Passes() const { return passes_; }
    int Paints() const { return paints_; }
    // Paint events per widget: its object name, or its class where it has none.
    const QMap<QString, int>& PaintsByWidget() const { return byWidget_; }
    void Reset() {
        passes_ = 0;
        paints_ = 0;
        byWidget_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched == window_) {
            ++turn_;
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->window() == window_) {
            if (counted_ != turn_) {
                counted_ = turn_;
                ++passes_;
            }
            ++paints_;
            const QString name = watched->objectName();
            ++byWidget_[name.isEmpty() ? QString(watched->metaObject()->className()) : name];
        }
        return false;
    }

private:
    QWidget* window_;
    quint64 turn_ = 1;
    quint64 counted_ = 0;
    int passes_ = 0;
    int paints_ = 0;
    QMap<QString, int> byWidget_;
};

}  // namespace ohmwise::support
