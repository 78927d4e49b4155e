#pragma once
// Waiting on the event loop: until something holds, or for a while.

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace ohmwise::support {

// Runs the event loop until `done` holds or `limit` has passed.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs the event loop for `time`, whatever happens meanwhile.
inline void ProcessFor(std::chrono::milliseconds time) {
    WaitUntil([] { return false; }, time);
}

}  // namespace ohmwise::support
