#include "control/ui/KeyFilter.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <algorithm>
#include <array>

namespace ohmwise::control::ui {
namespace {

// Keys that move the cursor or the focus, or delete, with or without
// Shift (which selects) and Ctrl (which goes by words).
constexpr std::array kNavigationKeys = {
    Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Left,
    Qt::Key_Right, Qt::Key_Up,      Qt::Key_Down,   Qt::Key_Home,      Qt::Key_End,
};

// The clipboard and editing shortcuts of the platform (Ctrl+C, Shift+Insert, ...).
constexpr std::array kEditingShortcuts = {
    QKeySequence::Copy, QKeySequence::Cut,  QKeySequence::SelectAll,
    QKeySequence::Undo, QKeySequence::Redo,
};

}  // namespace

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

bool KeyFilter::Passes(const QKeyEvent& key) const {
    if (std::find(kNavigationKeys.begin(), kNavigationKeys.end(), key.key()) !=
        kNavigationKeys.end()) {
        return true;
    }
    for (const QKeySequence::StandardKey shortcut : kEditingShortcuts) {
        if (key.matches(shortcut)) return true;
    }
    // A paste puts in what the keys could have typed, nothing else.
    if (key.matches(QKeySequence::Paste)) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard != nullptr && Passes(clipboard->text());
    }
    return Passes(key.text());
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !Passes(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ohmwise::control::ui
