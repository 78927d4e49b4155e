/*
 * Holds back key presses that would type a character outside an allowed set into a line edit.
 */
#include "control/ui/KeyFilter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ohmwise::control::ui {

KeyFilter::KeyFilter(QObject* parent, const QString& allowed)
    : QObject(parent), allowed_(allowed) {}

KeyFilter* KeyFilter::Install(QLineEdit* edit, const QString& allowed) {
    auto* filter = new KeyFilter(edit, allowed);
    edit->installEventFilter(filter);
    return filter;
}

bool KeyFilter::Passes(const QString& text) const {
    if (text.isEmpty()) return true;
    for (const QChar c : text) {
        // One foreign character fails the whole text.
        if (!allowed_.contains(c)) return false;
    }
    return true;
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are tested, so text set by code reaches the edit unchecked.
    if (event->type() == QEvent::KeyPress && !Passes(static_cast<QKeyEvent*>(event)->text())) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ohmwise::control::ui
