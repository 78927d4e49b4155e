#include <gtest/gtest.h>

#include "tests/session/ReceiveFixture.h"

namespace ohmwise::link::testing {
namespace {

using Dispatch = CoreTest;

TEST_F(Dispatch, AcknowledgementsSetTheStatusPanelText) {
    const struct {
        Bytes frame;
        const char* status;
    } cases[] = {
        {{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00}, "T(Message5)"},
        {{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x45, 0x52, 0x9D, 0x00}, "T(Message6)"},
        {{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4E, 0x4F, 0xA3, 0x00}, "T(Message7)"},
        // Other letters, or a longer acknowledgement, clear the panel.
        {BuildFrame({0x01, 0x58, 0x59}), ""},
        {BuildFrame({0x01, 0x4F, 0x4B, 0x00}), ""},
    };
    for (const auto& c : cases) {
        core.StatusBar1.SetText(1, "previous");
        Receive(c.frame);
        core.pump.tmr1Timer();
        EXPECT_EQ(core.state.Fframe_Code, 1);
        EXPECT_EQ(core.StatusBar1.Text(1), c.status) << core.FAnalySL.JoinedText();
    }
}

TEST_F(Dispatch, MissingTranslationShowsTheEmptyText) {
    core.Translate = nullptr;
    core.StatusBar1.SetText(1, "previous");
    Receive({0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00});
    core.pump.tmr1Timer();
    EXPECT_EQ(core.StatusBar1.Text(1), "");
}

TEST_F(Dispatch, CodeIsReadAsADecimalNumber) {
    const struct {
        Bytes payload;
        int code;
        size_t decoded;  // frames handed to a decoder
    } cases[] = {
        {{0x02, 0x00}, 2, 1},  {{0x03, 0x00}, 3, 1}, {{0x72, 0x11, 0x05}, 72, 1},  // 72, not 114
        {{0x10, 0x00}, 10, 0},  // a decimal code nobody handles
        {{0x99}, 99, 0},
    };
    for (const auto& c : cases) {
        dispatched.clear();
        Receive(BuildFrame(c.payload));
        core.pump.tmr1Timer();
        EXPECT_EQ(core.state.Fframe_Code, c.code);
        EXPECT_EQ(dispatched.size(), c.decoded) << c.code;
    }
}

TEST_F(Dispatch, CodeWithALetterClearsEverythingQueuedBehindIt) {
    core.state.Fframe_Code = 72;
    const Bytes follow = BuildFrame({0x02, 0x00});
    Receive(Concat({{0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00}, follow}));
    core.pump.tmr1Timer();
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
    EXPECT_EQ(core.state.Fframe_Code, 72);  // keeps its previous value
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(Dispatch, FramesWithoutPayloadClearTheQueue) {
    // L = 0 and 2 leave no command code to read, yet pass their checksum
    // (with L = 1 the checksum field overlaps the length and never matches).
    const Bytes cases[] = {
        {0xAB, 0xCD, 0x00, 0x00},
        {0xAB, 0xCD, 0x02, 0x00, 0x02, 0x00},
    };
    for (const auto& frame : cases) {
        Receive(Concat({frame, BuildFrame({0x02, 0x00})}));
        core.pump.tmr1Timer();
        EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
    }
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(Dispatch, DecoderThatReadsPastTheFrameClearsTheQueue) {
    core.SetHandler(2, [this] { (void)core.FAnalySL.Byte(40); });
    Receive(Concat({BuildFrame({0x02, 0x01}), BuildFrame({0x01, 0x4F, 0x4B})}));
    core.pump.tmr1Timer();
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
    // The timer runs on: the next frame is taken normally.
    Receive(BuildFrame({0x01, 0x4F, 0x4B}));
    core.pump.tmr1Timer();
    EXPECT_EQ(core.StatusBar1.Text(1), "T(Message5)");
}

TEST_F(Dispatch, ChecksumAboveSixteenBitsNeverPasses) {
    // 300 bytes of FF sum past 0xFFFF: the truncated checksum field never
    // equals the integer sum, so the frame is dropped, never dispatched.
    const Bytes frame = BuildFrame(Bytes(300, 0xFF));
    Bytes big = frame;
    big[4] = 0x02;
    core.Receive(big.data(), static_cast<int32_t>(big.size()));
    core.pump.tmr1Timer();
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(core.assembler.FReciveSL.Count(), 0);
}

}  // namespace
}  // namespace ohmwise::link::testing
