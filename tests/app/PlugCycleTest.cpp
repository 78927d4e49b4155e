// 200 unplug/replug cycles of the demo cable while it streams, each followed
// by a click on "Conn", through the real window: no hang, no second message,
// streaming resumes every time, and the process ends with the descriptors and
// threads it had after the first cycle.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "app/LaunchOptions.h"
#include "app/uMain.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/HidBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"

namespace {

using namespace ohmwise;

constexpr int kCycles = 200;

int CountEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

bool ProcessUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WindowPlugCycles : public ::testing::Test {
protected:
    WindowPlugCycles() {
        QApplication::setApplicationName("Orvel DM");
        previous_ = platform::hid::InstallBus(std::make_shared<platform::hid::VirtualHidBus>());
        app::LaunchOptions options;
        options.demo = true;
        devices_ = app::VirtualDevices::Install(options);
        window_ = std::make_unique<TMainFrm>();
        window_->show();
    }
    ~WindowPlugCycles() override {
        window_.reset();
        devices_.reset();
        platform::hid::InstallBus(previous_);
    }

    // "Conn" clicked as a person does, then one more row.
    bool ClickConnAndStream() {
        auto* conn = window_->findChild<QAbstractButton*>("btnConn");
        if (!conn) return false;
        const auto rows = window_->DM().cdsRecords.RowCount();
        conn->click();
        return window_->StatusText(0) == "Connected" &&
               ProcessUntil([&] { return window_->DM().cdsRecords.RowCount() > rows; });
    }

    platform::dialogs::ScriptedDialogs dialogs_;
    std::unique_ptr<app::VirtualDevices> devices_;
    std::unique_ptr<TMainFrm> window_;

private:
    std::shared_ptr<platform::hid::HidBus> previous_;
};

TEST_F(WindowPlugCycles, TwoHundredUnplugReplugCyclesWithConnAfterEach) {
    auto& cable = *devices_->DemoCable();
    int fds = -1;
    int threads = -1;
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(ClickConnAndStream());
        if (cycle == 1) {
            fds = CountEntries("/proc/self/fd");
            threads = CountEntries("/proc/self/task");
        }
        if (cycle == kCycles) break;
        cable.Unplug();
        ASSERT_TRUE(ProcessUntil([&] { return window_->StatusText(0) == "DisConnected"; }));
        ASSERT_TRUE(cable.Plug(devices_->Bus()));
    }
    EXPECT_TRUE(dialogs_.informations.empty());
    // Rows kept coming in order across every cycle.
    const auto& table = window_->DM().cdsRecords;
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        ASSERT_EQ(table.Integer(row, 0), row + 1);
    }
    EXPECT_TRUE(ProcessUntil(
        [&] {
            return CountEntries("/proc/self/fd") == fds &&
                   CountEntries("/proc/self/task") == threads;
        },
        std::chrono::seconds(5)))
        << "descriptors " << fds << " -> " << CountEntries("/proc/self/fd") << ", threads "
        << threads << " -> " << CountEntries("/proc/self/task");
}

}  // namespace
