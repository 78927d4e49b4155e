// The publisher against a real broker: readings arrive in order and once
// across a broker restart, wait in memory while it is away, and the oldest
// go when the memory limit is reached.
#include <gtest/gtest.h>

#include <mutex>

#include "publish/MqttPublisher.h"
#include "tests/support/TestBroker.h"

namespace ohmwise::publish {
namespace {

using support::TestBroker;
using support::TestSubscriber;
using support::WaitUntil;

constexpr const char* kTopic = "lab/publisher";
// The publisher's readings in flight at a time.
constexpr int kWindow = 16;

// What the publisher says, from its own thread.
class Notices {
public:
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    int Count(const std::string& part) {
        const std::lock_guard lock(mutex_);
        int count = 0;
        for (const std::string& line : lines_) count += line.find(part) != std::string::npos;
        return count;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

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

}  // namespace
}  // namespace ohmwise::publish
