#pragma once
// What the window tests share: waiting on the event loop, and a process bus
// of the test's own.

#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::app::testing {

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

// An empty virtual bus as the process's bus while it lives.
class OwnBus {
public:
    OwnBus()
        : previous_(platform::hid::InstallBus(std::make_shared<platform::hid::VirtualHidBus>())) {}
    ~OwnBus() { platform::hid::InstallBus(previous_); }
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;

private:
    std::shared_ptr<platform::hid::HidBus> previous_;
};

}  // namespace ohmwise::app::testing
