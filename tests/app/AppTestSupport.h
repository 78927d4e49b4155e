#pragma once
// What the window tests share: waiting on the event loop, and a process bus
// of the test's own.

#include <QApplication>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/Console.h"
#include "app/uMain.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "tests/support/EventLoop.h"

namespace ohmwise::app::testing {

// The console and its window, built and torn down in the order main() uses:
// the console first and last.
class ConsoleWindow : public Console, public TMainFrm {
public:
    explicit ConsoleWindow(WindowOptions options = {})
        : Console(std::move(options)), TMainFrm(static_cast<Console&>(*this)) {}
    QString Translate(const QString& key) const { return Console::Translate(key); }
    // Feeds a chunk as the cable delivers it, and takes one frame.
    void ReceiveAndTick(const uint8_t* data, int32_t length) {
        Pump().OnChunk(data, length);
        Pump().tmr1Timer();
    }
};

using support::ProcessFor;
using support::WaitUntil;

// The session's locale variables as given while it lives; the others of
// LC_ALL, LC_MESSAGES, LANG and LANGUAGE unset. Each test runs in a process
// of its own, and the window reads them when it is built.
class SessionLocale {
public:
    explicit SessionLocale(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : kNames) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
            qunsetenv(name);
        }
        for (const auto& [name, value] : values) qputenv(name, value);
    }
    ~SessionLocale() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    SessionLocale(const SessionLocale&) = delete;
    SessionLocale& operator=(const SessionLocale&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// An empty virtual bus as the process's bus while it lives.
class OwnBus {
public:
    OwnBus() : previous_(platform::hid::InstallBus(bus_)) {}
    ~OwnBus() { platform::hid::InstallBus(previous_); }
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;

    platform::hid::VirtualHidBus& Bus() { return *bus_; }

private:
    std::shared_ptr<platform::hid::VirtualHidBus> bus_ =
        std::make_shared<platform::hid::VirtualHidBus>();
    std::shared_ptr<platform::hid::HidBus> previous_;
};

}  // namespace ohmwise::app::testing
