/*
 * Pins how queued bytes become handled frames, and how reception gets past noise, bad checksums
 * and a full queue. Receive only puts a chunk in the queue; frames are taken out by tmr1Timer,
 * which the tests call by hand so that each tick's effect can be checked separately. Frames with
 * code 2, 3 or 72 end up in dispatched, while acknowledgements (code 1) show in Fframe_Code,
 * FAnalySL and status panel 1. The debug tests at the end attach a recording view and check the
 * counters and lines the same path writes.
 */
#include <gtest/gtest.h>

#include "tests/session/ReceiveFixture.h"

namespace ohmwise::link::testing {
namespace {

// Layout: AB CD, a two-byte length with the low byte first, the code, the payload, and a two-byte
// checksum, also low byte first. The length counts what follows it, so 05 covers code, two payload
// bytes and checksum. The checksum adds everything from the length to the payload: 05 + 00 + 01 +
// 4F + 4B = A0.
const Bytes kAckOk = {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00};
const Bytes kAckEr = {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x45, 0x52, 0x9D, 0x00};
// Ten bytes in all: AB CD 06 00 02 01 02 03 0E 00.
const Bytes kLive = BuildFrame({0x02, 0x01, 0x02, 0x03});

using ReceivePath = CoreTest;

TEST_F(ReceivePath, LeadingBytesBeforeTheHeaderAreDroppedAndTheFrameTaken) {
    Receive({0x12, 0x34, 0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00});
    core.pump.tmr1Timer();
    EXPECT_EQ(Queue(), "");
    EXPECT_EQ(core.state.Fframe_Code, 1);
    EXPECT_EQ(core.FAnalySL.JoinedText(), "ABCD0500014F4BA000");
    EXPECT_EQ(core.StatusBar1.Text(1), "T(Message5)");
}

TEST_F(ReceivePath, IncompleteFrameWaitsUntilTheRestArrives) {
    // Length 06 means ten bytes in all. Only five are here, so the ticks must neither drop nor
    // dispatch them.
    Receive({0xAB, 0xCD, 0x06, 0x00, 0x02});
    for (int i = 0; i < 3; ++i) core.pump.tmr1Timer();
    EXPECT_EQ(Queue(), "ABCD060002");
    EXPECT_TRUE(dispatched.empty());

    Receive({0x01, 0x02, 0x03, 0x0E, 0x00});  // 06 + 02 + 01 + 02 + 03 = 0E
    core.pump.tmr1Timer();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0], "ABCD0600020102030E00");
}

TEST_F(ReceivePath, WrongChecksumDropsExactlyThatFrame) {
    // The sum should be 0E; 1E makes only the checksum wrong.
    const Bytes bad = {0xAB, 0xCD, 0x06, 0x00, 0x02, 0x01, 0x02, 0x03, 0x1E, 0x00};
    Receive(Concat({bad, kLive}));
    core.pump.tmr1Timer();
    EXPECT_TRUE(dispatched.empty());
    // The tick that drops a bad frame does not go on to the next one, so kLive is still queued
    // whole and needs a second tick.
    EXPECT_EQ(core.assembler.FReciveSL.Count(), static_cast<int>(kLive.size()));
    core.pump.tmr1Timer();
    EXPECT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(Queue(), "");
}

TEST_F(ReceivePath, OneFramePerTick) {
    Receive(Concat({kAckOk, kAckEr}));
    core.pump.tmr1Timer();
    EXPECT_EQ(core.StatusBar1.Text(1), "T(Message5)");
    EXPECT_EQ(Queue(), "ABCD05000145529D00");
    core.pump.tmr1Timer();
    EXPECT_EQ(core.StatusBar1.Text(1), "T(Message6)");
    EXPECT_EQ(Queue(), "");
}

TEST_F(ReceivePath, ChunkArrivingOverTheLimitIsLostWhole) {
    // The limit is tested before a chunk is added, not after: 101 bytes enter the empty queue in
    // one go, and then even a single byte is refused.
    Receive(Bytes(101, 0xAB));
    Receive({0x01});
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 101);

    // At exactly 100 entries the next chunk is still taken, whatever its size.
    ReceiveRig other;
    const Bytes hundred(100, 0x00), chunk(64, 0x11);
    other.Receive(hundred.data(), 100);
    other.Receive(chunk.data(), 64);
    EXPECT_EQ(other.assembler.FReciveSL.Count(), 164);
}

TEST_F(ReceivePath, NullOrEmptyChunkChangesNothing) {
    core.Receive(nullptr, 5);
    const uint8_t b = 0xAB;
    core.Receive(&b, 0);
    core.Receive(&b, -3);
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
}

// Clearing the readings belongs to a tick that finds bytes; an idle tick must leave the last
// values standing.
TEST_F(ReceivePath, EmptyQueueTickTouchesNothing) {
    core.state.FMainValue = 1.5;
    core.pump.tmr1Timer();
    EXPECT_EQ(core.state.FMainValue, 1.5);
}

TEST_F(ReceivePath, TickClearsReadingsAndPausesTheTimerWhileItRuns) {
    std::vector<bool> timer;
    // Sampled inside the handler, because the pause and the cleared values have to hold while the
    // frame is being handled, not just after the tick.
    core.SetHandler(2, [&] {
        timer.push_back(core.pump.FrameTimerEnabled());
        timer.push_back(core.state.FMainValue == 0 && core.state.FAuxValue == 0 &&
                        core.state.FBarValue == 0);
    });
    core.state.FMainValue = core.state.FAuxValue = core.state.FBarValue = 7;
    core.pump.EnableFrameTimer(true);
    Receive(kLive);
    core.pump.tmr1Timer();
    timer.push_back(core.pump.FrameTimerEnabled());
    EXPECT_EQ(timer, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(core.state.FMainValue, 0);
    EXPECT_EQ(core.state.FAuxValue, 0);
    EXPECT_EQ(core.state.FBarValue, 0);
}

// Stale bytes that the header search alone cannot remove must never stall
// reception: each stream below ends in good frames that have to get through.
TEST_F(ReceivePath, RecoversFromStaleLeadingBytes) {
    const struct {
        const char* name;
        Bytes stale;
    } cases[] = {
        {"CD first, not after AB", {0xCD, 0x01, 0x02}},
        {"no header at all", {0x01, 0x02, 0x03, 0x04, 0x05}},
        {"AB followed by something else", {0xAB, 0x00, 0xCD, 0x11}},
        {"lone CD then AB CD later", {0x55, 0xCD, 0x66, 0xAB}},
    };
    for (const auto& c : cases) {
        ReceiveRig fresh;
        int live = 0;
        fresh.SetHandler(2, [&] { ++live; });
        const Bytes stream = Concat({c.stale, kLive, kLive});
        fresh.Receive(stream.data(), static_cast<int32_t>(stream.size()));
        // Two frames need two ticks; the others leave room for ticks spent on discarding stale
        // bytes.
        for (int i = 0; i < 10; ++i) fresh.pump.tmr1Timer();
        EXPECT_EQ(live, 2) << c.name;
        EXPECT_EQ(fresh.assembler.FReciveSL.Count(), 0) << c.name;
    }
}

TEST_F(ReceivePath, HundredAndOneGarbageBytesThenGoodFramesRecovers) {
    Bytes garbage(101);
    // None of these 101 values is AB, so there is neither a header nor a trailing half of one to
    // keep, and a single tick can empty the queue.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 1);
    garbage[50] = 0xCD;  // a CD not preceded by AB
    Receive(garbage);
    EXPECT_EQ(core.assembler.RefusedChunks(), 0);
    Receive(kLive);  // refused: the queue is over its limit
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 101);
    EXPECT_EQ(core.assembler.RefusedChunks(), 1);

    core.pump.tmr1Timer();
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
    Receive(Concat({kLive, kLive}));
    core.pump.tmr1Timer();
    core.pump.tmr1Timer();
    EXPECT_EQ(dispatched.size(), 2u);
}

// A final AB may be the first half of a header whose CD comes with the next chunk, so only the
// bytes before it may go.
TEST_F(ReceivePath, TrailingHeaderByteIsKeptForTheNextChunk) {
    Receive({0x01, 0x02, 0xAB});
    core.pump.tmr1Timer();
    EXPECT_EQ(Queue(), "AB");
    Receive(Bytes(kLive.begin() + 1, kLive.end()));
    core.pump.tmr1Timer();
    EXPECT_EQ(dispatched.size(), 1u);
}

TEST_F(ReceivePath, HeaderWhoseFrameCanNeverFitDoesNotLockTheQueue) {
    // A length no queue under the limit can hold: once the queue is full and
    // the frame still incomplete, the header is treated as noise.
    Bytes stream = {0xAB, 0xCD, 0xFF, 0x7F};
    // FF 7F is a length of 32767. With 101 entries the queue refuses further chunks, so waiting
    // for the rest would never end.
    stream.resize(101, 0x00);
    Receive(stream);
    TickUntilIdle();
    Receive(kLive);
    TickUntilIdle();
    EXPECT_EQ(dispatched.size(), 1u);
}

TEST_F(ReceivePath, QueueNeverHoldsMoreThanTheLimitPlusOneChunk) {
    uint32_t seed = 12345;
    // A fixed seed gives the same stream on every run. Unsigned overflow wraps, and the callers
    // use the high bits because the low ones of such a generator repeat quickly.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    size_t maxSeen = 0;
    for (int round = 0; round < 2000; ++round) {
        Bytes chunk((next() >> 16) % 80);
        for (auto& b : chunk) b = static_cast<uint8_t>(next() >> 24);
        if (round % 5 == 0) chunk = Concat({chunk, kLive});
        Receive(chunk);
        // The bound uses this round's chunk, not the largest possible one, so a backlog that ticks
        // fail to work off breaks it too.
        ASSERT_LE(core.assembler.FReciveSL.Count(),
                  FrameAssembler::kQueueLimit + static_cast<int>(chunk.size()));
        maxSeen = std::max(maxSeen, static_cast<size_t>(core.assembler.FReciveSL.Count()));
        core.pump.tmr1Timer();
    }
    EXPECT_GT(maxSeen, 0u);
    EXPECT_FALSE(dispatched.empty());
}

TEST_F(ReceivePath, DisconnectLeavesQueuedBytesToBeWorkedOff) {
    // Nothing but the error guard clears the queue: a partial frame survives
    // any number of ticks and completes later.
    Receive(Bytes(kLive.begin(), kLive.begin() + 5));
    for (int i = 0; i < 50; ++i) core.pump.tmr1Timer();
    Receive(Bytes(kLive.begin() + 5, kLive.end()));
    core.pump.tmr1Timer();
    EXPECT_EQ(dispatched.size(), 1u);
}

// --- debug output -----------------------------------------------------------

class ReceivePathDebug : public CoreTest {
protected:
    ReceivePathDebug() {
        core.debug.view = &view;
        core.debug.FIsDebug = true;
    }
    RecordingDebugView view;
};

TEST_F(ReceivePathDebug, HeaderPairSplitAcrossChunksCountsOnce) {
    Receive({0x00, 0xAB});
    Receive({0xCD, 0x05});
    EXPECT_EQ(core.assembler.FRecivecount, 1);
    EXPECT_EQ(view.stat1[0], "Recive ABCD Count:1");
    // One entry per chunk with that chunk's own size; the queue already holds four bytes at the
    // second.
    EXPECT_EQ(view.mmo5, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(view.mmo1, (std::vector<std::string>{"00", "AB", "CD", "05"}));
}

TEST_F(ReceivePathDebug, GoodAndBadFramesAreLoggedAndCounted) {
    Bytes bad = kAckOk;
    // Breaks the low checksum byte, A0 to 00; header and length stay valid, so the frame still
    // counts as complete.
    bad[7] = 0x00;
    Receive(Concat({bad, kAckOk}));
    core.pump.tmr1Timer();
    ASSERT_EQ(view.mmo2.size(), 1u);
    // "Data complete, checksum wrong, data cleared, quit."
    EXPECT_EQ(view.mmo2[0], "数据完整,校检错误,清除数据,退出");
    core.pump.tmr1Timer();
    // One line per entry of the accepted frame.
    EXPECT_EQ(view.mmo2.size(), 1u + kAckOk.size());
    // "Data complete, checksum right, analysing data."
    EXPECT_EQ(view.mmo2.back(), "数据完整,校检正确,分析数据");
    EXPECT_EQ(core.assembler.FAnalySisCount, 1);
    EXPECT_EQ(view.stat1[1], "AnalySis ABCD Count:1");
    EXPECT_EQ(view.stat1[2], "No_AnalySisCount:1");  // two headers seen, one taken
    EXPECT_EQ(view.stat2[0], "FReciveSL.Count:0");
    // "Acknowledgement received!", followed by the translated status text.
    EXPECT_EQ(view.mmo3.back(), "收到应答数据!T(Message5)");
    ASSERT_EQ(view.mmo4.size(), 4u);
    EXPECT_EQ(view.mmo4[2], "FBarValue:0.00");
}

TEST_F(ReceivePathDebug, NoViewNoOutput) {
    // The fixture switched FIsDebug on; without a view the receive path turns it off itself, and
    // the analysis counter stays at 0 even though a good frame was ticked.
    core.debug.view = nullptr;
    Receive(kAckOk);
    core.pump.tmr1Timer();
    EXPECT_FALSE(core.debug.FIsDebug);
    EXPECT_EQ(core.assembler.FAnalySisCount, 0);
    EXPECT_TRUE(view.mmo2.empty());
    EXPECT_TRUE(view.mmo1.empty());
}

}  // namespace
}  // namespace ohmwise::link::testing
