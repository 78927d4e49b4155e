// The console publishing its readings to a broker, as section "MQTT" of its
// settings asks: through the real window, "Conn" pressed, each cable; and
// publishing that cannot go, said in the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/support/TestBroker.h"

namespace {

using namespace ohmwise;
using app::testing::ConsoleWindow;
using app::testing::ProcessFor;
using app::testing::WaitUntil;

constexpr const char* kTopic = "lab/console";

template <typename Chip>
std::shared_ptr<void> PlugChip(platform::hid::VirtualHidBus& bus, const char* serial) {
    typename Chip::Options options;
    options.serialNumber = serial;
    auto chip = std::make_shared<Chip>(std::make_shared<sim::StandInMeter>(), options);
    EXPECT_TRUE(chip->Plug(bus));
    return std::shared_ptr<void>(chip.get(), [chip](void*) { chip->Unplug(); });
}

const struct {
    const char* name;
    const char* serial;
    std::shared_ptr<void> (*plug)(platform::hid::VirtualHidBus& bus, const char* serial);
    const char* kind;  // as the meter's info names the chip
} kCables[] = {
    {"cp2110", "CP5A01", &PlugChip<sim::chips::VirtualCp2110>, "CP2110"},
    {"brisk", "BR7702", &PlugChip<sim::chips::VirtualBrisk>, "Brisk"},
};

class ConsolePublishing : public ::testing::Test {
protected:
    ConsolePublishing() : previous_(platform::hid::InstallBus(bus_)) {
        folders_ = control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
        folders_.settingsFolder = settings_.Folder();
        options_.folders = folders_;
    }
    ~ConsolePublishing() override { platform::hid::InstallBus(previous_); }

    // "Conn" in the window, then streaming until the table has `rows` rows.
    void StreamInTheWindow(qsizetype rows) {
        ConsoleWindow window(options_);
        window.show();
        auto* conn = window.findChild<QAbstractButton*>("btnConn");
        ASSERT_NE(conn, nullptr);
        conn->click();
        ASSERT_EQ(window.StatusText(0), "Connected");
        ASSERT_TRUE(WaitUntil([&] { return window.DM().cdsRecords.RowCount() >= rows; }));
        for (qsizetype row = 0; row < window.DM().cdsRecords.RowCount(); ++row) {
            rowValues_ << window.DM().cdsRecords.Text(
                row, records::ColumnOf(records::RecordField::mainValue));
        }
    }

    std::shared_ptr<platform::hid::VirtualHidBus> bus_ =
        std::make_shared<platform::hid::VirtualHidBus>();
    std::shared_ptr<platform::hid::HidBus> previous_;
    app::testing::SettingsFileScope settings_;
    control::AppFolders folders_;
    app::WindowOptions options_;
    platform::dialogs::ScriptedDialogs dialogs_;
    QStringList rowValues_;
};

TEST_F(ConsolePublishing, EachLiveReadingGoesToTheBrokerTheSettingsName) {
    for (const auto& cable : kCables) {
        SCOPED_TRACE(cable.name);
        rowValues_.clear();
        support::TestBroker broker;
        ASSERT_TRUE(broker.Start());
        support::TestSubscriber subscriber(broker, kTopic);
        ASSERT_TRUE(subscriber.Ready());
        settings_.Write("[MQTT]\r\nUrl=" + broker.Url(kTopic).toStdString() + "\r\n");
        const auto plugged = cable.plug(*bus_, cable.serial);
        StreamInTheWindow(5);
        // The console keeps the section when it saves its settings.
        EXPECT_NE(settings_.Read().find("Url=" + broker.Url(kTopic).toStdString()),
                  std::string::npos);
        // The window has closed: what it recorded has reached the broker.
        ASSERT_TRUE(subscriber.WaitForPayloads(kTopic, rowValues_.size()));
        const QStringList payloads = subscriber.Payloads(kTopic);
        for (qsizetype i = 0; i < rowValues_.size(); ++i) {
            const QJsonObject reading = QJsonDocument::fromJson(payloads[i].toUtf8()).object();
            EXPECT_EQ(reading.value("number").toInt(), i + 1);
            // The demo meter measures numbers only: each row is a reading.
            EXPECT_EQ(QString::number(reading.value("value").toDouble(), 'f', 2), rowValues_[i])
                << payloads[i].toStdString();
            EXPECT_EQ(reading.value("function").toString(), "VDC");
            // The connected cable's name: its serial.
            EXPECT_EQ(reading.value("cable").toString(), cable.serial) << payloads[i].toStdString();
        }
    }
}

// Beside its readings the console says which cable it reads (the retained
// info), whether one is there (the status follows the cable) and sends the
// cable's whole frames, for a console on another machine.
TEST_F(ConsolePublishing, TheInfoNamesTheCableTheStatusFollowsItAndItsFramesGo) {
    for (const auto& cable : kCables) {
        SCOPED_TRACE(cable.name);
        support::TestBroker broker;
        ASSERT_TRUE(broker.Start());
        const std::string topic(kTopic);
        const auto status = [&] {
            const QStringList now = support::FirstMessages(broker, topic + "/status");
            return now.isEmpty() ? QString() : now[0];
        };
        settings_.Write("[MQTT]\r\nUrl=" + broker.Url(kTopic).toStdString() + "\r\n");
        ConsoleWindow window(options_);
        window.show();
        ASSERT_TRUE(WaitUntil([&] { return status() == "offline"; })) << "before a cable";

        auto plugged = cable.plug(*bus_, cable.serial);
        window.findChild<QAbstractButton*>("btnConn")->click();
        ASSERT_EQ(window.StatusText(0), "Connected");
        ASSERT_TRUE(WaitUntil([&] { return status() == "online"; }));
        const QStringList infos = support::FirstMessages(broker, topic + "/info");
        ASSERT_EQ(infos.size(), 1);
        const QJsonObject info = QJsonDocument::fromJson(infos[0].toUtf8()).object();
        EXPECT_EQ(info.value("cable").toString(), cable.kind);
        EXPECT_EQ(info.value("serial").toString(), cable.serial);
        EXPECT_EQ(info.value("program").toString(), "ohmwise");
        EXPECT_EQ(info.value("version").toString(), OHMWISE_VERSION);
        EXPECT_EQ(info.value("commands"), QJsonValue(false));

        // Each frames payload is one whole frame with its sum, as the cable
        // brought it: AB CD, the length, payload and checksum.
        const QStringList frames = support::FirstMessages(broker, topic + "/frames", 3, "%x");
        ASSERT_EQ(frames.size(), 3);
        for (const QString& hex : frames) {
            const QByteArray frame = QByteArray::fromHex(hex.toLatin1());
            ASSERT_GE(frame.size(), 6) << hex.toStdString();
            EXPECT_TRUE(frame.startsWith("\xAB\xCD")) << hex.toStdString();
            const int length = uint8_t(frame[2]) | uint8_t(frame[3]) << 8;
            EXPECT_EQ(frame.size(), length + 4) << hex.toStdString();
        }

        plugged.reset();  // the cable pulled
        ASSERT_TRUE(WaitUntil([&] { return window.StatusText(0) == "DisConnected"; }));
        EXPECT_TRUE(WaitUntil([&] { return status() == "offline"; })) << "after the cable";
    }
}

TEST_F(ConsolePublishing, WithoutTheSettingNothingIsPublished) {
    support::TestBroker broker;
    ASSERT_TRUE(broker.Start());
    support::TestSubscriber subscriber(broker, "#");
    ASSERT_TRUE(subscriber.Ready());
    const auto plugged = kCables[0].plug(*bus_, kCables[0].serial);
    StreamInTheWindow(5);
    ProcessFor(std::chrono::milliseconds(300));
    EXPECT_EQ(subscriber.Lines().filter("ohmwise-test/probe").size(), subscriber.Lines().size())
        << subscriber.Lines().join('\n').toStdString();
}

// Publishing that the settings ask for but that is off is said in the
// window, once, not only on standard error: a password file that is
// missing, a broker that nobody answers for (tried again meanwhile).
TEST_F(ConsolePublishing, PublishingThatIsOffIsShownInTheWindowOnce) {
    const std::string away = "mqtt://127.0.0.1:" + std::to_string(support::FreeLoopbackPort());
    const struct {
        const char* name;
        std::string section;
        std::string said;
    } kCases[] = {
        {"missing password file",
         "Url=" + away + "/lab\r\nUser=lab\r\nPasswordFile=" + settings_.Folder() + "none\r\n",
         "cannot read the MQTT password file " + settings_.Folder() + "none"},
        {"no broker", "Url=" + away + "/lab\r\n", " is away ("},
    };
    for (const auto& off : kCases) {
        SCOPED_TRACE(off.name);
        dialogs_.informations.clear();
        settings_.Write("[MQTT]\r\n" + off.section);
        ConsoleWindow window(options_);
        window.show();
        ASSERT_TRUE(WaitUntil([&] { return !dialogs_.informations.empty(); }));
        ProcessFor(std::chrono::milliseconds(1500));
        ASSERT_EQ(dialogs_.informations.size(), 1u);
        EXPECT_TRUE(dialogs_.informations[0].contains(QString::fromStdString(off.said)))
            << dialogs_.informations[0].toStdString();
    }
}

}  // namespace
