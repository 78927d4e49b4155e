// A console's view of the meters other machines publish, against a real
// broker and a real publisher: it lists a meter from its retained info,
// hands the frames of the meter it watches in order, has it offline when the
// publisher says so and while the broker is away, online again after, and
// its commands reach the publisher's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "publish/MeterInfo.h"
#include "publish/MqttPublisher.h"
#include "publish/RemoteMeters.h"
#include "tests/publish/MqttProbe.h"
#include "tests/publish/Notices.h"
#include "tests/support/TestBroker.h"

namespace ohmwise::publish {
namespace {

using support::TestBroker;
using support::WaitUntil;
using testing::MqttProbe;
using testing::Notices;

constexpr const char* kMeterTopic = "lab/publisher";
const MeterInfo kInfo{CableKind::Brisk, "0001A2F3", "ohmwise-log", "1.0.0.0"};

// What a watch heard, from the view's thread.
class Heard {
public:
    MeterWatch Watch() {
        return {[this](std::span<const uint8_t> frames) {
                    const std::lock_guard lock(mutex_);
                    frames_.emplace_back(frames.begin(), frames.end());
                },
                [this](bool online) {
                    const std::lock_guard lock(mutex_);
                    availability_.push_back(online);
                }};
    }
    std::vector<std::string> Frames() {
        const std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<bool> Availability() {
        const std::lock_guard lock(mutex_);
        return availability_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> frames_;
    std::vector<bool> availability_;
};

// A broker of the test's own, a publisher of one meter that announces its
// info, and what both say.
class RemoteView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start());
        MqttOptions options;
        options.target = *ParseMqttTarget(broker.Url(kMeterTopic).toStdString(), nullptr);
        options.firstRetry = std::chrono::milliseconds(50);
        options.longestRetry = std::chrono::milliseconds(200);
        options.say = publisherNotices.Sink();
        options.onCommand = [this](std::string payload) {
            const std::lock_guard lock(mutex_);
            commands_.push_back(std::move(payload));
        };
        publisher = std::make_unique<MqttPublisher>(options);
        ASSERT_TRUE(publisher->Announce(options.target.InfoTopic(), MeterInfoJson(kInfo)));
        ASSERT_TRUE(WaitUntil([&] { return publisher->Connected(); }));
    }

    // A view under `filter` ("lab/#" unless given).
    std::unique_ptr<RemoteMeters> View(const std::string& filter = "lab/#") {
        std::string error;
        auto options = RemoteOptionsFor(
            {broker.Url(QString::fromStdString(filter)).toStdString(), {}, {}}, &error);
        EXPECT_TRUE(options) << error;
        options->firstRetry = std::chrono::milliseconds(50);
        options->longestRetry = std::chrono::milliseconds(200);
        options->say = viewNotices.Sink();
        options->metersChanged = [this] { ++listChanges; };
        return std::make_unique<RemoteMeters>(std::move(*options));
    }
    std::vector<std::string> Commands() {
        const std::lock_guard lock(mutex_);
        return commands_;
    }
    bool Lists(RemoteMeters& view, bool online) {
        return view.Meters() == std::vector<RemoteMeter>{{kMeterTopic, kInfo, online}};
    }

    TestBroker broker;
    Notices publisherNotices;
    Notices viewNotices;
    std::atomic<int> listChanges{0};
    std::unique_ptr<MqttPublisher> publisher;

private:
    std::mutex mutex_;
    std::vector<std::string> commands_;
};

TEST_F(RemoteView, ListsAMeterFromItsRetainedInfo) {
    {
        // Under the filter but no meter, and a meter outside the filter.
        MqttProbe other(broker.Port(), {});
        ASSERT_TRUE(other.Settled());
        other.Publish("lab/bogus/info", "not json", true);
        other.Publish("lab/bogus/status", "online", true);
        other.Publish("other/meter/info", MeterInfoJson(kInfo), true);
        other.Publish("other/meter/status", "online", true);
    }
    auto view = View();
    EXPECT_EQ(view->BrokerName(), "127.0.0.1:" + std::to_string(broker.Port()));
    EXPECT_TRUE(WaitUntil([&] { return Lists(*view, true); })) << viewNotices.Joined();
    EXPECT_TRUE(view->Connected());
    EXPECT_GE(listChanges, 1);

    // Another meter announced later joins the list.
    MqttOptions second;
    second.target = *ParseMqttTarget(broker.Url("lab/second").toStdString(), nullptr);
    MqttPublisher another(second);
    const MeterInfo secondInfo{CableKind::Cp2110, "S-2", "ohmwise", "1.0.0.0"};
    another.Announce(second.target.InfoTopic(), MeterInfoJson(secondInfo));
    EXPECT_TRUE(WaitUntil([&] {
        return view->Meters() == std::vector<RemoteMeter>{{kMeterTopic, kInfo, true},
                                                          {"lab/second", secondInfo, true}};
    }));
    // A meter whose info is cleared leaves it.
    another.Announce(second.target.InfoTopic(), "");
    EXPECT_TRUE(WaitUntil([&] { return Lists(*view, true); }));
}

// Both kinds of filter: one that brings every frame under it, and one that
// brings info and status only.
class RemoteViewUnder : public RemoteView, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemoteViewUnder, AFilterHandsTheWatchedMetersFramesInOrder) {
    // What hears outlives the view that hands to it.
    Heard heard;
    auto view = View(GetParam());
    ASSERT_TRUE(WaitUntil([&] { return Lists(*view, true); })) << viewNotices.Joined();
    EXPECT_EQ(view->Watch(kMeterTopic, heard.Watch()), true);
    EXPECT_EQ(view->Watch(kMeterTopic, heard.Watch()), std::nullopt);  // watched already
    // With a filter that does not bring frames the view subscribes to them.
    if (!std::string(GetParam()).ends_with('#')) {
        ASSERT_TRUE(WaitUntil([&] { return broker.Log().contains(" 1 lab/publisher/frames"); }));
    }
    // Frames of a meter nobody watches are not handed on.
    MqttOptions second;
    second.target = *ParseMqttTarget(broker.Url("lab/second").toStdString(), nullptr);
    MqttPublisher another(second);

    std::vector<std::string> sent;
    for (int n = 0; n < 500; ++n) {
        std::string frames("\xAB\xCD\x05\x00\x02", 5);
        frames += static_cast<char>(n);
        frames += static_cast<char>(n >> 8);
        frames += std::string("\0\n", 2);
        ASSERT_TRUE(publisher->PublishTo(kMeterTopic + std::string("/frames"), frames));
        another.PublishTo("lab/second/frames", "not watched");
        publisher->Publish("{\"number\":" + std::to_string(n) + "}");
        sent.push_back(frames);
    }
    EXPECT_TRUE(WaitUntil([&] { return heard.Frames().size() >= sent.size(); }));
    EXPECT_EQ(heard.Frames(), sent);
    EXPECT_TRUE(heard.Availability().empty());
}

INSTANTIATE_TEST_SUITE_P(Filters, RemoteViewUnder, ::testing::Values("lab/#", "lab/+"));

TEST_F(RemoteView, IsOfflineWhenThePublisherSaysSoAndWhileTheBrokerIsAway) {
    Heard heard;
    auto view = View();
    ASSERT_TRUE(WaitUntil([&] { return Lists(*view, true); }));
    ASSERT_EQ(view->Watch(kMeterTopic, heard.Watch()), true);

    // The cable pulled and plugged back on the publisher's machine.
    publisher->SetAvailable(false);
    EXPECT_TRUE(WaitUntil([&] { return heard.Availability() == std::vector{false}; }));
    EXPECT_TRUE(Lists(*view, false));
    publisher->SetAvailable(true);
    EXPECT_TRUE(WaitUntil([&] { return heard.Availability() == std::vector{false, true}; }));

    // The broker goes: offline, and nothing is listed.
    broker.Stop();
    EXPECT_TRUE(WaitUntil([&] { return heard.Availability() == std::vector{false, true, false}; }));
    EXPECT_TRUE(view->Meters().empty());
    EXPECT_FALSE(view->Connected());
    EXPECT_EQ(viewNotices.Count("is away"), 1) << viewNotices.Joined();

    // It comes back with its retained info and status.
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(WaitUntil([&] {
        return heard.Availability() == std::vector{false, true, false, true};
    })) << viewNotices.Joined();
    EXPECT_TRUE(WaitUntil([&] { return Lists(*view, true); }));
    EXPECT_EQ(viewNotices.Count("answers again"), 1) << viewNotices.Joined();

    // A meter unplugged while the broker was away is offline after it.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return heard.Availability().size() == 5; }));
    publisher->SetAvailable(false);
    ASSERT_TRUE(broker.RestartForgetting());
    EXPECT_TRUE(WaitUntil([&] { return Lists(*view, false); })) << viewNotices.Joined();
    EXPECT_EQ(heard.Availability(), (std::vector{false, true, false, true, false}));
}

TEST_F(RemoteView, ACommandSentReachesThePublishersCallback) {
    ASSERT_TRUE(WaitUntil([&] { return broker.Log().contains(" 1 lab/publisher/commands"); }));
    auto view = View();
    ASSERT_TRUE(WaitUntil([&] { return view->Connected(); }));
    const std::vector<uint8_t> hold{0xAB, 0xCD, 0x04, 0x00, 0x07, 0x5A, 0x65, 0x00};
    EXPECT_TRUE(view->SendCommand(kMeterTopic, hold));
    EXPECT_TRUE(WaitUntil([&] { return Commands().size() == 1; }));
    EXPECT_EQ(Commands(), std::vector<std::string>{std::string(hold.begin(), hold.end())});

    // Refused: no frame, one too large, a topic outside the filter or none
    // a broker takes.
    EXPECT_FALSE(view->SendCommand(kMeterTopic, {}));
    EXPECT_FALSE(view->SendCommand(kMeterTopic,
                                   std::vector<uint8_t>(RemoteMeters::kCommandLimit + 1, 0xAB)));
    EXPECT_FALSE(view->SendCommand("other/meter", hold));
    EXPECT_FALSE(view->SendCommand("lab/+", hold));
    // Never kept for later: while the broker is away nothing is sent.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !view->Connected(); }));
    EXPECT_FALSE(view->SendCommand(kMeterTopic, hold));
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(WaitUntil([&] { return view->Connected() && publisher->Connected(); }));
    ASSERT_TRUE(WaitUntil([&] { return broker.Log().count(" 1 lab/publisher/commands") == 2; }));
    EXPECT_TRUE(view->SendCommand(kMeterTopic, hold));
    EXPECT_TRUE(WaitUntil([&] { return Commands().size() == 2; }));
}

// A transport backend stops watching before it goes: after Unwatch returns
// no handler of the watch runs or is still running, also while frames keep
// coming; a handler may end its own watch, and so may the list's handler.
TEST_F(RemoteView, NoHandlerRunsAfterUnwatch) {
    auto view = View();
    ASSERT_TRUE(WaitUntil([&] { return Lists(*view, true); }));
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    ASSERT_TRUE(view->Watch(kMeterTopic, {[&](std::span<const uint8_t>) {
                                              inside = true;
                                              // A slow handler: Unwatch comes while it runs.
                                              std::this_thread::sleep_for(
                                                  std::chrono::milliseconds(2));
                                              ++calls;
                                              inside = false;
                                          },
                                          {}}));
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        while (streaming) {
            publisher->PublishTo("lab/publisher/frames", "\xAB\xCD");
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return calls >= 20; }));
    view->Unwatch(kMeterTopic);
    EXPECT_FALSE(inside);
    const int after = calls;
    support::ProcessFor(std::chrono::milliseconds(300));
    streaming = false;
    stream.join();
    EXPECT_EQ(calls, after);

    // From inside its own handler.
    std::atomic<int> own{0};
    ASSERT_TRUE(view->Watch(kMeterTopic, {[&](std::span<const uint8_t>) {
                                              ++own;
                                              view->Unwatch(kMeterTopic);
                                          },
                                          {}}));
    for (int n = 0; n < 20; ++n) publisher->PublishTo("lab/publisher/frames", "\xAB\xCD");
    EXPECT_TRUE(WaitUntil([&] { return publisher->Pending() == 0 && own >= 1; }));
    support::ProcessFor(std::chrono::milliseconds(100));
    EXPECT_EQ(own, 1);
    // Watched again, it hears again, until its owner goes.
    {
        Heard heard;
        ASSERT_EQ(view->Watch(kMeterTopic, heard.Watch()), true);
        publisher->PublishTo("lab/publisher/frames", "again");
        EXPECT_TRUE(WaitUntil([&] { return heard.Frames() == std::vector<std::string>{"again"}; }));
        view->Unwatch(kMeterTopic);
    }

    // The list's handler ends the watch: the unplug that changed the list
    // reaches the watch no more.
    std::atomic<RemoteMeters*> ending{nullptr};
    auto options = RemoteOptionsFor({broker.Url("lab/#").toStdString(), {}, {}}, nullptr);
    ASSERT_TRUE(options);
    options->metersChanged = [&] {
        if (RemoteMeters* other = ending.load()) other->Unwatch(kMeterTopic);
    };
    Heard unplugged;
    RemoteMeters other(*options);
    ASSERT_TRUE(WaitUntil([&] { return Lists(other, true); }));
    ASSERT_EQ(other.Watch(kMeterTopic, unplugged.Watch()), true);
    ending = &other;
    publisher->SetAvailable(false);
    EXPECT_TRUE(WaitUntil([&] { return Lists(other, false); }));
    support::ProcessFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(unplugged.Availability().empty());
}

}  // namespace
}  // namespace ohmwise::publish
