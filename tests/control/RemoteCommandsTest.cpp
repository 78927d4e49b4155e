// Which command frames from the network reach the cable: every frame the
// console sends, and nothing else.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "control/CommandCatalogue.h"
#include "control/ParameterFrames.h"
#include "control/RemoteCommands.h"
#include "decode/FunctionButtons.h"
#include "link/LinkFrame.h"
#include "tests/control/HexBytes.h"

namespace ohmwise::control {
namespace {

using testing::HexBytes;

// Appends to its own copy of the first frame, so Joined(hold, hold) gives the same bytes twice and
// leaves hold as it was.
Frame Joined(Frame first, const Frame& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Collects one frame of each kind from the console's own builders and runs them all through
// AcceptableCommand. A new entry in kFixedCommands or kFunctionButtons is covered without a change
// here, while a new command with parameters needs its own entry in the list below.
TEST(RemoteCommands, EveryFrameTheConsoleSendsIsTaken) {
    std::vector<std::pair<std::string, Frame>> frames;
    for (const FixedCommandInfo& info : kFixedCommands) {
        frames.emplace_back(std::string(info.control), FixedFrame(info.command));
    }
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        frames.emplace_back(std::string(button.name), FunctionFrame(button));
    }
    for (int range = kFirstRange; range <= kLastRange; ++range) {
        frames.emplace_back("range " + std::to_string(range), *RangeFrame(range));
    }
    // These are the edges of what the builders encode: negative zero and the largest finite float,
    // the first and last clock time, the store limits. The year has six bits, so the last one is
    // 2000 + 63 = 2063.
    const std::pair<std::string, Frame> parameters[] = {
        {"delete all", DeleteAllFrame()},
        {"relative 1.5", RelativeValueFrame(1.5f)},
        {"relative -0", RelativeValueFrame(-0.0f)},
        {"relative largest", RelativeValueFrame(std::numeric_limits<float>::max())},
        {"output 1000/50", PulseOutputFrame(1000, 50)},
        {"clock", SetClockFrame(*PackDateTime({2024, 3, 15, 13, 45, 30}))},
        {"clock first", SetClockFrame(*PackDateTime({2000, 1, 1, 0, 0, 0}))},
        {"clock last", SetClockFrame(*PackDateTime({2063, 12, 31, 23, 59, 59}))},
        {"store 10 s 60 min", AutoStoreFrame(10, 60)},
        {"store at the limits", AutoStoreFrame(kMaxIntervalSeconds, kMaxDurationMinutes)},
        {"store at the floor", AutoStoreFrame(kMinIntervalSeconds, kMinDurationMinutes)},
        {"read 1", *ReadRecordFrame(1)},
        {"read 65535", *ReadRecordFrame(65535)},
        {"delete 0", *DeleteRecordFrame(0)},
        {"delete 300", *DeleteRecordFrame(300)},
    };
    frames.insert(frames.end(), std::begin(parameters), std::end(parameters));
    for (const auto& [what, frame] : frames) {
        std::string why;
        EXPECT_TRUE(AcceptableCommand(frame, &why)) << what << ": " << why;
    }
}

TEST(RemoteCommands, AnythingElseIsRefusedWithTheReason) {
    // The cases below break this layout one part at a time: header AB CD, length, payload 07 5A,
    // checksum. The length counts payload and checksum, 2 + 2 = 4. The checksum is the sum of the
    // length and payload bytes, 04 + 00 + 07 + 5A = 0x0065. Both are sent low byte first.
    const Frame hold = FixedFrame(FixedCommand::HoldKey);  // AB CD 04 00 07 5A 65 00
    const auto nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    const auto infinity = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
    // Splits 32 bits into four bytes, lowest first: month 13 with day 1 is 13 << 6 | 1 << 10 =
    // 0x0740 and becomes 40 07 00 00.
    const auto single = [](uint32_t bits) {
        return Frame{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                     static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    };
    // Adds the right length and checksum, so these cases get past the framing checks and are
    // refused for their code or parameters alone.
    const auto payload = [](Frame bytes) { return link::BuildFrame(bytes); };
    const auto with = [](Frame head, const Frame& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Each case holds a piece of the expected reason, so a frame refused for a different cause
    // fails too. In the store cases F1 is 241 s, and 41 9C is 0x9C41 = 40001 min. The last frame
    // is one byte over kMaxFrame and also lacks the CD of the header, so the length has to be
    // checked before the header.
    const struct {
        const char* what;
        Frame frame;
        const char* says;
    } kCases[] = {
        {"empty", {}, "empty"},
        {"one byte", {0xAB}, "no frame header"},
        {"no header", HexBytes("AC CD 04 00 07 5A 65 00"), "no frame header"},
        {"header only", HexBytes("AB CD"), "truncated"},
        {"no length high byte", HexBytes("AB CD 04"), "truncated"},
        {"truncated", Frame(hold.begin(), hold.end() - 1), "truncated: 7 of 8 bytes"},
        {"no payload", HexBytes("AB CD 02 00 02 00"), "holds no command code"},
        {"bad checksum", HexBytes("AB CD 04 00 07 5A 66 00"), "bad checksum"},
        // The checksum's high byte counts as well.
        {"checksum high byte", HexBytes("AB CD 04 00 07 5A 65 01"), "bad checksum"},
        {"two frames", Joined(hold, hold), "more than one frame"},
        {"trailing bytes", Joined(hold, {0x00}), "bytes after the frame (1)"},
        {"trailing header byte", Joined(hold, {0xAB}), "bytes after the frame"},
        {"unknown code", payload({0x13, 0x5A}), "0x13 is no command the console sends"},
        {"reply code", payload({0x72, 0x16}), "0x72 is no command the console sends"},
        {"key with another parameter", payload({0x07, 0x00}), "parameters the console never sends"},
        {"stream with 02", payload({0x0A, 0x02}), "parameters the console never sends"},
        {"key with a byte more", payload({0x07, 0x5A, 0x00}), "parameters the console never sends"},
        {"function no button selects", payload({0x01, 0x1A}), "parameters"},
        {"range 9", payload({0x02, 0x09}), "parameters"},
        {"delete all, wrong word", DeleteAllFrame(0x1234), "parameters"},
        {"relative NaN", payload(with({0x04, 0x01}, single(nan))), "parameters"},
        {"relative without 01", payload(with({0x04, 0x02}, single(0))), "parameters"},
        {"output infinite", payload(with(with({0x14}, single(infinity)), single(0))), "parameters"},
        {"relative cut short", payload({0x04, 0x01, 0x00, 0x00}), "parameters"},
        {"clock month 13", payload(with({0x15}, single(13u << 6 | 1u << 10))), "parameters"},
        {"clock day 0", payload(with({0x15}, single(1u << 6))), "parameters"},
        {"store 0 s", payload({0x0C, 0x00, 0x3C, 0x00}), "parameters"},
        {"store 241 s", payload({0x0C, 0xF1, 0x3C, 0x00}), "parameters"},
        {"store 40001 min", payload({0x0C, 0x0A, 0x41, 0x9C}), "parameters"},
        {"read without number", payload({0x0E, 0x01}), "parameters"},
        {"longer than any", Frame(link::FrameScanner::kMaxFrame + 1, 0xAB), "longer than any"},
    };
    for (const auto& c : kCases) {
        std::string why;
        EXPECT_FALSE(AcceptableCommand(c.frame, &why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    // The reason is optional: with a null pointer the frame is still refused.
    EXPECT_FALSE(AcceptableCommand(Frame{}, nullptr));
}

TEST(RemoteCommands, TheClockIsReadBackAsItWasPacked) {
    // The two ends of the range, and between them a time whose six fields all differ, so that two
    // swapped fields would show.
    const CivilTime times[] = {
        {2000, 1, 1, 0, 0, 0}, {2024, 3, 15, 13, 45, 30}, {2063, 12, 31, 23, 59, 59}};
    for (const CivilTime& time : times) {
        const auto unpacked = UnpackDateTime(*PackDateTime(time));
        ASSERT_TRUE(unpacked) << time.year;
        EXPECT_EQ(unpacked->year, time.year);
        EXPECT_EQ(unpacked->month, time.month);
        EXPECT_EQ(unpacked->day, time.day);
        EXPECT_EQ(unpacked->hour, time.hour);
        EXPECT_EQ(unpacked->minute, time.minute);
        EXPECT_EQ(unpacked->second, time.second);
    }
    // Fields PackDateTime never writes: month 0 and 13, hour 24, second 60.
    for (uint32_t packed : {0u, 13u << 6 | 1u << 10, 1u << 6 | 1u << 10 | 24u << 15,
                            1u << 6 | 1u << 10 | 60u << 26}) {
        // 1 << 6 | 1 << 10 is the valid date 1 January 2000, so in the last two values only the
        // hour or the second is wrong. Both still fit their bit fields, so only a range check can
        // refuse them.
        EXPECT_EQ(UnpackDateTime(packed), std::nullopt) << std::hex << packed;
    }
}

}  // namespace
}  // namespace ohmwise::control
