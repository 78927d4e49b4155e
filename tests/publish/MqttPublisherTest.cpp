// The publisher against a real broker: readings arrive in order and once
// across a broker restart, wait in memory while it is away, and the oldest
// go when the memory limit is reached; a broker that never answers is said
// to give no answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "publish/MqttPublisher.h"
#include "tests/publish/Notices.h"
#include "tests/support/TestBroker.h"

namespace ohmwise::publish {
namespace {

using support::TestBroker;
using support::TestSubscriber;
using support::WaitUntil;
using testing::Notices;

constexpr const char* kTopic = "lab/publisher";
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
