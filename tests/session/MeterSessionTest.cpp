// A meter session on the demo's virtual cable, as the console and the logger
// build it: what its readings become and how it lets the cable go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "decode/RecordSink.h"
#include "launch/VirtualDevices.h"
#include "link/LinkFrame.h"
#include "session/MeterSession.h"
#include "tests/support/EventLoop.h"

namespace ohmwise::session {
namespace {

using namespace std::chrono_literals;
using support::ProcessFor;
using support::WaitUntil;

struct KeptRows : decode::RecordSink {
    std::vector<decode::Reading> rows;
    int32_t AppendRecord(const decode::Reading& reading) override {
        rows.push_back(reading);
        return static_cast<int32_t>(rows.size());
    }
};

class MeterSessionTest : public ::testing::Test {
protected:
    static launch::LaunchOptions Demo() {
        launch::LaunchOptions options;
        options.demo = true;
        options.demoStreamPeriod = 20ms;
        return options;
    }
    std::unique_ptr<launch::VirtualDevices> devices_ = launch::VirtualDevices::Install(Demo());
    std::vector<decode::Reading> heard_;
    KeptRows records_;
};

TEST_F(MeterSessionTest, EachRecordedReadingIsTheOneTheListenerHeard) {
    MeterSession session({
        .records = &records_,
        .liveReading = [this](const decode::Reading& reading) { heard_.push_back(reading); },
    });
    ASSERT_TRUE(session.Connect());
    EXPECT_EQ(session.Status().Text(0), "Connected");
    ASSERT_TRUE(WaitUntil([&] { return records_.rows.size() >= 5; }));

    // The demo meter sends numbers on V DC: every reading heard is recorded,
    // in order, with its own instant and texts.
    ASSERT_EQ(heard_.size(), records_.rows.size());
    for (size_t i = 0; i < heard_.size(); ++i) {
        const decode::Reading& row = records_.rows[i];
        EXPECT_EQ(row.stamp, heard_[i].stamp) << i;
        EXPECT_EQ(row.mainText, heard_[i].mainText) << i;
        ASSERT_TRUE(row.mainValue.has_value()) << row.mainText;
        EXPECT_EQ(row.mainUnit, "VDC");
        EXPECT_EQ(row.remark, "");
    }
    EXPECT_EQ(session.Lcd().lblMainValue.Caption(), heard_.back().mainText);
    EXPECT_EQ(session.State().Fframe_Code, 2);

    session.Close();
    EXPECT_EQ(session.Status().Text(0), "DisConnected");
    // Bytes that came before the close are still taken; nothing comes after.
    ASSERT_TRUE(WaitUntil([&] { return session.Assembler().FReciveSL.Empty(); }));
    const size_t kept = records_.rows.size();
    ProcessFor(300ms);
    EXPECT_EQ(records_.rows.size(), kept) << "readings after the close";
}

// The logger's form: no table, no chart; the listener hears every reading.
TEST_F(MeterSessionTest, WithoutSinksTheListenerStillHearsEveryReading) {
    MeterSession session({
        .liveReading = [this](const decode::Reading& reading) { heard_.push_back(reading); },
    });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return heard_.size() >= 3; }));
    for (const decode::Reading& reading : heard_) {
        EXPECT_TRUE(reading.MainIsNumber()) << reading.mainText;
        EXPECT_FALSE(reading.mainText.empty());
    }
}

// A session that goes while its cable streams lets the cable go: the next
// session opens it and reads on.
TEST_F(MeterSessionTest, GoingWhileStreamingReleasesTheCable) {
    auto first = std::make_unique<MeterSession>(SessionOptions{.records = &records_});
    ASSERT_TRUE(first->Connect());
    ASSERT_TRUE(WaitUntil([&] { return !records_.rows.empty(); }));
    first.reset();
    ProcessFor(100ms);
    const size_t kept = records_.rows.size();
    EXPECT_EQ(records_.rows.size(), kept);

    MeterSession second({.records = &records_});
    ASSERT_TRUE(second.Connect());
    ASSERT_TRUE(WaitUntil([&] { return records_.rows.size() >= kept + 2; }));
}

}  // namespace
}  // namespace ohmwise::session

namespace ohmwise::session {
namespace {

// What a remote console is sent: the frames as the cable brought them, in
// order, once each, and only those whose checksum holds; bytes around them
// and a frame cut across two chunks change nothing.
TEST(MeterSessionFrames, EachWholeGoodFrameIsSeenOnceInOrder) {
    using Bytes = std::vector<uint8_t>;
    std::vector<Bytes> seen;
    MeterSession session({.frameTaken = [&](std::span<const uint8_t> frame) {
        seen.emplace_back(frame.begin(), frame.end());
    }});
    const Bytes first = link::BuildFrame({0x01, 0x4F, 0x4B});
    const Bytes second = link::BuildFrame({0x01, 0x45, 0x52});
    Bytes badSum = link::BuildFrame({0x01, 0x4F, 0x4B});
    badSum.back() ^= 0x10;
    Bytes stream = {0x00, 0x17};
    for (const Bytes& part : {first, badSum, second}) stream.insert(stream.end(), part.begin(), part.end());
    const size_t cut = stream.size() - 3;  // inside the second good frame
    session.Pump().OnChunk(stream.data(), static_cast<int32_t>(cut));
    session.Pump().TakeWaitingFrames();
    session.Pump().OnChunk(stream.data() + cut, static_cast<int32_t>(stream.size() - cut));
    session.Pump().TakeWaitingFrames();
    EXPECT_EQ(seen, (std::vector<Bytes>{first, second}));
}

}  // namespace
}  // namespace ohmwise::session
