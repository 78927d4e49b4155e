// A cable that another program reads is "in use" for the window: "Conn"
// says so and opens nothing, the cable dialog marks it, and once the other
// program has let go "Conn" takes it. The other program is a console or
// ohmwise-log, a process of its own on a virtual-bus socket of its own, with
// the same cable plugged in there as here: ohmwise-virtual-meter's path and
// serial number, as one physical cable would be seen by two programs.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "launch/LaunchOptions.h"
#include "launch/VirtualDevices.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/VirtualMeterProcess.h"
#include "transport/DeviceLock.h"
#include "transport/ui/frmDeviceSelect.h"

namespace ohmwise::app::testing {
namespace {

enum class OtherProgram { Console, Logger };

// The path ohmwise-virtual-meter's cable has on every bus it is plugged into.
constexpr const char* kSharedCable = "VHID:SOCKET-CP2110";

class CableInUse : public ::testing::TestWithParam<OtherProgram> {
protected:
    void SetUp() override {
        QApplication::setApplicationName("Orvel DM");
        StartOtherProgram();
        otherMeter_ = std::make_unique<support::VirtualMeterProcess>(dir_.filePath("other.sock"));
        ASSERT_TRUE(otherMeter_->Plugged());

        launch::LaunchOptions options;
        options.virtualBusSocket = dir_.filePath("window.sock").toStdString();
        devices_ = launch::VirtualDevices::Install(options);
        WindowOptions language;
        language.language = "en_US";
        window_ = std::make_unique<ConsoleWindow>(language);
        window_->show();
        meter_ = std::make_unique<support::VirtualMeterProcess>(dir_.filePath("window.sock"));
        ASSERT_TRUE(meter_->Plugged());
        // Here as there, the cable is plugged in; the other program opens it.
        ASSERT_TRUE(
            WaitUntil([&] { return transport::CableInUse(Shared()); }, std::chrono::seconds(30)))
            << "the other program did not open the cable";
    }
    void TearDown() override {
        window_.reset();
        meter_.reset();
        devices_.reset();
        EndOtherProgram();
        otherMeter_.reset();
    }

    static transport::THIDDeviceInfo Shared() {
        transport::THIDDeviceInfo cable;
        cable.DevicePath = kSharedCable;
        return cable;
    }

    void StartOtherProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_STATE_HOME", dir_.filePath("other-state"));
        other_.setProcessEnvironment(environment);
        other_.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString socket = dir_.filePath("other.sock");
        if (GetParam() == OtherProgram::Console) {
            other_.start(OHMWISE_CONSOLE, {"--virtual-bus", socket, "--connect"});
        } else {
            other_.start(OHMWISE_LOG, {"--virtual-bus", socket, "--format", "jsonl", "--output",
                                       dir_.filePath("logged.jsonl")});
        }
        ASSERT_TRUE(other_.waitForStarted(30000));
    }
    void EndOtherProgram() {
        if (other_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(other_.processId()), SIGTERM);
        if (!other_.waitForFinished(30000)) other_.kill();
        other_.waitForFinished();
    }

    void ClickConn() {
        auto* conn = window_->findChild<QAbstractButton*>("btnConn");
        ASSERT_NE(conn, nullptr);
        conn->click();
    }

    QTemporaryDir dir_;
    platform::dialogs::ScriptedDialogs dialogs_;
    QProcess other_;
    std::unique_ptr<support::VirtualMeterProcess> otherMeter_;
    std::unique_ptr<launch::VirtualDevices> devices_;
    std::unique_ptr<ConsoleWindow> window_;
    std::unique_ptr<support::VirtualMeterProcess> meter_;
};

TEST_P(CableInUse, ConnSaysSoUntilTheOtherProgramLetsGo) {
    ClickConn();
    ASSERT_EQ(dialogs_.informations.size(), 1u);
    const QString text = window_->Translate("CableInUse");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(dialogs_.informations[0], text.arg(kSharedCable));
    EXPECT_NE(window_->StatusText(0), "Connected");

    EndOtherProgram();
    ASSERT_TRUE(WaitUntil([&] { return !transport::CableInUse(Shared()); }));
    ClickConn();
    EXPECT_EQ(window_->StatusText(0), "Connected");
    EXPECT_EQ(dialogs_.informations.size(), 1u);
}

// With a second cable the dialog asks: the one in use is marked, the free
// one is chosen and connects.
TEST_P(CableInUse, TheCableDialogMarksTheCableInUse) {
    support::VirtualMeterProcess free(dir_.filePath("window.sock"), "vhid:free-cp2110", "FREE0001");
    ASSERT_TRUE(free.Plugged());
    QStringList listed;
    dialogs_.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<transport::TFormDeviceSelect&>(dialog);
        for (int i = 0; i < form.cbbDevs->count(); ++i) listed << form.cbbDevs->itemText(i);
        form.cbbDevs->setCurrentIndex(form.cbbDevs->findText("VHID:FREE-CP2110"));
        form.btnOK->click();
        return dialog.result();
    });
    ClickConn();
    const QString mark = window_->Translate("CableInUseMark");
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_EQ(listed, (QStringList{QString(kSharedCable) + mark, "VHID:FREE-CP2110"}));
    EXPECT_EQ(window_->StatusText(0), "Connected");
    EXPECT_EQ(window_->DeviceSelector1().ActiveDevice().DevicePath, "VHID:FREE-CP2110");
    EXPECT_TRUE(dialogs_.informations.empty());
}

INSTANTIATE_TEST_SUITE_P(Holders, CableInUse,
                         ::testing::Values(OtherProgram::Console, OtherProgram::Logger),
                         [](const ::testing::TestParamInfo<OtherProgram>& info) {
                             return info.param == OtherProgram::Console ? "AnotherConsole"
                                                                        : "TheLogger";
                         });

}  // namespace
}  // namespace ohmwise::app::testing
