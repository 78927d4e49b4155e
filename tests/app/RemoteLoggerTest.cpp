// A console reading the meter an ohmwise-log on another machine serves,
// end to end: a real broker (mosquitto), the logger as a process of its own
// logging a virtual cable (ohmwise-virtual-meter over its --virtual-bus),
// and the real window on an X server with Remote= in its sys.ini. "Conn"
// opens the meter and shows what the logger logs; the window's Hold reaches
// the meter only when the logger takes commands; what a stranger publishes
// to the commands topic instead of a frame is dropped and counted by the
// logger.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "control/CommandCatalogue.h"
#include "link/LinkFrame.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/logger/LoggerProcess.h"
#include "tests/publish/MqttProbe.h"

namespace ohmwise::app::testing {
namespace {

using namespace std::chrono_literals;
using logger::testing::LoggerProcess;
using logger::testing::VirtualMeter;

constexpr const char* kTopic = "lab/dmm1";
constexpr const char* kCommands = "lab/dmm1/commands";

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class LoggerToConsole : public ::testing::Test {
protected:
    LoggerToConsole() {
        QApplication::setApplicationName("Orvel DM");
        started_ = broker_.Start();
        settings_.Write("[MQTT]\r\nRemote=mqtt://127.0.0.1:" + std::to_string(broker_.Port()) +
                        "/lab/#\r\n");
    }
    ~LoggerToConsole() override {
        // The window first: its session lets the meter go while the logger
        // still serves it.
        window_.reset();
        if (logger_) {
            logger_->Signal(SIGINT);
            logger_->Finish();
        }
    }

    // The logger on its virtual cable, logging CSV to its standard output,
    // and the window.
    void Start(bool acceptCommands) {
        ASSERT_TRUE(started_);
        QStringList arguments{"--virtual-bus", folder_.filePath("bus.sock"), "--mqtt",
                              broker_.Url(kTopic)};
        if (acceptCommands) arguments << "--accept-commands";
        logger_ = std::make_unique<LoggerProcess>(arguments);
        ASSERT_TRUE(logger_->WaitForErr("waiting for a cable")) << Err();
        meter_ =
            std::make_unique<VirtualMeter>(folder_.filePath("bus.sock"), "vhid:e2e-1", "E2E00001");
        ASSERT_TRUE(meter_->NextLine().startsWith("plugged"));
        ASSERT_TRUE(logger_->WaitForLines(3)) << Err();

        window_ = std::make_unique<ConsoleWindow>(OptionsWithSettings(settings_, "en_US"));
        window_->show();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return window_->DeviceSelector1()
                           .GetDevices(transport::TDeviceModel::DMRemote)
                           .size() == 1;
            },
            30s));
        window_->findChild<QAbstractButton*>("btnConn")->click();
        ASSERT_EQ(window_->StatusText(0), "Connected");
        ASSERT_TRUE(WaitUntil([&] { return Table().RowCount() >= 5; }, 30s));
    }

    std::string Err() { return logger_->Err().join('\n').toStdString(); }
    records::RecordTable& Table() { return window_->DM().cdsRecords; }
    QAbstractButton* Hold() { return window_->findChild<QAbstractButton*>("btnHold"); }
    bool Holding() { return window_->Lcd().lblHold.Visible(); }
    bool RowsGrowBy(qsizetype rows) {
        const qsizetype before = Table().RowCount();
        return WaitUntil([&] { return Table().RowCount() >= before + rows; }, 30s);
    }

    // The table's rows from the first on, main value and unit, are one run
    // of the logger's CSV lines: the same readings, none missing between
    // them, none from elsewhere.
    ::testing::AssertionResult RowsAreLoggedReadings() {
        const int value = records::ColumnOf(records::RecordField::mainValue);
        const int unit = records::ColumnOf(records::RecordField::mainUnit);
        QStringList rows;
        for (qsizetype row = 0; row < Table().RowCount(); ++row)
            rows << Table().Text(row, value) + ' ' + Table().Text(row, unit);
        // The logger writes its lines within a second of each reading.
        for (int attempt = 0; attempt < 30; ++attempt) {
            QStringList logged;
            for (const QString& line : logger_->Out().mid(1)) {
                const QStringList fields = line.split(',');
                if (fields.size() > 5) logged << fields[4] + ' ' + fields[5];
            }
            for (qsizetype at = 0; at + rows.size() <= logged.size(); ++at) {
                if (logged.mid(at, rows.size()) == rows) return ::testing::AssertionSuccess();
            }
            ProcessFor(100ms);
        }
        return ::testing::AssertionFailure()
               << "rows " << rows.join(", ").toStdString() << " are no run of the logger's lines";
    }

    support::TestBroker broker_;
    bool started_ = false;
    QTemporaryDir folder_;
    SettingsFileScope settings_;
    OwnBus bus_;  // no cable in this process: the meter is the logger's
    platform::dialogs::ScriptedDialogs dialogs_;
    std::unique_ptr<LoggerProcess> logger_;
    std::unique_ptr<VirtualMeter> meter_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(LoggerToConsole, TheWindowShowsTheLoggersReadingsAndItsHoldReachesTheMeter) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_TRUE(dialogs_.modalTitles.empty()) << "the only meter opens directly";
    EXPECT_TRUE(RowsAreLoggedReadings());
    const int value = records::ColumnOf(records::RecordField::mainValue);
    EXPECT_TRUE(WaitUntil([&] {
        return window_->Lcd().lblMainValue.Caption() ==
               Table().Text(Table().RowCount() - 1, value).toStdString();
    }));

    // The logger takes commands: the window's Hold goes to the meter, and
    // its readings come back held.
    ASSERT_TRUE(Hold()->isEnabled());
    EXPECT_FALSE(Holding());
    Hold()->click();
    ASSERT_TRUE(WaitUntil([&] { return Holding(); }, 20s)) << Err();

    // A stranger's messages: a Hold cut in two, and a frame of a code the
    // console never sends. Dropped and counted by the logger: had the two
    // halves reached the meter, its frame cutter would have made them one
    // Hold again, and it would hold no more.
    publish::testing::MqttProbe stranger(broker_.Port(), {});
    ASSERT_TRUE(stranger.Settled());
    const std::string hold = Text(control::FixedFrame(control::FixedCommand::HoldKey));
    ASSERT_TRUE(stranger.Publish(kCommands, hold.substr(0, 5)));
    ASSERT_TRUE(stranger.Publish(kCommands, hold.substr(5)));
    ASSERT_TRUE(stranger.Publish(kCommands, Text(link::BuildFrame({0x55, 0x5A}))));
    ASSERT_TRUE(logger_->WaitForErr("(3 dropped so far)")) << Err();
    EXPECT_TRUE(logger_->Err().join('\n').contains("dropped a command: truncated: 5 of 8 bytes"))
        << Err();
    EXPECT_TRUE(RowsGrowBy(5));
    EXPECT_TRUE(Holding());
    EXPECT_EQ(window_->StatusText(0), "Connected");
    EXPECT_TRUE(RowsAreLoggedReadings());
    EXPECT_TRUE(dialogs_.informations.empty());
}

// Import pauses a meter on a cable and leaves it paused; a meter on another
// machine streams for its logger too, whose log would stop there.
TEST_F(LoggerToConsole, AFileCommandOfTheWindowPausesNoLoggersMeter) {
    Start(/*acceptCommands=*/true);
    const QString file = folder_.filePath("rows.csv");
    dialogs_.fileNames.push_back(file);
    window_->findChild<QAbstractButton*>("sbBtnSave")->click();
    ASSERT_TRUE(QFile::exists(file));
    dialogs_.fileNames.push_back(file);
    window_->findChild<QAbstractButton*>("spBtnImport")->click();
    const qsizetype logged = logger_->Out().size();
    EXPECT_TRUE(WaitUntil([&] { return logger_->Out().size() >= logged + 10; }, 30s))
        << "the logger's meter stopped: " << Err();
    EXPECT_TRUE(RowsGrowBy(10));
}

TEST_F(LoggerToConsole, ALoggerThatTakesNoCommandsKeepsTheMeterToItself) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    EXPECT_TRUE(RowsAreLoggedReadings());
    // The window knows from the logger's info, and holds its Hold.
    EXPECT_FALSE(Hold()->isEnabled());
    EXPECT_EQ(Hold()->toolTip(), window_->Translate("RemoteNoCommands"));
    Hold()->click();
    // A client that sends anyway reaches nobody: the logger never listened.
    publish::testing::MqttProbe stranger(broker_.Port(), {});
    ASSERT_TRUE(stranger.Settled());
    ASSERT_TRUE(
        stranger.Publish(kCommands, Text(control::FixedFrame(control::FixedCommand::HoldKey))));
    ASSERT_TRUE(RowsGrowBy(15));
    EXPECT_FALSE(Holding());
    EXPECT_TRUE(RowsAreLoggedReadings());
    EXPECT_FALSE(broker_.Log().contains(" 1 lab/dmm1/commands")) << broker_.Log().toStdString();
}

}  // namespace
}  // namespace ohmwise::app::testing
