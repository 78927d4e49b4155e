// The backend of remote meters through the device selector, over a fake
// broker connection: what it lists, how a meter's frames become chunks, how
// its availability becomes removal and arrival, where a write goes, how long
// a read waits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "remote/RemoteInstall.h"
#include "remote/RemoteMeter.h"
#include "tests/remote/FakeRemoteLink.h"
#include "tests/remote/MeterFrames.h"
#include "tests/transport/TransportFixture.h"
#include "transport/RemoteDevices.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::remote {
namespace {

using namespace std::chrono_literals;
using testing::FakeRemoteLink;
using testing::Frame;
using testing::LiveFrames;
using transport::TDeviceModel;
using transport::THIDDeviceInfo;
using transport::TReadResult;
using transport::testing::VirtualBusScope;
using transport::testing::WaitUntil;

constexpr const char* kTopic = "lab/dmm1";

// Only the topic and the two flags vary; the fixed cable and serial are what the listing test
// expects to get back.
AnnouncedMeter Meter(const std::string& topic, bool online = true, bool commands = true) {
    return {.topic = topic,
            .cable = "CP2110",
            .serial = "0001A2F3",
            .program = "ohmwise-log",
            .version = "1.0.0.0",
            .commands = commands,
            .online = online};
}

// Connects a selector to a fake link and records what its callbacks report. Members go in reverse
// order of declaration, so the selector is gone before the install, the link and the bus it works
// through.
class RemoteMeterTest : public ::testing::Test {
protected:
    RemoteMeterTest() {
        // Bytes and chunk sizes are kept apart, so a test can check the whole stream without
        // depending on how it was divided.
        selector.OnReadyRead = [this](const uint8_t* data, int32_t length) {
            received.insert(received.end(), data, data + length);
            chunkSizes.push_back(length);
        };
        selector.OnRemoved = [this](const THIDDeviceInfo& info) { removed.push_back(info); };
        selector.OnArrived = [this](const THIDDeviceInfo& info) { arrived.push_back(info); };
        selector.OnClosed = [this](QObject*) { ++closed; };
    }
    // The recording members are declared after the selector and so are destroyed before it.
    // Closing here lets OnClosed and the others still write to live members.
    ~RemoteMeterTest() override { selector.Close(); }

    // Finds a meter by its exact topic among those listed now. An offline or unknown one gives an
    // empty info, so OpenMeter then has no device to name.
    THIDDeviceInfo Listed(const std::string& topic) {
        for (const THIDDeviceInfo& info : selector.GetDevices(TDeviceModel::DMRemote)) {
            if (transport::RemoteMeterOf(info).topic == topic) return info;
        }
        return {};
    }
    bool OpenMeter(const std::string& topic = kTopic) { return selector.Open(Listed(topic)); }

    VirtualBusScope bus;  // no cables
    std::shared_ptr<FakeRemoteLink> link = std::make_shared<FakeRemoteLink>();
    RemoteInstall install{link};
    transport::TDeviceSelector selector;
    std::vector<uint8_t> received;
    std::vector<int32_t> chunkSizes;
    std::vector<THIDDeviceInfo> removed;
    std::vector<THIDDeviceInfo> arrived;
    int closed = 0;
};

TEST_F(RemoteMeterTest, ListsTheOnlineMetersWithTheirExactTopicsAndUniquePaths) {
    link->Announce(Meter("lab/dmm1"));
    link->Announce(Meter("lab/DMM1", true, false));
    link->Announce(Meter("lab/away", false));
    const auto list = selector.GetDevices(TDeviceModel::DMRemote);
    // Three meters were announced; the offline one is left out.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].DevicePath, list[1].DevicePath) << "topics differing in case";
    for (const THIDDeviceInfo& info : list) {
        EXPECT_EQ(info.Model, TDeviceModel::DMRemote);
        EXPECT_EQ(info.DevicePath, transport::UpperCase(info.DevicePath));
        // With position 0, rfind matches only at the start and leaves the rest of the path open.
        // Both topics read the same in upper case, so it is the rest that has to tell the two
        // paths apart.
        EXPECT_EQ(info.DevicePath.rfind("MQTT://BROKER.LAN:1883/LAB/DMM1", 0), 0u)
            << info.DevicePath;
    }
    // The order of the list is not assumed: PhysName carries the topic in its own case and shows
    // which entry is which.
    const auto lower = transport::RemoteMeterOf(list[0].PhysName == "lab/dmm1" ? list[0] : list[1]);
    const auto upper = transport::RemoteMeterOf(list[0].PhysName == "lab/dmm1" ? list[1] : list[0]);
    EXPECT_EQ(lower.topic, "lab/dmm1");
    EXPECT_EQ(upper.topic, "lab/DMM1");
    EXPECT_EQ(lower.broker, "broker.lan:1883");
    EXPECT_EQ(lower.serial, "0001A2F3");
    EXPECT_EQ(lower.cable, "CP2110");
    EXPECT_TRUE(lower.commands);
    EXPECT_FALSE(upper.commands);
    EXPECT_EQ(transport::RemoteMeterName(lower), "lab/dmm1 (0001A2F3)");

    // Each path opens its own meter.
    ASSERT_TRUE(OpenMeter("lab/DMM1"));
    EXPECT_TRUE(link->Watched("lab/DMM1"));
    EXPECT_FALSE(link->Watched("lab/dmm1"));
}

TEST_F(RemoteMeterTest, WithoutAnInstalledLinkThereAreNoRemoteMeters) {
    link->Announce(Meter(kTopic));
    // Taken while the link is still installed, so that the later Open fails for want of a backend
    // and not because the info is empty.
    const THIDDeviceInfo meter = Listed(kTopic);
    ASSERT_TRUE(meter.NamesDevice());
    // Installing hands back the backend that was there before; it is put back at the end so that
    // the fixture's own install is taken down from the state it set up.
    const auto installed = transport::InstallRemoteBackend({});
    EXPECT_TRUE(selector.GetDevices(TDeviceModel::DMRemote).empty());
    EXPECT_FALSE(selector.Open(meter));
    EXPECT_FALSE(selector.Open()) << "nothing to open anywhere";
    transport::InstallRemoteBackend(installed);
}

TEST_F(RemoteMeterTest, TheOnlyMeterAnywhereOpensWithoutADialogAndAnOfflineOneNotAtAll) {
    int dialogs = 0;
    selector.SetSelectDialogRunner(
        [&](transport::TDeviceSelector&, const transport::TDeviceChoice&) {
            // The runner chooses nothing, so had the dialog been shown, the open could not succeed
            // through it; the count confirms that it was not asked.
            ++dialogs;
            return std::optional<std::string>();
        });
    link->Announce(Meter(kTopic, false));
    // The offline meter is not listed and no cable is plugged in, so there is no candidate at all.
    EXPECT_FALSE(selector.Open());
    link->SetOnline(kTopic, true);
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(transport::RemoteMeterOf(selector.ActiveDevice()).topic, kTopic);
    EXPECT_TRUE(link->Watched(kTopic));
}

TEST_F(RemoteMeterTest, AMeterBesideACableIsOfferedAsAThirdKind) {
    // With a cable plugged in there are two candidates, and the selector has to ask.
    bus.Plug("vhid:cp", platform::hid::kCp2110VendorId, platform::hid::kCp2110ProductId);
    link->Announce(Meter(kTopic));
    std::vector<transport::TDeviceChoice> choices;
    selector.SetSelectDialogRunner(
        [&](transport::TDeviceSelector&, const transport::TDeviceChoice& choice) {
            choices.push_back(choice);
            // The dialog answers with a device path, here that of the remote meter and not of the
            // cable.
            return std::optional<std::string>(Listed(kTopic).DevicePath);
        });
    ASSERT_TRUE(selector.Open());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(choices[0].ModelEnabled);
    EXPECT_TRUE(choices[0].Remote);
    // The dialog starts on the cable's kind even though a remote meter is on offer; the remote
    // kind is index 2, the third counted from 0.
    EXPECT_EQ(choices[0].ModelIndex, transport::ChoiceIndex(TDeviceModel::DMCP2110));
    EXPECT_EQ(transport::ChoiceModel(2), TDeviceModel::DMRemote);
    EXPECT_TRUE(transport::IsRemote(selector.ActiveDevice()));
}

TEST_F(RemoteMeterTest, FramesBecomeChunksInOrder) {
    link->Announce(Meter(kTopic));
    ASSERT_TRUE(OpenMeter());
    // Three payloads of a few frames, then one of 60 frames, larger than
    // one read's 1,024 bytes.
    const auto frames = LiveFrames(66);
    std::vector<uint8_t> sent;
    // Pairs of first frame and count: 0 to 1, 2 to 4, 5, and 6 to 65. Together they take each of
    // the 66 frames once and in order.
    for (const auto& [first, count] : {std::pair{0, 2}, {2, 3}, {5, 1}, {6, 60}}) {
        const std::vector<Frame> part(frames.begin() + first, frames.begin() + first + count);
        const auto payload = testing::Joined(part);
        link->SendFrames(kTopic, payload);
        sent.insert(sent.end(), payload.begin(), payload.end());
    }
    // Makes the size check below mean something: with no chunk over 1,024 bytes, this much data
    // must arrive in at least two.
    ASSERT_GT(sent.size(), 1024u);
    // Waits for at least the expected size, so that surplus bytes show up as a difference in the
    // comparison and not as a time-out.
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    for (const int32_t size : chunkSizes) EXPECT_LE(size, 1024);
}

TEST_F(RemoteMeterTest, OfflineIsARemovalAndOnlineAgainAnArrival) {
    link->Announce(Meter(kTopic));
    ASSERT_TRUE(OpenMeter());
    // Copied while the meter is open, to compare with the removal and the arrival that follow.
    const std::string path = selector.ActiveDevice().DevicePath;
    // What came before the meter went offline is still handed on, first.
    const auto frame = LiveFrames(1).front();
    link->SendFrames(kTopic, frame);
    // Sent right behind the frame, with no wait between, so the frame may still be undelivered
    // when the meter goes.
    link->SetOnline(kTopic, false);
    ASSERT_TRUE(WaitUntil([&] { return !removed.empty(); }));
    EXPECT_EQ(received, frame);
    EXPECT_EQ(removed.front().DevicePath, path);
    EXPECT_FALSE(selector.Actived());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(link->Watched(kTopic));
    EXPECT_TRUE(selector.GetDevices(TDeviceModel::DMRemote).empty());

    // The watch is gone by now, so this return can only be noticed through the list of meters.
    link->SetOnline(kTopic, true);
    ASSERT_TRUE(WaitUntil([&] { return !arrived.empty(); }));
    EXPECT_EQ(arrived.front().DevicePath, path);
    // Keeps events running a little longer, so that a second report of the same removal or arrival
    // would have time to come.
    transport::testing::ProcessFor(100ms);
    EXPECT_EQ(removed.size(), 1u) << "the read and the list both saw it go";
    EXPECT_EQ(arrived.size(), 1u);

    // The replug path: opened again, it streams again.
    received.clear();
    ASSERT_TRUE(OpenMeter());
    link->SendFrames(kTopic, frame);
    ASSERT_TRUE(WaitUntil([&] { return received == frame; }));
}

TEST_F(RemoteMeterTest, AWriteBecomesACommandToThePublisherThatTakesThem) {
    const struct {
        const char* name;
        bool commands;
        bool refused;  // the link cannot send now (the broker away)
        bool written;
    } kCases[] = {
        {"takes commands", true, false, true},
        {"takes none", false, false, false},
        {"broker away", true, true, false},
    };
    const std::vector<uint8_t> hold = link::BuildFrame({0x09, 0x5A});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case has its own link, so its kept commands start empty, and its own install, which
        // puts that link in place of the fixture's for one round.
        auto own = std::make_shared<FakeRemoteLink>();
        RemoteInstall scope(own);
        own->Announce(Meter(kTopic, true, c.commands));
        own->RefuseCommands(c.refused);
        transport::TDeviceSelector writer;
        // Opens without a dialog, as this link's meter is the only device there is.
        ASSERT_TRUE(writer.Open());
        EXPECT_EQ(writer.Write(hold.data(), static_cast<int32_t>(hold.size())), c.written);
        const auto sent = own->Commands();
        if (c.written) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].first, kTopic);
            EXPECT_EQ(sent[0].second, hold);
        } else {
            // The fake link does not look at the meter's commands flag, so for "takes none" an
            // empty list shows that the write was held back before it reached the link.
            EXPECT_TRUE(sent.empty());
        }
        // No reply belongs to a write here: a query sends nothing.
        uint8_t reply[1024];
        EXPECT_EQ(writer.Query(hold.data(), static_cast<int32_t>(hold.size()), reply), 0u);
        // Compared with the count after the write: still 1 where the write went out, still 0 in
        // the other cases.
        EXPECT_EQ(own->Commands().size(), sent.size());
    }
}

// The reads of an owner on its own thread (the logger's form): a read takes
// what waits, waits for what comes while it waits, and ends with its
// time-out when nothing does.
TEST_F(RemoteMeterTest, AReadWaitsForFramesNoLongerThanTheReadTimeout) {
    link->Announce(Meter(kTopic));
    // Turns off the selector's own reading before the open, so that the calls to ReadAndDeliver
    // below are what takes the data.
    selector.FAutoRead = false;
    const auto frame = LiveFrames(1).front();

    selector.FReadTimeout = 20;
    ASSERT_TRUE(OpenMeter());
    // Nothing was sent, so the read ends by its time-out and says so with Nothing, which is not
    // the same as the meter being Gone.
    EXPECT_EQ(selector.Device()->ReadAndDeliver(), TReadResult::Nothing);
    selector.Close();

    // A time-out far longer than the test: only the frame ends this read.
    selector.FReadTimeout = 600'000;
    ASSERT_TRUE(OpenMeter());
    std::thread publisher([&] {
        // Gives the read time to start waiting. Should the frame come first all the same, the read
        // takes it as waiting data and the result is still Data.
        std::this_thread::sleep_for(20ms);
        link->SendFrames(kTopic, frame);
    });
    EXPECT_EQ(selector.Device()->ReadAndDeliver(), TReadResult::Data);
    // The thread uses the frame by reference and must be joined before its object is destroyed, or
    // the program ends.
    publisher.join();
    EXPECT_EQ(received, frame);

    // So does the meter going offline.
    std::thread away([&] {
        std::this_thread::sleep_for(20ms);
        link->SetOnline(kTopic, false);
    });
    // The time-out is still the long one, so only the change to offline can end this read.
    EXPECT_EQ(selector.Device()->ReadAndDeliver(), TReadResult::Gone);
    away.join();
    // The removal has been reported by the time the read returned, without waiting for further
    // events.
    EXPECT_EQ(removed.size(), 1u);
}

}  // namespace
}  // namespace ohmwise::remote
