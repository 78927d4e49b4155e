/*
 * Presses the meter's buttons and checks which frames go out and how the reading state and display
 * labels change. A press goes straight to a MeterCommands method or through an ItemRouter by
 * control name, and the injected write function records each frame in place of a cable. What a
 * press sends can depend on the status flags, the last frame code, the shown aggregate and whether
 * a cable is open, so tests set these first. Frames are compared as whole lists, so an extra or
 * missing write fails as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/MeterCommands.h"
#include "tests/control/HexBytes.h"

namespace ohmwise::control {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::HexBytes;

// Clicks reach the handlers as the window routes them.
ItemRouter RouterOf(MeterCommands& commands) {
    ItemRouter router;
    // BindTo enters the handlers in the router, which knows none of these controls before this
    // call.
    commands.BindTo(router);
    return router;
}

// Holds one MeterCommands with its state, display and recorded writes. GoogleTest builds a new
// fixture for each test, so flags and frames do not carry over from one test to the next.
class MeterCommandsTest : public ::testing::Test {
protected:
    // The state a live reading leaves: every flag "0" except those given.
    void ReadingWithFlags(const std::vector<int>& setFlags) {
        // The flags are the characters '0' and '1', not numbers. Filling first clears what an
        // earlier table row set.
        core_.StatusFlags.fill('0');
        for (int flag : setFlags) core_.StatusFlags.at(static_cast<size_t>(flag)) = '1';
        // 2 is the frame code of a live reading. A test that wants another code must assign it
        // after this call, or it is overwritten here. FMaxMin_code is left alone.
        core_.Fframe_Code = 2;
    }

    // Everything written since the last call.
    std::vector<Bytes> TakeWritten() { return std::exchange(written_, {}); }

    // Members are initialized in declaration order, so the state and display exist before
    // commands_ takes them, and commands_ exists before router_ is bound to it.
    decode::ReadingState core_;
    decode::LcdModel lcd_;
    bool actived_ = true;
    bool writeResult_ = true;
    std::vector<Bytes> written_;
    // Both callbacks capture the fixture and read writeResult_ and actived_ at each call, so a
    // test can change either one after construction.
    MeterCommands commands_{core_, lcd_,
                            [this](const uint8_t* data, int32_t length) {
                                // The bytes are copied, so the record does not depend on the
                                // caller's buffer. A write is recorded even when writeResult_
                                // makes it report failure.
                                written_.emplace_back(data, data + length);
                                return writeResult_;
                            },
                            [this] { return actived_; }};
    ItemRouter router_ = RouterOf(commands_);
};

// These write whether or not a cable is open, and do not care whether the
// write worked: without a cable the write itself fails quietly.
TEST_F(MeterCommandsTest, UnconditionalHandlersWriteTheirFrameEvenWithoutACable) {
    const struct {
        std::string_view control;
        void (MeterCommands::*click)();
        std::string_view frame;
    } cases[] = {
        {"btnContinData", &MeterCommands::btnContinDataClick, "AB CD 04 00 0A 01 0F 00"},
        {"btnCurentData", &MeterCommands::btnCurentDataClick, "AB CD 04 00 0A 00 0E 00"},
        {"btnHold", &MeterCommands::btnHoldClick, "AB CD 04 00 07 5A 65 00"},
        {"btnHzView", &MeterCommands::btnHzViewClick, "AB CD 04 00 03 5A 61 00"},
        {"btnPeak", &MeterCommands::btnPeakClick, "AB CD 04 00 06 01 0B 00"},
        {"btnMaxMin", &MeterCommands::btnMaxMinClick, "AB CD 04 00 05 01 0A 00"},
        {"btnQuitRelativeMode", &MeterCommands::btnQuitRelativeModeClick,
         "AB CD 04 00 04 00 08 00"},
        {"btnSaveCurrentData", &MeterCommands::btnSaveCurrentDataClick, "AB CD 04 00 0B 5A 69 00"},
        {"dxbtnCloseSave", &MeterCommands::dxbtnCloseSaveClick, "AB CD 04 00 0D 5A 6B 00"},
        {"btnQueryDataCount", &MeterCommands::btnQueryDataCountClick, "AB CD 04 00 11 5A 6F 00"},
        {"dxbtnMemory", &MeterCommands::dxbtnMemoryClick, "AB CD 04 00 12 5A 70 00"},
        {"dxBarLargeButton2", &MeterCommands::dxBarLargeButton2Click, "AB CD 04 00 16 5A 74 00"},
    };
    // Cable closed and writes failing hold for the whole table, so a handler that checked either
    // one before writing would leave its row empty.
    actived_ = false;
    writeResult_ = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // With all flags clear, btnPeak and btnMaxMin send their entering frames, the ones the
        // table expects.
        ReadingWithFlags({});
        (commands_.*c.click)();
        EXPECT_EQ(TakeWritten(), std::vector<Bytes>{HexBytes(c.frame)});

        // The state is set afresh so that the routed press starts from the same point as the
        // direct one and must send the same frame.
        ReadingWithFlags({});
        EXPECT_TRUE(router_.Route(c.control));
        EXPECT_EQ(TakeWritten(), std::vector<Bytes>{HexBytes(c.frame)});
    }
}

// btnCurentData is the button that pauses and btnContinData the one that resumes. FIsPause follows
// the press and not the result of the write.
TEST_F(MeterCommandsTest, StartAndPauseSetThePauseStateEvenWhenTheWriteFails) {
    writeResult_ = false;
    commands_.btnCurentDataClick();
    EXPECT_TRUE(core_.FIsPause);
    commands_.btnContinDataClick();
    EXPECT_FALSE(core_.FIsPause);
}

TEST_F(MeterCommandsTest, FunctionButtonsAndAutoModelWriteOnlyWithACableOpen) {
    const struct {
        std::string_view control;
        std::string_view frame;
    } cases[] = {
        {"DP1_BtnLoZV", "AB CD 04 00 01 01 06 00"},
        {"DP4_btnTempF", "AB CD 04 00 01 09 0E 00"},
        {"btn600AAC", "AB CD 04 00 01 1C 21 00"},
        {"DP9_btnPluseO", "AB CD 04 00 01 1D 22 00"},
        {"btnRange_AutoModel", "AB CD 04 00 02 00 06 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        actived_ = false;
        // Route reports that the name has a handler, not that a frame went out, so it is true with
        // the cable closed as well.
        EXPECT_TRUE(router_.Route(c.control));
        EXPECT_TRUE(TakeWritten().empty());

        actived_ = true;
        EXPECT_TRUE(router_.Route(c.control));
        EXPECT_EQ(TakeWritten(), std::vector<Bytes>{HexBytes(c.frame)});
    }
}

// Calls the click method by name without the router, with the fixture's cable open. The expected
// frame comes from the catalogue, so this proves that each button is wired to its own entry; the
// bytes themselves are checked in the catalogue's tests.
TEST_F(MeterCommandsTest, EveryFunctionButtonIsHandled) {
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        SCOPED_TRACE(button.name);
        EXPECT_TRUE(commands_.FunctionButtonClick(button.name));
        EXPECT_EQ(TakeWritten(), std::vector<Bytes>{FunctionFrame(button)});
    }
}

// A false result tells the caller that the name is still unhandled. Matching is exact, so btnhold
// is not taken for btnHold.
TEST_F(MeterCommandsTest, NamesWithoutAHandlerHereAreLeftToTheCaller) {
    for (std::string_view name : {"btnDelAllData", "btnConn", "btnReadIndex", "btnParameter",
                                  "btnOHM", "barDP1", "btnhold", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(router_.Handles(name));
        EXPECT_FALSE(router_.Route(name));
        EXPECT_FALSE(commands_.FunctionButtonClick(name));
    }
    EXPECT_TRUE(TakeWritten().empty());
}

// In both modes one frame serves to enter and to step, with data byte 01, while 00 leaves. The
// command byte is 06 for peak and 05 for max/min.
constexpr std::string_view kEnterOrStepPeak = "AB CD 04 00 06 01 0B 00";
constexpr std::string_view kLeavePeak = "AB CD 04 00 06 00 0A 00";
constexpr std::string_view kEnterOrStepMaxMin = "AB CD 04 00 05 01 0A 00";
constexpr std::string_view kLeaveMaxMin = "AB CD 04 00 05 00 09 00";
constexpr std::string_view kNothing = "";

// Positions in StatusFlags, used both to set flags and to read them back.
constexpr int kRelative = 4;
constexpr int kMaxMin = 5;
constexpr int kPeak = 6;
constexpr int kHold = 7;

// One press: the state before it and the frame it must send.
struct RuleCase {
    std::string_view what;
    std::vector<int> setFlags;
    int32_t frameCode;
    // "01" is MAX, "10" AVG, "11" MIN and "00" nothing shown.
    std::string_view aggregate;  // FMaxMin_code
    std::string_view frame;      // what the press sends, empty for nothing
};

std::vector<Bytes> Expected(std::string_view frame) {
    // HexBytes of an empty text would make a list holding one empty frame, which is not equal to a
    // list without frames.
    if (frame.empty()) return {};
    return {HexBytes(frame)};
}

// A press leaves peak only when the peak flag is set and MIN is shown; otherwise it enters or
// steps. The max/min flag and frame code 3 come before that rule: with both mode flags set and
// "11" shown, nothing is sent. Codes 1 and 72 do not block.
TEST_F(MeterCommandsTest, PeakEntersStepsAndLeavesOnTheMinimum) {
    const RuleCase cases[] = {
        {"idle", {}, 2, "00", kEnterOrStepPeak},
        {"idle though MIN shown", {}, 2, "11", kEnterOrStepPeak},
        {"peak, nothing shown", {kPeak}, 2, "00", kEnterOrStepPeak},
        {"peak, MAX shown", {kPeak}, 2, "01", kEnterOrStepPeak},
        {"peak, AVG shown", {kPeak}, 2, "10", kEnterOrStepPeak},
        {"peak, MIN shown", {kPeak}, 2, "11", kLeavePeak},
        {"relative does not stop peak", {kRelative}, 2, "00", kEnterOrStepPeak},
        {"max/min recording", {kMaxMin}, 2, "00", kNothing},
        {"max/min and peak", {kMaxMin, kPeak}, 2, "11", kNothing},
        {"stored record last", {}, 3, "00", kNothing},
        {"stored record last, in peak", {kPeak}, 3, "11", kNothing},
        {"acknowledgement after stored records", {}, 1, "00", kEnterOrStepPeak},
        {"device state after stored records", {kPeak}, 72, "11", kLeavePeak},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadingWithFlags(c.setFlags);
        // Set after ReadingWithFlags, which puts the code back to 2.
        core_.Fframe_Code = c.frameCode;
        core_.FMaxMin_code = c.aggregate;
        commands_.btnPeakClick();
        EXPECT_EQ(TakeWritten(), Expected(c.frame));
    }
}

// The rule mirrors the one for peak, but relative mode blocks this button while it does not block
// peak. A block also wins over leaving: recording in relative mode with MIN shown sends nothing.
TEST_F(MeterCommandsTest, MaxMinEntersStepsAndLeavesOnTheMinimum) {
    const RuleCase cases[] = {
        {"idle", {}, 2, "00", kEnterOrStepMaxMin},
        {"idle though MIN shown", {}, 2, "11", kEnterOrStepMaxMin},
        {"recording, nothing shown", {kMaxMin}, 2, "00", kEnterOrStepMaxMin},
        {"recording, MAX shown", {kMaxMin}, 2, "01", kEnterOrStepMaxMin},
        {"recording, AVG shown", {kMaxMin}, 2, "10", kEnterOrStepMaxMin},
        {"recording, MIN shown", {kMaxMin}, 2, "11", kLeaveMaxMin},
        {"hold does not stop it", {kHold}, 2, "00", kEnterOrStepMaxMin},
        {"relative mode", {kRelative}, 2, "00", kNothing},
        {"peak mode", {kPeak}, 2, "00", kNothing},
        {"recording in relative mode", {kMaxMin, kRelative}, 2, "11", kNothing},
        {"stored record last", {}, 3, "00", kNothing},
        {"live reading after stored records", {kMaxMin}, 2, "11", kLeaveMaxMin},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadingWithFlags(c.setFlags);
        core_.Fframe_Code = c.frameCode;
        core_.FMaxMin_code = c.aggregate;
        commands_.btnMaxMinClick();
        EXPECT_EQ(TakeWritten(), Expected(c.frame));
    }
}

// Before the first reading no flag is set or clear; both buttons then enter
// their mode.
TEST_F(MeterCommandsTest, BeforeTheFirstReadingPeakAndMaxMinEnterTheirMode) {
    // An unset flag is a null character, neither '0' nor '1'. A handler that waited for '0' before
    // entering would send nothing here.
    ASSERT_EQ(core_.StatusFlags[kPeak], '\0');
    commands_.btnPeakClick();
    commands_.btnMaxMinClick();
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(TakeWritten(),
              (std::vector<Bytes>{HexBytes(kEnterOrStepPeak), HexBytes(kEnterOrStepMaxMin)}));
}

// The labels and flag 1 change within the click itself, with no new reading needed. The hold label
// and flag are set beforehand to show that only the storing state is cleared.
TEST_F(MeterCommandsTest, CloseAutoSaveClearsTheStoringStateAtOnce) {
    ReadingWithFlags({1, kHold});
    lcd_.lblSto.SetVisible(true);
    lcd_.lblRelTime.SetVisible(true);
    lcd_.lblHold.SetVisible(true);

    commands_.dxbtnCloseSaveClick();

    EXPECT_FALSE(lcd_.lblSto.Visible());
    EXPECT_FALSE(lcd_.lblRelTime.Visible());
    EXPECT_TRUE(lcd_.lblHold.Visible());
    EXPECT_EQ(core_.StatusFlags[1], '0');
    EXPECT_EQ(core_.StatusFlags[kHold], '1');
    EXPECT_EQ(TakeWritten(), std::vector<Bytes>{HexBytes("AB CD 04 00 0D 5A 6B 00")});
}

TEST(MeterCommandsWithoutACable, CloseAutoSaveStillHidesStoAndClearsTheFlag) {
    decode::ReadingState core;
    decode::LcdModel lcd;
    lcd.lblSto.SetVisible(true);
    lcd.lblRelTime.SetVisible(true);
    // Both callbacks are empty here, so the handler has to cope with having no write function and
    // no cable check.
    MeterCommands commands(core, lcd, {}, {});

    commands.dxbtnCloseSaveClick();

    EXPECT_FALSE(lcd.lblSto.Visible());
    EXPECT_FALSE(lcd.lblRelTime.Visible());
    EXPECT_EQ(core.StatusFlags[1], '0');
    // The other flags stay as they were: no reading has come yet.
    EXPECT_EQ(core.StatusFlags[0], '\0');
}

TEST(MeterCommandsWithoutACable, EveryCatalogueControlIsRoutedWithoutAWriteFunction) {
    decode::ReadingState core;
    decode::LcdModel lcd;
    MeterCommands commands(core, lcd, {}, {});
    const ItemRouter router = RouterOf(commands);
    // btnPeak and btnMaxMin come up twice, since each has two catalogue entries. With nothing to
    // record the writes, only the routing result is checked.
    for (const FixedCommandInfo& info : kFixedCommands) {
        EXPECT_TRUE(router.Route(info.control)) << info.control;
    }
    EXPECT_TRUE(commands.FunctionButtonClick("DP3_btnVDC"));
}

}  // namespace
}  // namespace ohmwise::control
