#pragma once
// Keys pressed through XTest (xdotool) into a window on the suite's X server.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include "tests/support/EventLoop.h"

namespace ohmwise::app::testing {

// Gives `window` the X input focus, then presses `keys` (xdotool key names:
// "Tab", "shift+Tab", "Delete", "BackSpace", "Home", "ctrl+q") one after the other.
inline void PressKeys(QWidget& window, const QStringList& keys) {
    const QString id = QString::number(window.winId());
    ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", id}), 0);
    ASSERT_TRUE(support::WaitUntil([&] { return window.isActiveWindow(); })) << "no X focus";
    ASSERT_EQ(QProcess::execute("xdotool", QStringList{"key", "--delay", "20"} + keys), 0);
}

// Types `text` with the keyboard, as keys of the server's keymap.
inline void TypeKeys(QWidget& window, const QString& text) {
    const QString id = QString::number(window.winId());
    ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", id}), 0);
    ASSERT_TRUE(support::WaitUntil([&] { return window.isActiveWindow(); })) << "no X focus";
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "20", text}), 0);
}

}  // namespace ohmwise::app::testing
