// ohmwise-log publishing to a real broker: every reading once and in order
// across a broker restart, a broker that is away or refuses, and the
// password files it reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "tests/logger/LoggerProcess.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::logger::testing {
namespace {

using support::TestBroker;
using support::TestSubscriber;

constexpr const char* kTopic = "lab/bench1";

TEST(MqttLogging, ThousandReadingsOnceAndInOrderAcrossABrokerRestart) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, kTopic);
    ASSERT_TRUE(subscriber.Ready());

    // The demo meter at a reading each 5 ms: 1,000 readings in a few seconds.
    LoggerProcess logger({"--demo", "--demo-period", "5", "--count", "1000", "--format", "jsonl",
                          "--mqtt", broker.Url(kTopic)});
    ASSERT_TRUE(logger.WaitForLines(300)) << logger.Err().join('\n').toStdString();
    ASSERT_TRUE(broker.Restart());
    ASSERT_EQ(logger.Finish(std::chrono::seconds(60)), 0) << logger.Err().join('\n').toStdString();

    const QStringList logged = logger.Out();
    EXPECT_TRUE(NumbersOf(logged) == OneTo(1000));
    EXPECT_TRUE(subscriber.WaitForPayloads(kTopic, 1000));
    // The same readings, byte for byte, in order. QoS 1 delivers at least
    // once: a reading in flight when the broker stopped may come twice (its
    // number tells), never one that went before.
    const auto deliveries = support::ReadDeliveries(subscriber.Payloads(kTopic), logged, 16);
    EXPECT_EQ(support::FirstDifference(deliveries.firstArrivals, logged), "");
    EXPECT_EQ(deliveries.lateRepeats, 0);
    EXPECT_LE(deliveries.repeats, 16);
    RecordProperty("repeats", deliveries.repeats);
    // The broker went away once and came back, and the logger said so once each.
    const QStringList err = logger.Err();
    EXPECT_EQ(err.filter("is away").size(), 1) << err.join('\n').toStdString();
    EXPECT_EQ(err.filter("answers again").size(), 1) << err.join('\n').toStdString();
}

TEST(MqttLogging, StatusTopicSaysOnlineWhileLoggingAndOfflineAfter) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, QString(kTopic) + "/status");
    ASSERT_TRUE(subscriber.Ready());
    LoggerProcess logger(
        {"--demo", "--demo-period", "10", "--format", "jsonl", "--mqtt", broker.Url(kTopic)});
    ASSERT_TRUE(subscriber.WaitForPayloads(QString(kTopic) + "/status", 1));
    EXPECT_EQ(subscriber.Payloads(QString(kTopic) + "/status"), QStringList{"online"});
    logger.Signal(SIGINT);
    EXPECT_EQ(logger.Finish(), 0);
    ASSERT_TRUE(subscriber.WaitForPayloads(QString(kTopic) + "/status", 2));
    EXPECT_EQ(subscriber.Payloads(QString(kTopic) + "/status"), (QStringList{"online", "offline"}));
    // Retained: a subscriber that comes later learns it too.
    TestSubscriber late(broker, QString(kTopic) + "/status");
    ASSERT_TRUE(late.WaitForPayloads(QString(kTopic) + "/status", 1));
    EXPECT_EQ(late.Payloads(QString(kTopic) + "/status"), QStringList{"offline"});
}

TEST(MqttLogging, AnUnreachableBrokerIsSaidOnceAndTheOutputGoesOn) {
    const uint16_t nobody = support::FreeLoopbackPort();
    LoggerProcess logger({"--demo", "--demo-period", "10", "--count", "30", "--format", "jsonl",
                          "--mqtt", QString("mqtt://127.0.0.1:%1/t").arg(nobody)});
    ASSERT_EQ(logger.Finish(), 0);
    EXPECT_EQ(NumbersOf(logger.Out()), OneTo(30));
    const QStringList err = logger.Err();
    EXPECT_EQ(err.filter("is away").size(), 1) << err.join('\n').toStdString();
    EXPECT_EQ(err.filter("30 readings were not delivered").size(), 1)
        << err.join('\n').toStdString();
}

TEST(MqttLogging, RefusedCredentialsAreSaidOnceAndTheRightPasswordIsTaken) {
    TestBroker broker("logger", "right horse");
    ASSERT_TRUE(broker.Start());
    QTemporaryDir folder;
    const QString wrong = folder.filePath("wrong");
    ASSERT_TRUE(support::WriteFile(wrong.toStdString(), "battery staple\n"));
    const QStringList publishing{
        "--demo", "--demo-period",    "10",          "--count", "30", "--format", "jsonl",
        "--mqtt", broker.Url(kTopic), "--mqtt-user", "logger"};

    LoggerProcess refused(publishing + QStringList{"--mqtt-password-file", wrong});
    ASSERT_EQ(refused.Finish(), 0);
    EXPECT_EQ(NumbersOf(refused.Out()), OneTo(30));
    const QStringList err = refused.Err();
    EXPECT_EQ(err.filter("refused").size(), 1) << err.join('\n').toStdString();
    EXPECT_EQ(err.filter("is away").size(), 0) << err.join('\n').toStdString();

    // The password from the environment, never from the command line.
    QProcessEnvironment environment = HeadlessEnvironment();
    environment.insert("OHMWISE_MQTT_PASSWORD", "right horse");
    LoggerProcess accepted(publishing, environment);
    ASSERT_EQ(accepted.Finish(), 0);
    EXPECT_EQ(accepted.Err(), QStringList());
    EXPECT_TRUE(broker.Log().contains("as ohmwise-")) << broker.Log().toStdString();

    // As ssh does for a key: a password file others can read is used, and
    // that is said once.
    const QString readable = folder.filePath("readable");
    ASSERT_TRUE(support::WriteFile(readable.toStdString(), "right horse\n"));
    ASSERT_EQ(::chmod(readable.toLocal8Bit().constData(), 0644), 0);
    LoggerProcess warned(publishing + QStringList{"--mqtt-password-file", readable});
    ASSERT_EQ(warned.Finish(), 0);
    EXPECT_EQ(broker.Log().count("as ohmwise-"), 2) << broker.Log().toStdString();
    const QStringList warnings = warned.Err();
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("ohmwise-log: the MQTT password file " + readable +
                                       " can be read by others"))
        << warnings[0].toStdString();
}

// A FIFO nobody writes would hold the logger before it starts; a device may
// never end. Each is refused at once with a line that names it.
TEST(MqttLogging, APasswordFileThatIsNoRegularFileIsRefusedAtOnce) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& file : {fifo, QString("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(file.toStdString());
        LoggerProcess logger({"--demo", "--format", "jsonl", "--mqtt", "mqtt://127.0.0.1/t",
                              "--mqtt-user", "logger", "--mqtt-password-file", file});
        EXPECT_EQ(logger.Finish(std::chrono::seconds(5)), 1);
        EXPECT_EQ(logger.Err(), QStringList{"ohmwise-log: cannot read the MQTT password file " +
                                            file + ": it is no regular file"});
        EXPECT_EQ(logger.Out(), QStringList());
    }
}

}  // namespace
}  // namespace ohmwise::logger::testing
