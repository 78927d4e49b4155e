// A meter session reading a remote meter: the frames a publisher forwards
// become the same readings as on a cable, and a malformed frames payload
// (noise, a frame cut off, one too large) changes nothing that is shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "remote/FramesPayload.h"
#include "remote/RemoteInstall.h"
#include "session/MeterSession.h"
#include "tests/remote/FakeRemoteLink.h"
#include "tests/remote/MeterFrames.h"
#include "tests/transport/TransportFixture.h"

namespace ohmwise::remote {
namespace {

using testing::FakeRemoteLink;
using testing::Frame;
using testing::LiveFrames;
using transport::testing::ProcessFor;
using transport::testing::WaitUntil;

constexpr const char* kTopic = "lab/dmm1";

// What the decoders make of `frames` straight from the bytes, without a
// cable: the readings to expect.
std::vector<std::string> ReadingsOf(const std::vector<Frame>& frames) {
    std::vector<std::string> texts;
    session::MeterSession reference({.liveReading = [&](const decode::Reading& reading) {
        texts.push_back(reading.mainText);
    }});
    for (const Frame& frame : frames) {
        reference.Pump().OnChunk(frame.data(), static_cast<int32_t>(frame.size()));
        reference.Pump().TakeWaitingFrames();
    }
    return texts;
}

class RemoteSession : public ::testing::Test {
protected:
    RemoteSession() {
        link->Announce({.topic = kTopic, .cable = "Brisk", .serial = "B-7", .online = true});
    }

    // Sends each payload and waits until every reading of `good` has come.
    void Stream(const std::vector<std::vector<uint8_t>>& payloads, size_t goodReadings) {
        for (const auto& payload : payloads) link->SendFrames(kTopic, payload);
        ASSERT_TRUE(WaitUntil([&] { return heard.size() >= goodReadings; }));
        // Anything a bad payload made would come right behind.
        ProcessFor(std::chrono::milliseconds(100));
    }

    transport::testing::VirtualBusScope bus;
    std::shared_ptr<FakeRemoteLink> link = std::make_shared<FakeRemoteLink>();
    RemoteInstall install{link};
    std::vector<std::string> heard;
    session::MeterSession session{{.liveReading = [this](const decode::Reading& reading) {
        heard.push_back(reading.mainText);
    }}};
};

TEST_F(RemoteSession, ConnectOpensTheOnlyMeterAndItsFramesAreReadings) {
    ASSERT_TRUE(session.Connect());
    EXPECT_EQ(session.Status().Text(0), "Connected");
    const auto frames = LiveFrames(5);
    Stream({testing::Joined(frames)}, frames.size());
    EXPECT_EQ(heard, ReadingsOf(frames));
    EXPECT_EQ(session.Lcd().lblMainValue.Caption(), heard.back());

    link->SetOnline(kTopic, false);
    ASSERT_TRUE(WaitUntil([&] { return session.Status().Text(0) == "DisConnected"; }));
}

TEST_F(RemoteSession, AMalformedFramesPayloadChangesNothingShown) {
    const Frame sample = LiveFrames(1).front();
    std::vector<uint8_t> tooLarge;
    for (const Frame& frame : LiveFrames(kFramesPayloadLimit / sample.size() + 1))
        tooLarge.insert(tooLarge.end(), frame.begin(), frame.end());
    ASSERT_GT(tooLarge.size(), kFramesPayloadLimit);
    std::vector<uint8_t> badSum = sample;
    badSum.back() ^= 0x01;
    const struct {
        const char* name;
        std::vector<uint8_t> payload;
    } kCases[] = {
        {"noise", {0x00, 0x13, 0xCD, 0xAB, 0x42, 0xFF, 0x00}},
        {"a frame whose sum fails", badSum},
        {"a frame cut off", std::vector<uint8_t>(sample.begin(), sample.end() - 3)},
        {"a header cut off", {0xAB, 0xCD, 0x1C}},
        {"too large", tooLarge},
        {"empty", {}},
    };
    ASSERT_TRUE(session.Connect());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        const auto good = LiveFrames(2);
        Stream({good[0], c.payload, good[1]}, good.size());
        EXPECT_EQ(heard, ReadingsOf(good));
        EXPECT_EQ(session.Lcd().lblMainValue.Caption(), heard.back());
        EXPECT_TRUE(session.DeviceSelector1().Actived());
    }
}

}  // namespace
}  // namespace ohmwise::remote
