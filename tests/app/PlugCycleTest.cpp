// 200 unplug/replug cycles of a streaming cable, each followed by a click on
// "Conn", through the real window: no hang, no second message, streaming
// resumes every time, and the process ends with the descriptors and threads
// it had after the first cycle. Once with the demo cable of the window's own
// process, once with a cable served by a device process over the
// virtual-bus socket (ohmwise-virtual-meter), which is pulled by closing its
// connection and replugged by connecting again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/uMain.h"
#include "launch/LaunchOptions.h"
#include "launch/VirtualDevices.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ProcessCounters.h"

namespace {

using namespace ohmwise;
using ohmwise::app::testing::ConsoleWindow;

constexpr int kCycles = 200;

// Qt's own worker threads for tall fills start with the window's first
// paints and end after 30 idle seconds, each with the descriptor of its
// event loop's wake-up. They are not the console's: both counts of this
// process leave them out.
int CountDescriptors(qint64 pid = 0) {
    if (pid) return support::OpenDescriptors(pid);
    return support::OpenDescriptors() - support::QtPoolThreads();
}

int CountThreads(qint64 pid = 0) {
    if (pid) return support::Threads(pid);
    return support::Threads() - support::QtPoolThreads();
}

using app::testing::WaitUntil;

class WindowPlugCycles : public ::testing::Test {
protected:
    WindowPlugCycles() : WindowPlugCycles(DemoOptions()) {}
    explicit WindowPlugCycles(const launch::LaunchOptions& options) {
        QApplication::setApplicationName("Orvel DM");
        previous_ = platform::hid::InstallBus(std::make_shared<platform::hid::VirtualHidBus>());
        devices_ = launch::VirtualDevices::Install(options);
        window_ = std::make_unique<ConsoleWindow>();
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
               WaitUntil([&] { return window_->DM().cdsRecords.RowCount() > rows; });
    }

    bool Disconnected() {
        return WaitUntil([&] { return window_->StatusText(0) == "DisConnected"; });
    }

    // Rows kept coming in order across every cycle.
    void ExpectRowsInOrder() {
        const auto& table = window_->DM().cdsRecords;
        for (qsizetype row = 0; row < table.RowCount(); ++row) {
            ASSERT_EQ(table.Integer(row, 0), row + 1);
        }
    }

    // kCycles times: "Conn" and a row, `pull`, "DisConnected", `replug`;
    // then "Conn" once more. `settled` runs after the first cycle, when what
    // lives as long as the bus has started. Afterwards: no message, every
    // row in order, and this process back at that moment's descriptors and
    // threads.
    void RunCycles(const std::function<bool()>& pull, const std::function<bool()>& replug,
                   const std::function<void()>& settled = {}) {
        int fds = -1;
        int threads = -1;
        for (int cycle = 0; cycle <= kCycles; ++cycle) {
            SCOPED_TRACE(cycle);
            ASSERT_TRUE(ClickConnAndStream());
            if (cycle == 1) {
                // The pulled cable's device and read thread go from the
                // event loop once their last hand-over has unwound, which
                // may be after the first row of the new connection: a few
                // more rows let them go before the count.
                const auto rows = window_->DM().cdsRecords.RowCount();
                ASSERT_TRUE(
                    WaitUntil([&] { return window_->DM().cdsRecords.RowCount() >= rows + 3; }));
                fds = CountDescriptors();
                threads = CountThreads();
                if (settled) settled();
            }
            if (cycle == kCycles) break;
            ASSERT_TRUE(pull());
            ASSERT_TRUE(Disconnected());
            ASSERT_TRUE(replug());
        }
        EXPECT_TRUE(dialogs_.informations.empty());
        ExpectRowsInOrder();
        EXPECT_TRUE(
            WaitUntil([&] { return CountDescriptors() == fds && CountThreads() == threads; },
                      std::chrono::seconds(5)))
            << "descriptors " << fds << " -> " << CountDescriptors() << ", threads " << threads
            << " -> " << CountThreads();
    }

    platform::dialogs::ScriptedDialogs dialogs_;
    std::unique_ptr<launch::VirtualDevices> devices_;
    std::unique_ptr<ConsoleWindow> window_;

private:
    static launch::LaunchOptions DemoOptions() {
        launch::LaunchOptions options;
        options.demo = true;
        return options;
    }

    std::shared_ptr<platform::hid::HidBus> previous_;
};

TEST_F(WindowPlugCycles, TwoHundredUnplugReplugCyclesWithConnAfterEach) {
    auto& cable = *devices_->DemoCable();
    RunCycles(
        [&] {
            cable.Unplug();
            return true;
        },
        [&] { return cable.Plug(devices_->Bus()); });
}

// The folder of the bus socket, made before the window starts listening in it.
struct SocketFolder {
    QTemporaryDir folder;
    QString SocketPath() const { return folder.filePath("bus.sock"); }
};

// The window started with a virtual-bus socket, and the cable in a process
// of its own that is told on its standard input to pull and replug.
class SocketPlugCycles : private SocketFolder, public WindowPlugCycles {
protected:
    SocketPlugCycles() : WindowPlugCycles(SocketOptions(SocketPath())) {
        meter_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        meter_.start(OHMWISE_VIRTUAL_METER, {SocketPath()});
    }
    ~SocketPlugCycles() override {
        meter_.closeWriteChannel();
        if (!meter_.waitForFinished(5000)) meter_.kill();
        meter_.waitForFinished();
    }

    // Sends a command and waits for the device's report of it.
    bool Tell(const char* command, const QString& expected) {
        meter_.write(QByteArray(command) + '\n');
        return NextLine().startsWith(expected);
    }
    QString NextLine() {
        WaitUntil([&] { return meter_.canReadLine() || meter_.state() == QProcess::NotRunning; });
        return QString::fromUtf8(meter_.readLine()).trimmed();
    }

    QProcess meter_;

private:
    static launch::LaunchOptions SocketOptions(const QString& socketPath) {
        launch::LaunchOptions options;
        options.virtualBusSocket = socketPath.toStdString();
        return options;
    }
};

TEST_F(SocketPlugCycles, TwoHundredUnplugReplugCyclesOfADeviceProcess) {
    ASSERT_TRUE(meter_.waitForStarted());
    ASSERT_TRUE(NextLine().startsWith("plugged vhid:socket-cp2110"));
    int meterFds = -1;
    int meterThreads = -1;
    RunCycles([&] { return Tell("unplug", "unplugged"); },
              [&] { return Tell("plug", "plugged vhid:socket-cp2110"); },
              [&] {
                  meterFds = CountDescriptors(meter_.processId());
                  meterThreads = CountThreads(meter_.processId());
              });
    if (HasFatalFailure()) return;
    EXPECT_EQ(CountDescriptors(meter_.processId()), meterFds) << "device process descriptors";
    EXPECT_EQ(CountThreads(meter_.processId()), meterThreads) << "device process threads";
}

}  // namespace
