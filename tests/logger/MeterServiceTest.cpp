// ohmwise-log serving its meter to other machines through a real broker:
// the cable's frames, its retained info and the status that follows the
// cable while the broker connection stays; command frames that reach the
// meter only with --accept-commands and only when well formed; Home
// Assistant's configuration that follows the function's unit. The test's
// own MQTT clients are mosquitto_sub and mosquitto_pub in processes of their
// own: a client thread in this process would make each start of the logger
// a fork of several threads, which ThreadSanitizer cannot follow.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <string>
#include <vector>

#include "control/CommandCatalogue.h"
#include "decode/StatusFlags.h"
#include "link/LinkFrame.h"
#include "publish/LiveReading.h"
#include "publish/MeterInfo.h"
#include "publish/ReadingText.h"
#include "session/MeterSession.h"
#include "tests/logger/LoggerProcess.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::logger::testing {
namespace {

using support::TestBroker;
using support::TestSubscriber;

constexpr const char* kTopic = "lab/dmm1";
const QString kFrames = QString(kTopic) + "/frames";
const QString kStatus = QString(kTopic) + "/status";
const std::string kInfo = std::string(kTopic) + "/info";
const std::string kCommands = std::string(kTopic) + "/commands";

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string Err(LoggerProcess& logger) {
    return logger.Err().join('\n').toStdString();
}

// Exactly one link frame whose sum holds, nothing around it: what the
// meter's own frame cutter takes as one frame without sliding over a byte.
bool OneWholeFrame(const std::string& payload) {
    link::FrameScanner scanner;
    scanner.Feed({reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
    size_t slid = 0;
    const auto frame = scanner.Next(&slid);
    return frame && slid == 0 && scanner.Pending() == 0;
}

// The meter's readings as this project's decoders read them out of the
// frames a logger published, in order; each frame read once.
class PublishedReadings {
public:
    const std::vector<decode::Reading>& Of(const std::vector<std::string>& frames) {
        for (; read_ < frames.size(); ++read_) {
            const std::string& frame = frames[read_];
            session_.Pump().OnChunk(reinterpret_cast<const uint8_t*>(frame.data()),
                                    static_cast<int32_t>(frame.size()));
            session_.Pump().TakeWaitingFrames();
        }
        return readings_;
    }

private:
    std::vector<decode::Reading> readings_;
    session::MeterSession session_{
        {.liveReading = [this](const decode::Reading& reading) { readings_.push_back(reading); }}};
    size_t read_ = 0;
};

// A JSON line without its time: the decoders here stamp a reading when
// they read it, the logger when it did.
QJsonObject Untimed(const QString& line) {
    QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
    object.remove("time");
    return object;
}

int Holding(const std::vector<decode::Reading>& readings) {
    return static_cast<int>(std::count_if(readings.begin(), readings.end(), [](const auto& r) {
        return r.Flag(decode::StatusFlag::Hold);
    }));
}

// The payloads of a subscriber that shows them in hex, as bytes.
std::vector<std::string> Bytes(const QStringList& hex) {
    std::vector<std::string> payloads;
    for (const QString& payload : hex)
        payloads.push_back(QByteArray::fromHex(payload.toLatin1()).toStdString());
    return payloads;
}

// The message the broker keeps for `topic`, as a new subscriber gets it
// first; empty when it keeps none.
std::string Retained(const TestBroker& broker, const std::string& topic) {
    const QStringList first = support::FirstMessages(broker, topic, 1, "%r %p", 2);
    if (first.isEmpty() || !first[0].startsWith("1 ")) return {};
    return first[0].mid(2).toStdString();
}

// One message to `topic`, any bytes, by a client of its own.
void Send(const TestBroker& broker, const std::string& topic, const std::string& payload) {
    QTemporaryDir folder;
    const std::string file = folder.filePath("payload").toStdString();
    ASSERT_TRUE(support::WriteFile(file, payload));
    ASSERT_EQ(support::ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                          std::to_string(broker.Port()), "-t", topic, "-q", "1",
                                          "-f", file}),
              0);
}

QString Version() {
    LoggerProcess version({"--version"});
    version.Finish();
    return version.Out().value(0).section(' ', 1);
}

std::optional<publish::MeterInfo> RetainedInfo(const TestBroker& broker) {
    const std::string retained = Retained(broker, kInfo);
    std::string why;
    auto info = publish::ParseMeterInfo(retained, &why);
    EXPECT_TRUE(info) << why << ": " << retained;
    return info;
}

TEST(MeterService, FramesInfoAndAStatusThatFollowsTheCable) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, QString(kTopic) + "/#", TestSubscriber::Payload::Hex);
    ASSERT_TRUE(subscriber.Ready());
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--virtual-bus", socket, "--format", "jsonl", "--mqtt",
                          broker.Url(kTopic), "--accept-commands"});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable")) << Err(logger);
    VirtualMeter meter(socket, "vhid:serve-1", "SERVE0001");
    ASSERT_TRUE(meter.NextLine().startsWith("plugged"));
    ASSERT_TRUE(logger.WaitForLines(10)) << Err(logger);

    // What the meter is, retained for whoever comes later.
    const auto info = RetainedInfo(broker);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (publish::MeterInfo{publish::CableKind::Cp2110, "SERVE0001", "ohmwise-log",
                                         Version().toStdString(), true}));
    const auto status = [&] {
        return QString::fromStdString(Bytes(subscriber.Payloads(kStatus)).back());
    };
    ASSERT_TRUE(
        WaitUntil([&] { return !subscriber.Payloads(kStatus).isEmpty() && status() == "online"; }));
    const qsizetype statusesBefore = subscriber.Payloads(kStatus).size();

    // Pulled: "offline", retained, while the logger stays connected; a
    // command for it meanwhile reaches nobody, then or later.
    ASSERT_TRUE(meter.Tell("unplug", "unplugged"));
    ASSERT_TRUE(logger.WaitForErr("is gone; waiting")) << Err(logger);
    EXPECT_TRUE(WaitUntil([&] { return status() == "offline"; }));
    EXPECT_EQ(Retained(broker, kStatus.toStdString()), "offline");
    Send(broker, kCommands, Text(control::FixedFrame(control::FixedCommand::HoldKey)));
    EXPECT_TRUE(logger.WaitForErr("dropped a command: the cable is away (1 dropped so far)"))
        << Err(logger);
    const qsizetype beforeReplug = logger.Out().size();
    ASSERT_TRUE(meter.Tell("plug", "plugged"));
    ASSERT_TRUE(logger.WaitForErr("is back; logging goes on")) << Err(logger);
    EXPECT_TRUE(WaitUntil([&] { return status() == "online"; }));
    ASSERT_TRUE(logger.WaitForLines(beforeReplug + 10)) << Err(logger);
    logger.Signal(SIGINT);
    ASSERT_EQ(logger.Finish(), 0) << Err(logger);
    // The logger's last messages were acknowledged before it ended: they
    // reach the subscriber before the probe of a new Ready.
    ASSERT_TRUE(subscriber.Ready());

    // One connection all along: each status came from the logger itself,
    // not from a last will, each change once.
    const QString log = broker.Log();
    EXPECT_EQ(log.count(" as ohmwise-") - log.count(" as ohmwise-test-"), 1) << log.toStdString();
    EXPECT_EQ(Bytes(subscriber.Payloads(kStatus).mid(statusesBefore)),
              (std::vector<std::string>{"offline", "online", "offline"}));

    // Every frame whole; their readings, read by this project's decoders,
    // are the logged lines in order, number for number: all of them but
    // the first ones should the cable have been quicker than the broker's
    // welcome (frames are not kept for a broker that is not there).
    const std::vector<std::string> frames = Bytes(subscriber.Payloads(kFrames));
    for (const std::string& frame : frames) EXPECT_TRUE(OneWholeFrame(frame)) << frame.size();
    const std::vector<decode::Reading> readings = PublishedReadings().Of(frames);
    const QStringList lines = logger.Out();
    ASSERT_LE(readings.size(), static_cast<size_t>(lines.size()));
    ASSERT_GE(readings.size(), static_cast<size_t>(lines.size() - 5));
    const qsizetype before = lines.size() - static_cast<qsizetype>(readings.size());
    for (size_t i = 0; i < readings.size(); ++i) {
        const QString& line = lines[before + static_cast<qsizetype>(i)];
        publish::LiveReading reading = publish::ReadingOf(readings[i], before + i + 1);
        reading.cable = "SERVE0001";
        EXPECT_EQ(Untimed(QString::fromStdString(publish::JsonLine(reading))), Untimed(line))
            << line.toStdString();
    }
    EXPECT_EQ(Holding(readings), 0);
}

// What a publisher may send instead of a frame the console would send.
struct BadCommand {
    const char* what;
    std::string payload;
};

// The first and the last are the ones the logger names (the others are
// summed up with them).
std::vector<BadCommand> BadCommands() {
    const std::string hold = Text(control::FixedFrame(control::FixedCommand::HoldKey));
    const std::string start = Text(control::FixedFrame(control::FixedCommand::StartStream));
    std::string badSum = hold;
    badSum.back() = static_cast<char>(badSum.back() ^ 0x01);
    // All but the checksum and the code would make the meter hold if they
    // went to the cable: its frame cutter finds the Hold in them.
    return {
        {"bad checksum", badSum},
        {"truncated", hold.substr(0, 6)},
        {"two frames", hold + start},
        {"garbage before a frame", "\x13\x37" + hold},
        {"bytes after the frame", hold + std::string(2, '\0')},
        {"an unknown code", Text(link::BuildFrame({0x55, 0x5A}))},
    };
}

TEST(MeterService, CommandsReachTheMeterOnlyWithAcceptCommandsAndOnlyWhole) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "--accept-commands" : "without --accept-commands");
        TestBroker broker;
        ASSERT_TRUE(broker.Start());
        TestSubscriber subscriber(broker, kFrames, TestSubscriber::Payload::Hex);
        ASSERT_TRUE(subscriber.Ready());
        const auto frames = [&] { return Bytes(subscriber.Payloads(kFrames)); };
        QStringList arguments{"--demo", "--demo-period",   "20", "--format", "jsonl",
                              "--mqtt", broker.Url(kTopic)};
        if (accept) arguments << "--accept-commands";
        LoggerProcess logger(arguments);
        ASSERT_TRUE(logger.WaitForLines(5)) << Err(logger);
        const auto info = RetainedInfo(broker);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->commands, accept);
        const QString subscription = QString(" 1 ") + kCommands.c_str();
        if (accept) {
            ASSERT_TRUE(WaitUntil([&] { return broker.Log().contains(subscription); }))
                << broker.Log().toStdString();
        }

        if (accept) {
            // Each dropped and counted: the first said at once with its
            // reason, the others held back for a second and summed up,
            // with the last one's reason.
            const std::vector<BadCommand> bad = BadCommands();
            for (const BadCommand& command : bad) {
                SCOPED_TRACE(command.what);
                Send(broker, kCommands, command.payload);
            }
            const QString all = QString("(%1 dropped so far)").arg(bad.size());
            ASSERT_TRUE(logger.WaitForErr(all)) << Err(logger);
            EXPECT_EQ(
                logger.Err().filter("dropped"),
                (QStringList{"ohmwise-log: dropped a command: bad checksum (1 dropped so far)",
                             QString("ohmwise-log: dropped %1 more commands ").arg(bad.size() - 1) +
                                 all + "; the last: 0x55 is no command the console sends"}));
            // A flood is counted, not said line for line.
            ASSERT_EQ(support::ChildProcess::Run(
                          {"sh", "-c",
                           "yes flood | head -n 200 | mosquitto_pub -h 127.0.0.1 -p " +
                               std::to_string(broker.Port()) + " -t " + kCommands + " -q 1 -l"}),
                      0);
            ASSERT_TRUE(logger.WaitForErr(QString("(%1 dropped so far)").arg(bad.size() + 200)))
                << Err(logger);
            EXPECT_LE(logger.Err().filter("dropped").size(), 5) << Err(logger);
        }
        // None of them reached the meter: it holds no reading.
        PublishedReadings readings;
        qsizetype sent = logger.Out().size();
        ASSERT_TRUE(logger.WaitForLines(sent + 10)) << Err(logger);
        EXPECT_EQ(Holding(readings.Of(frames())), 0);

        // The console's own Hold: the meter holds only when the logger
        // takes commands.
        Send(broker, kCommands, Text(control::FixedFrame(control::FixedCommand::HoldKey)));
        sent = logger.Out().size();
        // Forty readings later (0.8 s) the meter has long had it, if it came.
        ASSERT_TRUE(WaitUntil([&] {
            return Holding(readings.Of(frames())) > 0 || logger.Out().size() >= sent + 40;
        }));
        EXPECT_EQ(Holding(readings.Of(frames())) > 0, accept);
        logger.Signal(SIGINT);
        EXPECT_EQ(logger.Finish(), 0) << Err(logger);
        if (!accept) {
            // It never listened: nothing was dropped, nothing subscribed.
            EXPECT_EQ(logger.Err().filter("dropped").size(), 0) << Err(logger);
            EXPECT_FALSE(broker.Log().contains(subscription)) << broker.Log().toStdString();
        }
    }
}

QJsonObject Json(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

TEST(MeterService, HomeAssistantLearnsTheUnitAndItsChangeOnOneTopic) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, "homeassistant/#");
    ASSERT_TRUE(subscriber.Ready());
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--virtual-bus", socket, "--format", "jsonl", "--mqtt",
                          broker.Url(kTopic), "--accept-commands", "--ha-discovery"});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable")) << Err(logger);
    // The dial at mV and temperature: its functions have units of two
    // device classes.
    VirtualMeter meter(socket, "vhid:serve-ha", "SERVEHA01", 4);
    ASSERT_TRUE(meter.NextLine().startsWith("plugged"));
    ASSERT_TRUE(logger.WaitForLines(3)) << Err(logger);
    EXPECT_EQ(Untimed(logger.Out()[0])["unit"], "mVDC");

    const std::string topic = "homeassistant/sensor/ohmwise/SERVEHA01_main/config";
    const auto config = [&] { return Json(Retained(broker, topic)); };
    ASSERT_TRUE(WaitUntil([&] { return config()["unit_of_measurement"] == "mV"; }));
    const QJsonObject first = config();
    EXPECT_EQ(first["device_class"], "voltage");
    EXPECT_EQ(first["unique_id"], "ohmwise_SERVEHA01_main");
    EXPECT_EQ(first["state_topic"], kTopic);
    EXPECT_EQ(first["value_template"], "{{ value_json.value }}");
    EXPECT_EQ(first["state_class"], "measurement");
    EXPECT_EQ(first["availability_topic"], kStatus);
    EXPECT_EQ(first["payload_available"], "online");
    EXPECT_EQ(first["payload_not_available"], "offline");
    const QJsonObject device = first["device"].toObject();
    EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{"ohmwise_SERVEHA01"});
    EXPECT_EQ(device["model"], "Multimeter on a CP2110 cable");
    EXPECT_EQ(device["sw_version"], "ohmwise-log " + Version());

    // The function changed from another machine: the same entity, now in °C.
    const decode::FunctionButtonInfo* celsius = control::FindFunctionButton("DP4_btnTempC");
    ASSERT_NE(celsius, nullptr);
    Send(broker, kCommands, Text(control::FunctionFrame(*celsius)));
    ASSERT_TRUE(WaitUntil([&] { return config()["unit_of_measurement"] == "°C"; })) << Err(logger);
    const QJsonObject second = config();
    EXPECT_EQ(second["device_class"], "temperature");
    EXPECT_EQ(second["unique_id"], first["unique_id"]);
    EXPECT_EQ(second["state_topic"], first["state_topic"]);
    logger.Signal(SIGINT);
    ASSERT_EQ(logger.Finish(), 0) << Err(logger);
    // One configuration, kept for Home Assistant's next start.
    ASSERT_TRUE(subscriber.Ready());
    EXPECT_EQ(support::FirstMessages(broker, "homeassistant/#", 2, "%r %t", 2),
              QStringList{"1 " + QString::fromStdString(topic)});
    // Announced once for each unit the readings had, in their order.
    std::vector<QString> units;
    for (const QString& payload : subscriber.Payloads(QString::fromStdString(topic)))
        units.push_back(Json(payload.toStdString())["unit_of_measurement"].toString());
    EXPECT_EQ(units, (std::vector<QString>{"mV", "°C"}));
    EXPECT_EQ(Untimed(logger.Out().back())["unit"], "oC");
}

}  // namespace
}  // namespace ohmwise::logger::testing
