#pragma once
// What a widget shows on the screen, and what painting it afresh gives, for
// tests that a partial repaint leaves nothing stale behind. The fresh paint
// renders the widget and its children into a picture of their own:
// repainting a parent on the screen would not do, since Qt then skips the
// children it holds for current.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace ohmwise::support {

inline QImage ShownOnScreen(QWidget& widget) {
    QWidget* window = widget.window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    return whole.copy(QRect(widget.mapTo(window, QPoint()), widget.size()))
        .convertToFormat(QImage::Format_RGB32);
}

inline QImage PaintedAfresh(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The largest difference in any colour channel of any pixel; 256 for
// pictures of different sizes.
inline int LargestChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

}  // namespace ohmwise::support
