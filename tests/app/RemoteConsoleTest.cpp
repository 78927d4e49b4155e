// A console reading a meter that another console publishes, through a real
// broker (mosquitto) and the real window on an X server: the publisher is a
// console process of its own on its demo cable, with a sys.ini that
// publishes; the console under test subscribes with Remote=. "Conn" opens
// the meter, the LCD and the table show what the publisher read, the status
// bar names broker and meter, the publisher's end is an unplug and its
// return a replug, and frames payloads that are no meter's change nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/remote/MeterFrames.h"
#include "tests/support/TestBroker.h"
#include "transport/RemoteDevices.h"

namespace ohmwise::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTopic = "lab/dmm1";

// A console process beside the test: a copy of the program in a folder of
// its own (the language files linked), so that its sys.ini is the test's,
// on its demo cable with "Conn" pressed, each start with a journal folder
// of its own (a console ended by a signal would ask about its rows).
class PublishingConsole {
public:
    explicit PublishingConsole(const QString& url) {
        const QString program = folder_.filePath("ohmwise");
        QFile::copy(OHMWISE_CONSOLE, program);
        QFile::setPermissions(program, QFile::permissions(OHMWISE_CONSOLE));
        QFile::link(QFileInfo(OHMWISE_CONSOLE).dir().filePath("Language"),
                    folder_.filePath("Language"));
        QDir(folder_.path()).mkdir("SystemIni");
        QFile settings(folder_.filePath("SystemIni/sys.ini"));
        settings.open(QIODevice::WriteOnly);
        settings.write(("[MQTT]\r\nUrl=" + url + "\r\n").toUtf8());
    }
    ~PublishingConsole() { Stop(); }

    bool Start() {
        state_ = std::make_unique<QTemporaryDir>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state_->path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(folder_.filePath("ohmwise"), {"--demo", "--connect"});
        return process_.waitForStarted(30000);
    }
    // A quit signal, as a service manager ends it.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(30000)) process_.kill();
        process_.waitForFinished();
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<QTemporaryDir> state_;
    QProcess process_;
};

class RemoteConsole : public ::testing::Test {
protected:
    RemoteConsole() {
        QApplication::setApplicationName("Orvel DM");
        started_ = broker_.Start();
        readings_ = std::make_unique<support::TestSubscriber>(broker_, kTopic);
        publisher_ = std::make_unique<PublishingConsole>(broker_.Url(kTopic));
        settings_.Write("[MQTT]\r\nRemote=mqtt://127.0.0.1:" + std::to_string(broker_.Port()) +
                        "/lab/#\r\n");
    }

    void SetUp() override {
        ASSERT_TRUE(started_);
        ASSERT_TRUE(readings_->Ready());
        ASSERT_TRUE(publisher_->Start());
        OpenWindow();
    }

    void OpenWindow() {
        window_ = std::make_unique<ConsoleWindow>(OptionsWithSettings(settings_, "en_US"));
        window_->show();
    }

    // The meter is listed once its publisher says it is online.
    bool Listed() {
        return WaitUntil(
            [&] {
                return window_->DeviceSelector1()
                           .GetDevices(transport::TDeviceModel::DMRemote)
                           .size() == 1;
            },
            30s);
    }
    bool ConnAndRows(qsizetype rows) {
        window_->findChild<QAbstractButton*>("btnConn")->click();
        return window_->StatusText(0) == "Connected" &&
               WaitUntil([&] { return Table().RowCount() >= rows; }, 30s);
    }
    records::RecordTable& Table() { return window_->DM().cdsRecords; }

    // The main values the publisher published, as the table shows them.
    QStringList Published() {
        QStringList values;
        for (const QString& payload : readings_->Payloads(kTopic)) {
            const QJsonObject reading = QJsonDocument::fromJson(payload.toUtf8()).object();
            values << QString::number(reading.value("value").toDouble(), 'f', 2);
        }
        return values;
    }
    // The table's main values from `first` on are, one after the other,
    // readings the publisher published: none is missing between them, none
    // came from elsewhere.
    ::testing::AssertionResult RowsArePublishedReadings(qsizetype first = 0) {
        QStringList rows;
        const int main = records::ColumnOf(records::RecordField::mainValue);
        for (qsizetype row = first; row < Table().RowCount(); ++row)
            rows << Table().Text(row, main);
        if (rows.isEmpty()) return ::testing::AssertionFailure() << "no rows";
        if (!WaitUntil([&] { return Published().size() >= rows.size(); }, 10s))
            return ::testing::AssertionFailure() << "fewer readings published than rows";
        // The readings on their way to the subscriber may trail the rows.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const QStringList published = Published();
            for (qsizetype at = 0; at + rows.size() <= published.size(); ++at) {
                if (published.mid(at, rows.size()) == rows) return ::testing::AssertionSuccess();
            }
            ProcessFor(100ms);
        }
        return ::testing::AssertionFailure()
               << "rows " << rows.join(' ').toStdString() << " (from row " << first
               << ") are no run of the published " << Published().join(' ').toStdString();
    }
    QString Source() { return window_->findChild<QLabel*>("lblSource")->text(); }

    support::TestBroker broker_;
    bool started_ = false;
    // One subscriber: a second of this process would share its client id.
    std::unique_ptr<support::TestSubscriber> readings_;
    std::unique_ptr<PublishingConsole> publisher_;
    SettingsFileScope settings_;
    OwnBus bus_;  // no cable here
    platform::dialogs::ScriptedDialogs dialogs_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(RemoteConsole, ConnReadsTheMeterAnotherConsolePublishes) {
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(ConnAndRows(6));
    EXPECT_TRUE(dialogs_.modalTitles.empty()) << "the only meter opens directly";
    EXPECT_TRUE(RowsArePublishedReadings());
    const int main = records::ColumnOf(records::RecordField::mainValue);
    EXPECT_TRUE(WaitUntil([&] {
        return window_->Lcd().lblMainValue.Caption() ==
               Table().Text(Table().RowCount() - 1, main).toStdString();
    }));

    // The status bar names the broker and the meter by its publisher's info.
    const QStringList infos = support::FirstMessages(broker_, std::string(kTopic) + "/info");
    ASSERT_EQ(infos.size(), 1);
    const QJsonObject info = QJsonDocument::fromJson(infos[0].toUtf8()).object();
    EXPECT_EQ(info.value("program").toString(), "ohmwise");
    EXPECT_EQ(info.value("cable").toString(), "CP2110");
    EXPECT_EQ(info.value("commands").toBool(true), false);
    EXPECT_EQ(Source(), QString("127.0.0.1:%1 lab/dmm1 (%2)")
                            .arg(broker_.Port())
                            .arg(info.value("serial").toString()));

    // A console publishes no commands' way in: its meter's commands are held.
    auto* hold = window_->findChild<QAbstractButton*>("btnHold");
    EXPECT_FALSE(hold->isEnabled());
    EXPECT_EQ(hold->toolTip(), window_->Translate("RemoteNoCommands"));
    auto* readAll = window_->findChild<QAbstractButton*>("btnReadAllData");
    EXPECT_FALSE(readAll->isEnabled());
    EXPECT_EQ(readAll->toolTip(), window_->Translate("RemoteReadAllUnfit"));
    EXPECT_TRUE(dialogs_.informations.empty());
}

// The broker's retained announcements come a moment after the console
// starts: a "Conn" pressed at once (or --connect) still finds the meter,
// and no "no cable" box comes up.
TEST_F(RemoteConsole, AConnAtTheStartWaitsForTheBrokersFirstList) {
    // A window that starts once the meter is online at the broker, so that
    // only the window's own start is timed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return support::FirstMessages(broker_, std::string(kTopic) + "/status") ==
                   QStringList{"online"};
        },
        30s));
    window_.reset();
    OpenWindow();
    ASSERT_TRUE(ConnAndRows(3));
    EXPECT_TRUE(dialogs_.modalTitles.empty());
    EXPECT_TRUE(dialogs_.informations.empty());
    EXPECT_TRUE(Source().contains("lab/dmm1")) << Source().toStdString();
}

TEST_F(RemoteConsole, ThePublishersEndIsAnUnplugAndItsReturnAReplug) {
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(ConnAndRows(3));
    publisher_->Stop();
    ASSERT_TRUE(WaitUntil([&] { return window_->StatusText(0) == "DisConnected"; }, 30s));
    EXPECT_TRUE(Source().isEmpty());
    EXPECT_TRUE(window_->findChild<QAbstractButton*>("btnHold")->isEnabled());

    ASSERT_TRUE(publisher_->Start());
    ASSERT_TRUE(Listed());
    const qsizetype before = Table().RowCount();
    ASSERT_TRUE(ConnAndRows(before + 3));
    EXPECT_TRUE(RowsArePublishedReadings(before));
    for (qsizetype row = 0; row < Table().RowCount(); ++row)
        ASSERT_EQ(Table().Integer(row, 0), row + 1) << "numbered on across the replug";
    EXPECT_TRUE(dialogs_.informations.empty());
}

// Noise, a frame cut off and a message too large for a meter's frames, put
// on the meter's frames topic by a stranger while it streams: the rows stay
// the publisher's readings, and the window reads on.
TEST_F(RemoteConsole, FramesPayloadsThatAreNoMetersChangeNothingShown) {
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(ConnAndRows(2));
    // Frames of another meter, on resistance: a row of theirs would show.
    sim::StandInMeterOptions other;
    other.dialPosition = 5;
    other.seed = 7;
    const auto frames = remote::testing::LiveFrames(6000, other);
    std::vector<uint8_t> tooLarge = remote::testing::Joined(frames);
    ASSERT_GT(tooLarge.size(), 64u * 1024);
    const std::vector<uint8_t> cut(frames[0].begin(), frames[0].end() - 4);
    QTemporaryDir folder;
    const auto file = [&](const char* name, const std::vector<uint8_t>& bytes) {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return folder.filePath(name).toStdString();
    };
    const std::string port = std::to_string(broker_.Port());
    const std::string topic = std::string(kTopic) + "/frames";
    for (const std::vector<std::string>& message :
         {std::vector<std::string>{"-m", "no frames at all"},
          {"-f", file("noise", {0xAB, 0xCD, 0x06, 0x00, 0x02, 0xFF, 0x13, 0x00, 0x00, 0xAB})},
          {"-f", file("large", tooLarge)},
          // Last: the publisher's next frame would make it whole.
          {"-f", file("cut", cut)}}) {
        std::vector<std::string> command{"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t",
                                         topic,           "-q", "1"};
        command.insert(command.end(), message.begin(), message.end());
        ASSERT_EQ(support::ChildProcess::Run(command), 0);
    }
    const qsizetype rows = Table().RowCount();
    ASSERT_TRUE(WaitUntil([&] { return Table().RowCount() >= rows + 5; }, 30s));
    EXPECT_EQ(window_->StatusText(0), "Connected");
    EXPECT_TRUE(RowsArePublishedReadings());
}

}  // namespace
}  // namespace ohmwise::app::testing
