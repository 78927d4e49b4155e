// The publisher against a real broker: readings arrive in order and once
// across a broker restart, wait in memory while it is away, and the oldest
// go when the memory limit is reached; a broker that never answers is said
// to give no answer. The cable's frames share the readings' queue; what is
// announced is retained and comes back to a broker that lost it; the status
// follows the cable; commands reach the program that asked for them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "publish/MeterInfo.h"
#include "publish/MqttPublisher.h"
#include "tests/publish/MqttProbe.h"
#include "tests/publish/Notices.h"
#include "tests/support/TestBroker.h"

namespace ohmwise::publish {
namespace {

using support::TestBroker;
using support::TestSubscriber;
using support::WaitUntil;
using testing::MqttProbe;
using testing::Notices;
using testing::RetainedAt;

constexpr const char* kTopic = "lab/publisher";
constexpr const char* kFrames = "lab/publisher/frames";
constexpr const char* kStatus = "lab/publisher/status";
// The publisher's readings in flight at a time.
constexpr int kWindow = 16;

MqttOptions OptionsFor(const TestBroker& broker, Notices& notices) {
    MqttOptions options;
    options.target = *ParseMqttTarget(broker.Url(kTopic).toStdString(), nullptr);
    options.firstRetry = std::chrono::milliseconds(50);
    options.longestRetry = std::chrono::milliseconds(200);
    options.say = notices.Sink();
    return options;
}

// A broker of the test's own, running, and what the publishers say.
class Publisher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.Start()); }

    TestBroker broker;
    Notices notices;
};

QStringList Texts(int first, int last) {
    QStringList texts;
    for (int n = first; n <= last; ++n) texts << QString::number(n);
    return texts;
}

TEST_F(Publisher, EveryReadingOnceAndInOrderAcrossARestart) {
    TestSubscriber subscriber(broker, kTopic);
    ASSERT_TRUE(subscriber.Ready());
    MqttPublisher publisher(OptionsFor(broker, notices));
    ASSERT_TRUE(WaitUntil([&] { return publisher.Connected(); }));
    for (int n = 1; n <= 3000; ++n) {
        publisher.Publish(std::to_string(n));
        // Readings are still on their way (in flight or waiting) when it goes.
        if (n == 1500) {
            ASSERT_TRUE(broker.Restart());
        }
    }
    EXPECT_TRUE(subscriber.WaitForPayloads(kTopic, 3000));
    const auto deliveries =
        support::ReadDeliveries(subscriber.Payloads(kTopic), Texts(1, 3000), kWindow);
    EXPECT_EQ(support::FirstDifference(deliveries.firstArrivals, Texts(1, 3000)), "");
    // At most what was in flight when the broker went comes twice.
    EXPECT_LE(deliveries.repeats, kWindow);
    EXPECT_EQ(deliveries.lateRepeats, 0);
    EXPECT_TRUE(WaitUntil([&] { return publisher.Pending() == 0; }));
    EXPECT_EQ(publisher.Dropped(), 0u);
    EXPECT_EQ(notices.Count("is away"), 1);
    EXPECT_EQ(notices.Count("answers again"), 1);
}

TEST_F(Publisher, KeepsTheNewestReadingsWhileTheBrokerIsAway) {
    {
        // The subscriber's session is in place before the broker goes.
        TestSubscriber first(broker, kTopic);
        ASSERT_TRUE(first.Ready());
    }
    broker.Stop();
    MqttOptions options = OptionsFor(broker, notices);
    options.capacity = 5;
    MqttPublisher publisher(options);
    for (int n = 1; n <= 12; ++n) publisher.Publish(std::to_string(n));
    EXPECT_EQ(publisher.Pending(), 5u);
    EXPECT_EQ(publisher.Dropped(), 7u);
    EXPECT_EQ(notices.Count("the oldest are dropped"), 1);

    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, kTopic);
    ASSERT_TRUE(subscriber.WaitForPayloads(kTopic, 5));
    EXPECT_EQ(support::FirstDifference(subscriber.Payloads(kTopic), Texts(8, 12)), "");
    EXPECT_TRUE(WaitUntil([&] { return notices.Count("7 readings were dropped") == 1; }));
    EXPECT_EQ(notices.Count("is away"), 1);
}

TEST_F(Publisher, StopSendsWhatWaitsAndSaysWhatCouldNotGo) {
    TestSubscriber subscriber(broker, kTopic);
    ASSERT_TRUE(subscriber.Ready());
    {
        MqttPublisher publisher(OptionsFor(broker, notices));
        for (int n = 1; n <= 500; ++n) publisher.Publish(std::to_string(n));
        publisher.Stop(std::chrono::seconds(10));
    }
    ASSERT_TRUE(subscriber.WaitForPayloads(kTopic, 500));
    EXPECT_EQ(support::FirstDifference(subscriber.Payloads(kTopic), Texts(1, 500)), "");
    EXPECT_EQ(notices.Count("not delivered"), 0);

    broker.Stop();
    MqttPublisher away(OptionsFor(broker, notices));
    for (int n = 1; n <= 4; ++n) away.Publish(std::to_string(n));
    away.Stop(std::chrono::milliseconds(100));
    EXPECT_EQ(notices.Count("4 readings were not delivered"), 1);
}

// Bytes as a cable gives them: any value, NUL and line ends included.
std::string FramesPayload(int n) {
    std::string bytes("\xAB\xCD\x06\x00\x02", 5);
    bytes += static_cast<char>(n & 0xFF);
    bytes += static_cast<char>(n >> 8);
    bytes += std::string("\0\n\xFF", 3);
    return bytes;
}

TEST_F(Publisher, FramesAndReadingsArriveInTheOrderTheyWereHandedIn) {
    MqttProbe probe(broker.Port(), {kTopic, kFrames});
    ASSERT_TRUE(probe.Settled());
    MqttPublisher publisher(OptionsFor(broker, notices));
    std::vector<std::pair<std::string, std::string>> expected;
    for (int n = 1; n <= 600; ++n) {
        // Runs of frames between readings, as a cable delivers them.
        if (n % 3 != 0) {
            ASSERT_TRUE(publisher.PublishTo(kFrames, FramesPayload(n)));
            expected.emplace_back(kFrames, FramesPayload(n));
        } else {
            publisher.Publish(std::to_string(n));
            expected.emplace_back(kTopic, std::to_string(n));
        }
    }
    ASSERT_TRUE(probe.WaitForMessages(expected.size()));
    const auto messages = probe.Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(messages[i].topic, expected[i].first) << "message " << i;
        ASSERT_EQ(messages[i].payload, expected[i].second) << "message " << i;
        EXPECT_FALSE(messages[i].retained) << "message " << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return publisher.Pending() == 0; }));
}

// The lines of a subscriber to TOPIC/# that are readings or frames.
QStringList ReadingsAndFrames(TestSubscriber& subscriber) {
    QStringList lines;
    for (const QString& line : subscriber.Lines()) {
        if (line.startsWith(QString(kTopic) + " ") || line.startsWith(QString(kFrames) + " ")) {
            lines << line;
        }
    }
    return lines;
}

QStringList Mixed(int first, int last) {
    QStringList lines;
    for (int n = first; n <= last; ++n) {
        lines << (n % 2 ? QString("%1 F%2").arg(kFrames).arg(n)
                        : QString("%1 %2").arg(kTopic).arg(n));
    }
    return lines;
}

void PublishMixed(MqttPublisher& publisher, int n) {
    if (n % 2) {
        publisher.PublishTo(kFrames, "F" + std::to_string(n));
    } else {
        publisher.Publish(std::to_string(n));
    }
}

TEST_F(Publisher, FramesAndReadingsShareTheRetriesAcrossARestart) {
    TestSubscriber subscriber(broker, QString(kTopic) + "/#");
    ASSERT_TRUE(subscriber.Ready());
    MqttPublisher publisher(OptionsFor(broker, notices));
    ASSERT_TRUE(WaitUntil([&] { return publisher.Connected(); }));
    for (int n = 1; n <= 2000; ++n) {
        PublishMixed(publisher, n);
        if (n == 1000) {
            ASSERT_TRUE(broker.Restart());
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return ReadingsAndFrames(subscriber).size() >= 2000; },
                          std::chrono::seconds(30)));
    const auto deliveries =
        support::ReadDeliveries(ReadingsAndFrames(subscriber), Mixed(1, 2000), kWindow);
    EXPECT_EQ(support::FirstDifference(deliveries.firstArrivals, Mixed(1, 2000)), "");
    EXPECT_LE(deliveries.repeats, kWindow);
    EXPECT_EQ(deliveries.lateRepeats, 0);
    EXPECT_TRUE(WaitUntil([&] { return publisher.Pending() == 0; }));
}

TEST_F(Publisher, FramesAndReadingsShareTheCapacity) {
    {
        TestSubscriber first(broker, QString(kTopic) + "/#");
        ASSERT_TRUE(first.Ready());
    }
    broker.Stop();
    MqttOptions options = OptionsFor(broker, notices);
    options.capacity = 5;
    MqttPublisher publisher(options);
    for (int n = 1; n <= 12; ++n) PublishMixed(publisher, n);
    EXPECT_EQ(publisher.Pending(), 5u);
    EXPECT_EQ(publisher.Dropped(), 7u);

    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, QString(kTopic) + "/#");
    EXPECT_TRUE(WaitUntil([&] { return ReadingsAndFrames(subscriber).size() >= 5; }));
    EXPECT_EQ(support::FirstDifference(ReadingsAndFrames(subscriber), Mixed(8, 12)), "");
}

TEST_F(Publisher, TopicsNoBrokerTakesAreRefused) {
    MqttPublisher publisher(OptionsFor(broker, notices));
    for (const std::string& topic : {std::string(), std::string("lab/+/frames"),
                                     std::string("lab/#"), std::string("lab/\xC3")}) {
        EXPECT_FALSE(publisher.PublishTo(topic, "x")) << topic;
        EXPECT_FALSE(publisher.Announce(topic, "x")) << topic;
    }
    EXPECT_EQ(publisher.Pending(), 0u);
    // Topics are kept for good: their number is bounded.
    for (size_t n = 1; n < MqttPublisher::kTopicLimit; ++n) {
        ASSERT_TRUE(publisher.PublishTo("lab/t" + std::to_string(n), "x")) << n;
    }
    EXPECT_FALSE(publisher.PublishTo("lab/one-too-many", "x"));
    EXPECT_TRUE(publisher.PublishTo("lab/t1", "x"));
    publisher.Stop(std::chrono::milliseconds(100));
    EXPECT_FALSE(publisher.PublishTo("lab/t1", "x"));
}

TEST_F(Publisher, AnnouncementsAreRetainedAndComeBackToABrokerThatLostThem) {
    const std::vector<std::string> filters{std::string(kTopic) + "/#", "homeassistant/#",
                                           "elsewhere"};
    const std::string old = std::string(kTopic) + "/old";
    {
        // A leftover of an earlier run, and a message of someone else's.
        MqttProbe other(broker.Port(), {});
        ASSERT_TRUE(other.Settled());
        other.Publish(old, "left over", true);
        other.Publish("elsewhere", "theirs", true);
        ASSERT_TRUE(WaitUntil([&] { return RetainedAt(broker.Port(), filters).size() == 2; }));
    }
    MqttPublisher publisher(OptionsFor(broker, notices));
    const MqttTarget target = *ParseMqttTarget(broker.Url(kTopic).toStdString(), nullptr);
    const std::string info =
        MeterInfoJson({CableKind::Cp2110, "0001A2F3", "ohmwise-log", "1.0.0.0"});
    const std::string config = "homeassistant/sensor/ohmwise/0001A2F3_main/config";
    ASSERT_TRUE(publisher.Announce(target.InfoTopic(), info));
    ASSERT_TRUE(publisher.Announce(config, R"({"name":"Main value"})"));
    ASSERT_TRUE(publisher.Announce(old, ""));
    std::map<std::string, std::string> expected{{target.InfoTopic(), info},
                                                {config, R"({"name":"Main value"})"},
                                                {kStatus, "online"},
                                                {"elsewhere", "theirs"}};
    EXPECT_TRUE(WaitUntil([&] { return RetainedAt(broker.Port(), filters) == expected; }));

    ASSERT_TRUE(broker.RestartForgetting());
    // Someone else's message is gone for good; the publisher's come back.
    expected.erase("elsewhere");
    EXPECT_TRUE(WaitUntil([&] { return RetainedAt(broker.Port(), filters) == expected; }))
        << notices.Joined();
    EXPECT_EQ(notices.Count("answers again"), 1);

    // A new announcement of a topic replaces the old one, and an empty one
    // removes it.
    ASSERT_TRUE(publisher.Announce(config, R"({"name":"Main value","unit_of_measurement":"V"})"));
    ASSERT_TRUE(publisher.Announce(target.InfoTopic(), ""));
    expected[config] = R"({"name":"Main value","unit_of_measurement":"V"})";
    expected.erase(target.InfoTopic());
    EXPECT_TRUE(WaitUntil([&] { return RetainedAt(broker.Port(), filters) == expected; }));
}

TEST_F(Publisher, TheStatusFollowsTheCableWhileConnected) {
    MqttProbe probe(broker.Port(), {kStatus});
    ASSERT_TRUE(probe.Settled());
    MqttPublisher publisher(OptionsFor(broker, notices));
    const auto last = [&] {
        const auto payloads = probe.Payloads(kStatus);
        return payloads.empty() ? std::string() : payloads.back();
    };
    ASSERT_TRUE(WaitUntil([&] { return last() == "online"; }));
    publisher.SetAvailable(false);
    EXPECT_TRUE(WaitUntil([&] { return last() == "offline"; }));
    EXPECT_TRUE(publisher.Connected());
    EXPECT_EQ(RetainedAt(broker.Port(), {kStatus}),
              (std::map<std::string, std::string>{{kStatus, "offline"}}));
    publisher.SetAvailable(true);
    EXPECT_TRUE(WaitUntil([&] { return last() == "online"; }));

    // At a connection the status is the cable's.
    publisher.SetAvailable(false);
    ASSERT_TRUE(WaitUntil([&] { return last() == "offline"; }));
    ASSERT_TRUE(broker.RestartForgetting());
    EXPECT_TRUE(WaitUntil([&] { return notices.Count("answers again") == 1; })) << notices.Joined();
    EXPECT_EQ(RetainedAt(broker.Port(), {kStatus}),
              (std::map<std::string, std::string>{{kStatus, "offline"}}));
    publisher.SetAvailable(true);
    EXPECT_TRUE(WaitUntil([&] {
        return RetainedAt(broker.Port(), {kStatus}) ==
               std::map<std::string, std::string>{{kStatus, "online"}};
    }));
    publisher.Stop(std::chrono::seconds(5));
    EXPECT_EQ(RetainedAt(broker.Port(), {kStatus}),
              (std::map<std::string, std::string>{{kStatus, "offline"}}));
}

// A cable that went before the program ends: its "offline" stands, and the
// goodbye does not say it again (a subscriber would see a second change).
TEST_F(Publisher, TheGoodbyeRepeatsNoOfflineTheBrokerHas) {
    MqttProbe probe(broker.Port(), {kStatus});
    ASSERT_TRUE(probe.Settled());
    MqttPublisher publisher(OptionsFor(broker, notices));
    ASSERT_TRUE(WaitUntil([&] { return probe.Payloads(kStatus).size() == 1; }));
    publisher.SetAvailable(false);
    ASSERT_TRUE(WaitUntil([&] { return probe.Payloads(kStatus).size() == 2; }));
    publisher.Stop(std::chrono::seconds(5));
    // Whatever the goodbye sent was acknowledged before Stop returned, so
    // it reached the broker before the probe's marker.
    ASSERT_TRUE(probe.Settled());
    EXPECT_EQ(probe.Payloads(kStatus), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(RetainedAt(broker.Port(), {kStatus}),
              (std::map<std::string, std::string>{{kStatus, "offline"}}));
}

TEST_F(Publisher, CommandsReachTheCallbackOnlyWhenAskedFor) {
    std::mutex mutex;
    std::vector<std::string> commands;
    std::vector<std::string> dropped;
    const auto received = [&] {
        const std::lock_guard lock(mutex);
        return commands;
    };
    const auto refused = [&] {
        const std::lock_guard lock(mutex);
        return dropped;
    };
    // A command kept by the broker from before: it would be done again at
    // every connection.
    MqttProbe early(broker.Port(), {});
    ASSERT_TRUE(early.Settled());
    const std::string hold("\xAB\xCD\x04\x00\x07\x5A\x65\x00", 8);
    early.Publish("lab/publisher/commands", hold, true);
    ASSERT_TRUE(WaitUntil(
        [&] { return RetainedAt(broker.Port(), {"lab/publisher/commands"}).size() == 1; }));
    MqttOptions options = OptionsFor(broker, notices);
    options.onCommand = [&](std::string payload) {
        const std::lock_guard lock(mutex);
        commands.push_back(std::move(payload));
    };
    options.onCommandDropped = [&](const std::string& why) {
        const std::lock_guard lock(mutex);
        dropped.push_back(why);
    };
    MqttPublisher publisher(options);
    MqttOptions plain = OptionsFor(broker, notices);
    plain.target.topic = "lab/plain";
    MqttPublisher other(plain);
    // The probe that looked for the retained command subscribed first.
    const QString subscription = " 1 lab/publisher/commands";
    ASSERT_TRUE(WaitUntil([&] { return broker.Log().count(subscription) == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return other.Connected(); }));

    MqttProbe sender(broker.Port(), {});
    ASSERT_TRUE(sender.Settled());
    const std::string binary("\0\n\xFF", 3);
    sender.Publish("lab/publisher/commands", hold);
    // Not its commands topic, and a payload too large for any command.
    sender.Publish("lab/publisher", "{}");
    sender.Publish("lab/publisher/frames", hold);
    sender.Publish("lab/plain/commands", hold);
    sender.Publish("lab/publisher/commands", std::string(MqttPublisher::kCommandLimit + 1, 'x'));
    sender.Publish("lab/publisher/commands", binary);
    EXPECT_TRUE(WaitUntil([&] { return received().size() >= 2; }));
    EXPECT_EQ(received(), (std::vector<std::string>{hold, binary}));
    // What is not handed on is said, with the reason.
    EXPECT_EQ(refused(),
              (std::vector<std::string>{"a retained message, which the broker would hand in "
                                        "again at every connection",
                                        std::to_string(MqttPublisher::kCommandLimit + 1) +
                                            " bytes: longer than any command"}));

    // The subscription is made again at the next connection (the probe
    // that looked for the retained command subscribed there too).
    const qsizetype subscriptions = broker.Log().count(subscription);
    ASSERT_TRUE(broker.RestartForgetting());
    EXPECT_TRUE(WaitUntil([&] { return broker.Log().count(subscription) == subscriptions + 1; }))
        << broker.Log().toStdString();
    MqttProbe again(broker.Port(), {});
    ASSERT_TRUE(again.Settled());
    again.Publish("lab/publisher/commands", hold);
    EXPECT_TRUE(WaitUntil([&] { return received().size() >= 3; }));
    EXPECT_EQ(received().back(), hold);
    // The publisher that did not ask never subscribed.
    EXPECT_FALSE(broker.Log().contains("lab/plain/commands")) << broker.Log().toStdString();
}

// A broker that takes the TCP connection and never answers: the kernel
// accepts on a listening socket nobody reads.
class SilentBroker {
public:
    SilentBroker() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::listen(fd_, 8) == 0 &&
                     ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~SilentBroker() { ::close(fd_); }
    bool Listening() const { return listening_; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_) + "/t"; }

private:
    int fd_;
    bool listening_ = false;
    uint16_t port_ = 0;
};

TEST(SilentBroker, IsSaidToGiveNoAnswer) {
    SilentBroker silent;
    ASSERT_TRUE(silent.Listening());
    Notices notices;
    MqttOptions options;
    options.target = *ParseMqttTarget(silent.Url(), nullptr);
    options.say = notices.Sink();
    MqttPublisher publisher(options);
    publisher.Publish("1");
    // The connection is up at once; only the broker's answer never comes.
    EXPECT_TRUE(WaitUntil([&] { return notices.Count("is away") > 0; }, std::chrono::seconds(20)))
        << notices.Joined();
    EXPECT_EQ(notices.Count("is away (no answer from the broker within 10 s)"), 1)
        << notices.Joined();
    EXPECT_FALSE(publisher.Connected());
    EXPECT_EQ(publisher.Pending(), 1u);
}

}  // namespace
}  // namespace ohmwise::publish
