/*
 * Checks how received bytes become frames and how a frame finds its handler. A table feeds chunks
 * into an assembler, calls Next() until it asks for more, and compares the outcomes, the frames
 * and the bytes still queued. A further test fills the queue past its limit, and the last one
 * passes complete frames straight to a dispatcher, without an assembler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "link/LinkFrame.h"

namespace ohmwise::link {
namespace {

using Bytes = std::vector<uint8_t>;

// AB CD opens the frame, then comes the length, low byte first: 5 is three payload bytes plus two
// of checksum. The checksum adds up length and payload: 05+00+01+4F+4B = A0, stored as A0 00.
const Bytes kAck = {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Flips a bit in the checksum's high byte, so kAck claims 01A0 instead of 00A0. The frame is a
// copy; the caller's stays intact.
Bytes BadSum(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

const char* Name(FrameStatus status) {
    switch (status) {
        case FrameStatus::Frame:
            return "frame";
        case FrameStatus::NeedMore:
            return "need more";
        case FrameStatus::Dropped:
            return "dropped";
    }
    return "?";
}

// Each chunk goes in whole, then Next() is called until it needs more; the
// outcomes and the frames taken are compared with the table.
TEST(FrameAssembler, CutsFramesOutOfByteStreams) {
    const Bytes live = BuildFrame({0x02, 0x01, 0x02, 0x03});
    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<const char*> outcomes;  // of every Next() until "need more"
        std::vector<Bytes> frames;
        Bytes left;  // what stays queued
    } cases[] = {
        {"one whole frame", {kAck}, {"frame", "need more"}, {kAck}, {}},
        {"split in three",
         {{0xAB}, {0xCD, 0x05, 0x00}, {0x01, 0x4F, 0x4B, 0xA0, 0x00}},
         {"frame", "need more"},
         {kAck},
         {}},
        {"incomplete waits",
         {{0xAB, 0xCD, 0x06, 0x00, 0x02}},
         {"need more"},
         {},
         {0xAB, 0xCD, 0x06, 0x00, 0x02}},
        {"noise before the header",
         {Cat({{0x00, 0x11, 0xCD}, kAck})},
         {"frame", "need more"},
         {kAck},
         {}},
        {"bad checksum dropped, next taken",
         {Cat({BadSum(kAck), live})},
         {"dropped", "frame", "need more"},
         {live},
         {}},
        {"trailing AB kept", {Cat({kAck, {0xAB}})}, {"frame", "need more"}, {kAck}, {0xAB}},
        {"no header at all", {{0x01, 0x02, 0x03}}, {"need more"}, {}, {}},
    };
    for (const auto& c : cases) {
        FrameAssembler assembler;
        // All chunks are queued before the first Next(), so a split frame must be joined across
        // chunk borders.
        for (const Bytes& chunk : c.chunks) EXPECT_TRUE(assembler.Append(chunk)) << c.name;
        std::vector<const char*> outcomes;
        std::vector<Bytes> frames;
        // The bound turns an assembler that never asks for more into a failed comparison instead
        // of an endless loop.
        for (int guard = 0; guard < 10; ++guard) {
            const AssembledFrame next = assembler.Next();
            outcomes.push_back(Name(next.status));
            if (next.status == FrameStatus::Frame) {
                const auto bytes = next.frame.Bytes();
                frames.emplace_back(bytes.begin(), bytes.end());
            }
            if (next.status == FrameStatus::NeedMore) break;
        }
        EXPECT_EQ(outcomes.size(), c.outcomes.size()) << c.name;
        // The size check above doesn't stop the test, so the loop keeps to the shorter list.
        for (size_t i = 0; i < std::min(outcomes.size(), c.outcomes.size()); ++i) {
            EXPECT_STREQ(outcomes[i], c.outcomes[i]) << c.name << " #" << i;
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        // Bytes that can't begin a header are gone by now, while a last AB stays, since the next
        // chunk may start with CD.
        const auto left = assembler.FReciveSL.Bytes();
        EXPECT_EQ(Bytes(left.begin(), left.end()), c.left) << c.name;
    }
}

TEST(FrameAssembler, RefusesChunksOnceOverTheLimit) {
    FrameAssembler assembler;
    // The limit is tested against what is queued before a chunk is added. A queue exactly at the
    // limit still takes 64 bytes whole, and only the next chunk is refused, even one of a single
    // byte.
    EXPECT_TRUE(assembler.Append(Bytes(FrameAssembler::kQueueLimit, 0x00)));
    EXPECT_TRUE(assembler.Append(Bytes(64, 0x11)));  // at the limit: still taken
    EXPECT_FALSE(assembler.Append(Bytes{0x01}));
    EXPECT_EQ(assembler.FReciveSL.Count(), FrameAssembler::kQueueLimit + 64);
    EXPECT_EQ(assembler.RefusedChunks(), 1);
}

TEST(FrameDispatcher, HandsTheFrameToTheHandlerOfItsDecimalCode) {
    FrameDispatcher dispatcher;
    std::vector<std::string> seen;
    dispatcher.SetHandler(72, [&](const ByteTextList& f) { seen.push_back(f.JoinedText()); });
    ByteTextList frame;
    frame.Append(BuildFrame({0x72, 0x11, 0x05}));
    // The byte 72 hex is read by its digits as decimal 72, not 114. CodeOf only reads the code; no
    // handler runs until Dispatch.
    EXPECT_EQ(FrameDispatcher::CodeOf(frame), 72);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dispatcher.Dispatch(frame), 72);
    EXPECT_EQ(seen, std::vector<std::string>{frame.JoinedText()});

    ByteTextList letter;
    // 1A has a letter among its digits and so is no decimal number; both calls throw rather than
    // return a code.
    letter.Append(BuildFrame({0x1A, 0x00}));
    EXPECT_THROW(FrameDispatcher::CodeOf(letter), FrameError);
    EXPECT_THROW(dispatcher.Dispatch(letter), FrameError);
}

}  // namespace
}  // namespace ohmwise::link
