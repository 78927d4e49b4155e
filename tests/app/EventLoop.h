#pragma once
// Running the window's event loop in tests until something has happened.

#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace ohmwise::test_support {

// Processes events until `done` holds; false when `limit` passed first.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ohmwise::test_support
