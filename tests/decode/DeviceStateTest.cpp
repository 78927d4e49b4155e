/*
 * Sends 0x72 replies through the receive queue and the dispatcher and checks what reaches the
 * ribbon texts and the reading state. The byte after 0x72 selects the reply: 0x11 a record count,
 * 0x12 a memory state, 0x16 model and identity. Texts persist from frame to frame, so the later
 * tests first set known texts and then check that an unknown or short reply leaves them.
 */
#include <gtest/gtest.h>

#include "tests/decode/DecodeFixture.h"

namespace ohmwise::decode::testing {
namespace {

using DeviceState = DecodeTest;

TEST_F(DeviceState, RecordCount) {
    // The count is two bytes, low byte first: 0x2C, 0x01 gives 0x012C, or 300. It is unsigned, so
    // FF FF is 65535, and a byte after it is ignored.
    const struct {
        Bytes payload;
        const char* text;
    } cases[] = {
        {{0x72, 0x11, 0x2C, 0x01}, "300"},
        {{0x72, 0x11, 0x00, 0x00}, "0"},
        {{0x72, 0x11, 0xFF, 0xFF, 0x99}, "65535"},
    };
    for (const auto& c : cases) {
        Feed(c.payload);
        EXPECT_EQ(ribbon.barEditDataCount.Text(), c.text);
        EXPECT_EQ(std::to_string(state.FDataCount), c.text);
    }
}

TEST_F(DeviceState, MemoryState) {
    const char* texts[] = {"Free", "Auto Save", "Local Read", "Format", "Memory Failure"};
    for (uint8_t code = 0; code < 5; ++code) {
        Feed({0x72, 0x12, code});
        EXPECT_EQ(ribbon.dxlblState.Text(), texts[code]);
    }
    for (uint8_t code : {5, 7, 255}) {
        Feed({0x72, 0x12, code});
        EXPECT_EQ(ribbon.dxlblState.Text(), "Memory Failure") << int(code);
    }
}

TEST_F(DeviceState, ModelAndIdentity) {
    // The model ends at the first zero or after eleven bytes, and bytes above 0x7F are single
    // characters. The identity is a signed number, low byte first, padded to four places: 0x39,
    // 0x30 gives 12345, which overruns the padding.
    const struct {
        Bytes model;  // bytes 6-16
        Bytes id;     // bytes 17-20
        const char* modelText;
        const char* idText;
    } cases[] = {
        {{'V', 'T', '-', '8', '2', '0', '0', 'A', 0, 0, 0},
         {0x07, 0, 0, 0},
         "Model: VT-8200A",
         "ID:    7"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'},
         {0x39, 0x30, 0, 0},
         "Model: ABCDEFGHIJK",
         "ID: 12345"},
        {{'X', 0, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'},
         {0xFF, 0xFF, 0xFF, 0xFF},
         "Model: X",
         "ID:   -1"},
        {{0, 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0x80}, "Model: ", "ID: -2147483648"},
        {{'M', 0xB5, 0xE9, 0, 0, 0, 0, 0, 0, 0, 0}, {0x10, 0x27, 0, 0}, "Model: Mµé", "ID: 10000"},
    };
    for (const auto& c : cases) {
        Feed(Cat({{0x72, 0x16}, c.model, c.id}));
        EXPECT_EQ(ribbon.lblModel.Text(), c.modelText);
        EXPECT_EQ(ribbon.lblID.Text(), c.idText);
    }
}

TEST_F(DeviceState, OtherSelectorsChangeNothing) {
    Feed({0x72, 0x11, 0x05, 0x00});
    for (const Bytes& payload :
         {Bytes{0x72, 0x13, 0x01}, Bytes{0x72, 0x00}, Bytes{0x72, 0x0B, 0x5A}}) {
        Feed(payload);
        EXPECT_EQ(assembler.FReciveSL.Count(), 0);
        EXPECT_EQ(ribbon.barEditDataCount.Text(), "5");
    }
}

TEST_F(DeviceState, ShortReplyClearsTheQueueAndKeepsTheTexts) {
    Feed({0x72, 0x11, 0x05, 0x00});
    Feed({0x72, 0x12, 0x02});
    Feed(Cat({{0x72, 0x16}, {'O', 'L', 'D', 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}}));
    const Bytes cases[] = {
        {0x72},                                      // no selector
        {0x72, 0x11, 0x2C},                          // count's high byte missing
        {0x72, 0x12},                                // no state code
        {0x72, 0x16, 'N', 'E', 'W', 0},              // identity missing
        {0x72, 0x16, 'N', 'E', 'W', 'W', 'W', 'W'},  // model runs past the end
        Cat({{0x72, 0x16}, {'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0}}),
    };
    // This frame waits in the queue behind each short one. Were it left there, the queue would not
    // be empty; were it decoded, the count would read 9 instead of 5.
    const Bytes next = link::BuildFrame({0x72, 0x11, 0x09, 0x00});
    for (const Bytes& payload : cases) {
        FeedBytes(Cat({link::BuildFrame(payload), next}));
        EXPECT_EQ(assembler.FReciveSL.Count(), 0) << payload.size();
        EXPECT_EQ(ribbon.barEditDataCount.Text(), "5");
        EXPECT_EQ(ribbon.dxlblState.Text(), "Local Read");
        EXPECT_EQ(ribbon.lblModel.Text(), "Model: OLD");
        EXPECT_EQ(ribbon.lblID.Text(), "ID:    1");
    }
    EXPECT_EQ(state.FDataCount, 5);
}

}  // namespace
}  // namespace ohmwise::decode::testing
