// What a console makes of the messages under its filter, without a broker:
// which meters it lists, when a watched one is online, which frames it hands
// on, and what it passes over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/RemoteMeterTable.h"

namespace ohmwise::publish {
namespace {

using Kind = RemoteEvent::Kind;

const MeterInfo kMeter{CableKind::Cp2110, "0001A2F3", "ohmwise-log", "1.0.0.0"};
const MeterInfo kOther{CableKind::Brisk, "B-7", "ohmwise", "1.0.0.0"};

RemoteEvent Changed() {
    return {Kind::MetersChanged, {}, {}, false};
}
RemoteEvent Online(const std::string& topic, bool online) {
    return {Kind::Availability, topic, {}, online};
}
RemoteEvent Frames(const std::string& topic, const std::string& bytes) {
    return {Kind::Frames, topic, bytes, false};
}

std::string Describe(const std::vector<RemoteEvent>& events) {
    std::string text;
    for (const RemoteEvent& event : events) {
        switch (event.kind) {
            case Kind::MetersChanged:
                text += "[changed]";
                break;
            case Kind::Frames:
                text += "[frames " + event.topic + " " + std::to_string(event.frames.size()) + "]";
                break;
            case Kind::Availability:
                text += "[" + event.topic + (event.online ? " online]" : " offline]");
                break;
        }
    }
    return text;
}

// A table under "lab/#" watching lab/dmm1, fed one message at a time.
class WatchingTable : public ::testing::Test {
protected:
    WatchingTable() { EXPECT_EQ(table.Watch("lab/dmm1"), false); }

    std::vector<RemoteEvent> Receive(const std::string& topic, const std::string& payload) {
        return table.Receive(topic, payload);
    }

    RemoteMeterTable table{"lab/#"};
};

TEST_F(WatchingTable, ListsAMeterFromItsInfoWithTheAvailabilityItsStatusSays) {
    EXPECT_EQ(Receive("lab/dmm1/info", MeterInfoJson(kMeter)), std::vector{Changed()});
    ASSERT_EQ(table.Meters().size(), 1u);
    // No status yet: offline.
    EXPECT_EQ(table.Meters()[0], (RemoteMeter{"lab/dmm1", kMeter, false}));

    EXPECT_EQ(Receive("lab/dmm1/status", "online"),
              (std::vector{Changed(), Online("lab/dmm1", true)}));
    EXPECT_TRUE(table.Meters()[0].online);
    // The same status again, and the same info again, change nothing.
    EXPECT_TRUE(Receive("lab/dmm1/status", "online").empty());
    EXPECT_TRUE(Receive("lab/dmm1/info", MeterInfoJson(kMeter)).empty());

    EXPECT_EQ(Receive("lab/dmm1/status", "offline"),
              (std::vector{Changed(), Online("lab/dmm1", false)}));
    // Offline, it stays listed.
    ASSERT_EQ(table.Meters().size(), 1u);
    EXPECT_FALSE(table.Meters()[0].online);
}

TEST_F(WatchingTable, StatusBeforeInfoIsKeptForTheMeterToCome) {
    EXPECT_EQ(Receive("lab/dmm1/status", "online"), std::vector{Online("lab/dmm1", true)});
    EXPECT_TRUE(table.Meters().empty());
    EXPECT_EQ(Receive("lab/dmm1/info", MeterInfoJson(kMeter)), std::vector{Changed()});
    EXPECT_EQ(table.Meters(), (std::vector<RemoteMeter>{{"lab/dmm1", kMeter, true}}));
}

// Only "online" is online; whatever else a status says, or a cleared one,
// is offline.
TEST_F(WatchingTable, AnyStatusButOnlineIsOffline) {
    for (const char* status : {"offline", "", "Online", "online ", "1", "\xff"}) {
        ASSERT_EQ(Receive("lab/dmm1/status", "online").size(), 1u) << status;
        EXPECT_EQ(Receive("lab/dmm1/status", status), std::vector{Online("lab/dmm1", false)})
            << "\"" << status << "\"";
        EXPECT_FALSE(table.Online("lab/dmm1")) << status;
    }
}

TEST_F(WatchingTable, AnInfoThatNoLongerParsesOrIsClearedRemovesTheMeter) {
    for (const char* gone : {"", "{}", "not json", R"({"cable":"Brisk"})"}) {
        ASSERT_EQ(Receive("lab/dmm1/info", MeterInfoJson(kMeter)).size(), 1u) << gone;
        EXPECT_EQ(Receive("lab/dmm1/info", gone), std::vector{Changed()}) << gone;
        EXPECT_TRUE(table.Meters().empty()) << gone;
    }
    // A new info replaces the old one.
    Receive("lab/dmm1/info", MeterInfoJson(kMeter));
    EXPECT_EQ(Receive("lab/dmm1/info", MeterInfoJson(kOther)), std::vector{Changed()});
    EXPECT_EQ(table.Meters(), (std::vector<RemoteMeter>{{"lab/dmm1", kOther, false}}));
}

TEST_F(WatchingTable, FramesOfTheWatchedMeterAreHandedOnAsTheyCame) {
    const std::string frames("\xAB\xCD\x04\x00\x0A\x01\x0F\x00\x00\xFF", 10);
    EXPECT_EQ(Receive("lab/dmm1/frames", frames), std::vector{Frames("lab/dmm1", frames)});
    // An offline meter's frames are bytes all the same: availability is the status's.
    EXPECT_FALSE(table.Online("lab/dmm1"));
    // Other meters' frames, empty and oversized payloads are passed over.
    const uint64_t before = table.Ignored();
    EXPECT_TRUE(Receive("lab/dmm2/frames", frames).empty());
    EXPECT_TRUE(Receive("lab/dmm1/frames", "").empty());
    EXPECT_TRUE(
        Receive("lab/dmm1/frames", std::string(RemoteMeterTable::kFramesLimit + 1, 'x')).empty());
    EXPECT_EQ(table.Ignored(), before + 3);
    EXPECT_EQ(Receive("lab/dmm1/frames", std::string(RemoteMeterTable::kFramesLimit, 'x')).size(),
              1u);

    table.Unwatch("lab/dmm1");
    EXPECT_TRUE(Receive("lab/dmm1/frames", frames).empty());
}

TEST_F(WatchingTable, TopicsOutsideTheFilterAndUnknownSuffixesArePassedOver) {
    const std::string info = MeterInfoJson(kMeter);
    const struct {
        std::string topic;
        std::string payload;
    } kCases[] = {
        {"other/dmm1/info", info},
        {"labs/dmm1/info", info},
        {"$SYS/lab/info", info},
        {"info", info},
        {"/info", info},
        {"lab/dmm1", "{\"number\":1}"},  // the readings
        {"lab/dmm1/commands", "\xAB\xCD"},
        {"lab/dmm1/Info", info},
        {"lab/dmm1/status/extra", "online"},
        // One byte over the limit.
        {"lab/" + std::string(RemoteMeterTable::kTopicLimit - 8, 'l') + "/info", info},
    };
    for (const auto& c : kCases) {
        const uint64_t before = table.Ignored();
        EXPECT_TRUE(Receive(c.topic, c.payload).empty()) << c.topic.substr(0, 40);
        EXPECT_EQ(table.Ignored(), before + 1) << c.topic.substr(0, 40);
    }
    EXPECT_TRUE(table.Meters().empty());
    // At the limit it is a topic like any other.
    const std::string longest = "lab/" + std::string(RemoteMeterTable::kTopicLimit - 9, 'l');
    EXPECT_EQ(Receive(longest + "/info", info).size(), 1u);
}

TEST_F(WatchingTable, ALostConnectionIsOfflineForEveryWatchedMeterAndEmptiesTheList) {
    Receive("lab/dmm1/info", MeterInfoJson(kMeter));
    Receive("lab/dmm1/status", "online");
    Receive("lab/dmm2/info", MeterInfoJson(kOther));
    Receive("lab/dmm2/status", "online");
    EXPECT_EQ(Describe(table.Lost()), "[changed][lab/dmm1 offline]");
    EXPECT_TRUE(table.Meters().empty());
    EXPECT_FALSE(table.Online("lab/dmm1"));
    // Nothing more to lose.
    EXPECT_TRUE(table.Lost().empty());
    // The retained messages after the reconnection bring it back.
    EXPECT_EQ(Receive("lab/dmm1/info", MeterInfoJson(kMeter)), std::vector{Changed()});
    EXPECT_EQ(Receive("lab/dmm1/status", "online"),
              (std::vector{Changed(), Online("lab/dmm1", true)}));
}

TEST(RemoteMeterTable, WatchesOnlyTopicsItsFilterCanHold) {
    RemoteMeterTable table("lab/+");
    EXPECT_EQ(table.Watch("lab/dmm1"), false);
    EXPECT_EQ(table.Watch("lab/dmm1"), std::nullopt);  // watched already
    for (const char* topic : {"lab", "lab/dmm1/x", "other/dmm1", "lab/+", "lab/#"}) {
        EXPECT_EQ(table.Watch(topic), std::nullopt) << topic;
    }
    table.Receive("lab/dmm2/status", "online");
    EXPECT_EQ(table.Watch("lab/dmm2"), true);
}

TEST(RemoteMeterTable, SubscribesToWhatItsFilterNeeds) {
    const struct {
        const char* filter;
        std::vector<std::string> subscriptions;
        std::optional<std::string> frames;  // of meter lab/dmm1
    } kCases[] = {
        {"lab/#", {"lab/#"}, std::nullopt},
        {"#", {"#"}, std::nullopt},
        {"lab/+", {"lab/+/info", "lab/+/status"}, "lab/dmm1/frames"},
        {"lab/dmm1", {"lab/dmm1/info", "lab/dmm1/status"}, "lab/dmm1/frames"},
    };
    for (const auto& c : kCases) {
        const RemoteMeterTable table(c.filter);
        EXPECT_EQ(table.Subscriptions(), c.subscriptions) << c.filter;
        EXPECT_EQ(table.FramesSubscription("lab/dmm1"), c.frames) << c.filter;
    }
}

TEST(RemoteMeterTable, RemembersAtMostItsLimitOfMeters) {
    RemoteMeterTable table("#");
    const std::string info = MeterInfoJson(kMeter);
    for (size_t n = 0; n < RemoteMeterTable::kMeterLimit; ++n) {
        ASSERT_EQ(table.Receive("m" + std::to_string(n) + "/info", info).size(), 1u) << n;
    }
    EXPECT_TRUE(table.Receive("late/info", info).empty());
    EXPECT_TRUE(table.Receive("late/status", "online").empty());
    EXPECT_EQ(table.Meters().size(), RemoteMeterTable::kMeterLimit);
    // A meter that goes makes room.
    table.Receive("m0/info", "");
    EXPECT_EQ(table.Receive("late/info", info).size(), 1u);
    // An offline status without info takes no room.
    for (int n = 0; n < 1000; ++n) table.Receive("gone" + std::to_string(n) + "/status", "offline");
    table.Receive("m1/info", "");
    EXPECT_EQ(table.Receive("later/info", info).size(), 1u);
}

}  // namespace
}  // namespace ohmwise::publish
