/*
 * Shows a small mark in a panel's corner while the reported side is outside the limits. Show acts
 * only when the side changes, and beeps only on leaving the inside range, if sound is wanted.
 */
#include "display/LimitMark.h"

#include <QApplication>

namespace ohmwise::display {

LimitMark::LimitMark(QWidget* panel, Translate translate, std::function<bool()> soundWanted)
    : QLabel(panel), translate_(std::move(translate)), soundWanted_(std::move(soundWanted)) {
    setObjectName("lblLimitMark");
    setStyleSheet(
        "QLabel { color: white; background: #c00000; font: bold 11px; padding: 1px 4px; }");
    move(4, 4);
    hide();
}

void LimitMark::Show(LimitSide side) {
    if (side == shown_) return;
    // Must be read before `shown_` is overwritten. Going from Above straight to the low side
    // changes the text without another beep.
    const bool leaving = shown_ == LimitSide::Inside;
    shown_ = side;
    if (side == LimitSide::Inside) {
        hide();
        return;
    }
    const bool above = side == LimitSide::Above;
    QString text = translate_(above ? "LimitHighMark" : "LimitLowMark");
    if (text.isEmpty()) text = above ? "▲ HIGH LIMIT" : "▼ LOW LIMIT";
    setText(text);
    setAccessibleName(text);
    adjustSize();
    show();
    raise();
    if (leaving && soundWanted_()) {
        ++sounds_;
        QApplication::beep();
    }
}

}  // namespace ohmwise::display
