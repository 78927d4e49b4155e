/*
 * Checks the exact bytes the command catalogue builds for the meter. Each table pairs a command,
 * button name or word with its frame as printed hex; HexBytes turns that text into bytes for the
 * comparison. Fixed commands are picked by enum value, function buttons are first looked up by
 * name, and the delete-all frame takes a confirmation word. The tests share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/CommandCatalogue.h"
#include "tests/control/HexBytes.h"

namespace ohmwise::control {
namespace {

using testing::HexBytes;

// The frames as the meter's protocol sheet prints them, typed apart from
// the code that builds them.
TEST(CommandCatalogue, FixedFramesMatchTheProtocolByteForByte) {
    // PeakStep and PeakLeave share one control and caption, as do MaxMinStep and MaxMinLeave, so
    // the control name alone does not settle the frame. Within each pair the byte after the
    // command byte differs, 01 against 00, and the sum with it.
    const struct {
        FixedCommand command;
        std::string_view control;
        std::string_view caption;
        std::string_view frame;
    } cases[] = {
        {FixedCommand::StartStream, "btnContinData", "Start Receive Data",
         "AB CD 04 00 0A 01 0F 00"},
        {FixedCommand::PauseStream, "btnCurentData", "Pause Receive Data",
         "AB CD 04 00 0A 00 0E 00"},
        {FixedCommand::HoldKey, "btnHold", "Hold", "AB CD 04 00 07 5A 65 00"},
        {FixedCommand::HzKey, "btnHzView", "Hz%", "AB CD 04 00 03 5A 61 00"},
        {FixedCommand::PeakStep, "btnPeak", "Peak", "AB CD 04 00 06 01 0B 00"},
        {FixedCommand::PeakLeave, "btnPeak", "Peak", "AB CD 04 00 06 00 0A 00"},
        {FixedCommand::MaxMinStep, "btnMaxMin", "Max Min", "AB CD 04 00 05 01 0A 00"},
        {FixedCommand::MaxMinLeave, "btnMaxMin", "Max Min", "AB CD 04 00 05 00 09 00"},
        {FixedCommand::AutoRange, "btnRange_AutoModel", "Auto Model", "AB CD 04 00 02 00 06 00"},
        {FixedCommand::QuitRelative, "btnQuitRelativeMode", "Quit Relative Model",
         "AB CD 04 00 04 00 08 00"},
        {FixedCommand::StoreReading, "btnSaveCurrentData", "Save Current Data",
         "AB CD 04 00 0B 5A 69 00"},
        {FixedCommand::StopAutoStore, "dxbtnCloseSave", "Close Auto Save",
         "AB CD 04 00 0D 5A 6B 00"},
        {FixedCommand::QueryCount, "btnQueryDataCount", "Query Data Count",
         "AB CD 04 00 11 5A 6F 00"},
        {FixedCommand::QueryMemory, "dxbtnMemory", "Memory\nState", "AB CD 04 00 12 5A 70 00"},
        {FixedCommand::QueryDevice, "dxBarLargeButton2", "Device Info", "AB CD 04 00 16 5A 74 00"},
    };
    // A command added to the catalogue without a row here fails at this point instead of going
    // unchecked.
    ASSERT_EQ(std::size(cases), kFixedCommands.size());
    for (const auto& c : cases) {
        // The frame is part of the trace because btnPeak and btnMaxMin each have two rows.
        SCOPED_TRACE(std::string(c.control) + " " + std::string(c.frame));
        // After AB CD come a length, a command byte, data and a sum, with length and sum low byte
        // first. For StartStream the length 4 counts 0A 01 0F 00, and the sum is 04 + 00 + 0A + 01
        // = 0F.
        EXPECT_EQ(FixedFrame(c.command), HexBytes(c.frame));
        EXPECT_EQ(Info(c.command).control, c.control);
        EXPECT_EQ(Info(c.command).caption, c.caption);
    }
}

TEST(CommandCatalogue, FunctionFramesMatchTheProtocolByteForByte) {
    const struct {
        std::string_view button;
        std::string_view frame;
    } cases[] = {
        {"DP1_BtnLoZV", "AB CD 04 00 01 01 06 00"},  {"DP2_BtnVFC", "AB CD 04 00 01 1E 23 00"},
        {"DP2_BtnVAC", "AB CD 04 00 01 03 08 00"},   {"DP3_btnVDC", "AB CD 04 00 01 02 07 00"},
        {"DP3_VADC", "AB CD 04 00 01 04 09 00"},     {"DP4_btnmvdc", "AB CD 04 00 01 05 0A 00"},
        {"DP4_btnmVAC", "AB CD 04 00 01 06 0B 00"},  {"DP4_mVADC", "AB CD 04 00 01 07 0C 00"},
        {"DP4_btnTempC", "AB CD 04 00 01 08 0D 00"}, {"DP4_btnTempF", "AB CD 04 00 01 09 0E 00"},
        {"btn600ADC", "AB CD 04 00 01 1B 20 00"},    {"btn600AAC", "AB CD 04 00 01 1C 21 00"},
        {"DP5_btnOHM", "AB CD 04 00 01 0A 0F 00"},   {"DP5_BtnDisc", "AB CD 04 00 01 0B 10 00"},
        {"DP5_btnBEEP", "AB CD 04 00 01 0C 11 00"},  {"DP5_btnDIODE", "AB CD 04 00 01 0D 12 00"},
        {"DP5_btnnS", "AB CD 04 00 01 0E 13 00"},    {"DP6_btnHz", "AB CD 04 00 01 0F 14 00"},
        {"DP7_btnADC", "AB CD 04 00 01 17 1C 00"},   {"DP7_BtnAAC", "AB CD 04 00 01 18 1D 00"},
        {"DP7_btnAADC", "AB CD 04 00 01 19 1E 00"},  {"DP8_btnmADC", "AB CD 04 00 01 14 19 00"},
        {"DP8_btnmAAC", "AB CD 04 00 01 15 1A 00"},  {"DP8_btnmAADC", "AB CD 04 00 01 16 1B 00"},
        {"DP9_btnuADC", "AB CD 04 00 01 11 16 00"},  {"DP9_btnuAAC", "AB CD 04 00 01 12 17 00"},
        {"DP9_btnuAADC", "AB CD 04 00 01 13 18 00"}, {"DP9_btnPluseO", "AB CD 04 00 01 1D 22 00"},
    };
    ASSERT_EQ(std::size(cases), decode::kFunctionButtons.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const decode::FunctionButtonInfo* button = FindFunctionButton(c.button);
        // The next check dereferences the pointer, so a failed lookup has to end the test here.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(FunctionFrame(*button), HexBytes(c.frame));
    }
}

// Lookup needs the full name in its exact case: dp1_btnlozv does not find DP1_BtnLoZV, and btnOHM
// does not find DP5_btnOHM. A control with a fixed command, such as btnHold, gives null too.
TEST(CommandCatalogue, FindFunctionButtonKnowsOnlyTheFunctionButtons) {
    for (std::string_view name : {"btnHold", "barDP1", "btnOHM", "", "dp1_btnlozv"}) {
        EXPECT_EQ(FindFunctionButton(name), nullptr) << name;
    }
}

TEST(CommandCatalogue, DeleteAllCarriesTheConfirmationWordLowByteFirst) {
    const struct {
        uint16_t word;
        std::string_view frame;
    } cases[] = {
        {0x5AA5, "AB CD 05 00 10 A5 5A 14 01"},  // the meter's word
        {0x1234, "AB CD 05 00 10 34 12 5B 00"},
        {0x0000, "AB CD 05 00 10 00 00 15 00"},
        {0xFFFF, "AB CD 05 00 10 FF FF 13 02"},  // the checksum's carry
    };
    // The sum needs its second byte: for 0xFFFF, 05 + 10 + FF + FF is 0x213, sent as 13 02.
    for (const auto& c : cases) {
        EXPECT_EQ(DeleteAllFrame(c.word), HexBytes(c.frame)) << c.frame;
    }
    // Called without a word, the function uses 0x5AA5.
    EXPECT_EQ(DeleteAllFrame(), HexBytes("AB CD 05 00 10 A5 5A 14 01"));
}

}  // namespace
}  // namespace ohmwise::control
