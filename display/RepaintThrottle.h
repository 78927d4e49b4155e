#pragma once
// Holds a window's repaints to at most one per interval (about the display
// refresh a person can follow). Widgets keep changing at once, so what they
// show is always current for code and screen readers; only the painting of
// the window's dirty region waits for the interval to pass, and changes
// that arrive in the meantime are painted together.
//
// Qt asks a top-level window to paint by posting it one UpdateRequest and
// posts no other until that one is served; the throttle keeps a request that
// comes too early and posts it again when the interval is over.
//
// A minimised window paints nothing: its request is kept, the dirty region
// grows, and the window paints it in one pass when it is shown again.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

namespace ohmwise::display {

class RepaintThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{33};

    // Watches `window` (a top-level widget) and is its child.
    explicit RepaintThrottle(QWidget* window,
                             std::chrono::milliseconds interval = kDefaultInterval);

    // Paints let through and requests held so far.
    int Painted() const { return painted_; }
    int Held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Suspended() const;
    void Release();

    QWidget* window_;
    std::chrono::milliseconds interval_;
    QElapsedTimer sinceLastPaint_;
    QTimer release_;
    bool pending_ = false;
    int painted_ = 0;
    int held_ = 0;
};

}  // namespace ohmwise::display
