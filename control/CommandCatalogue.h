#pragma once
// The commands the console sends that are constants: one row per frame, with
// the control that sends it. A frame is the link frame around the payload
// (link/LinkFrame.h), e.g. payload 07 5A -> AB CD 04 00 07 5A 65 00.
// The function-select frames come from the function buttons' table; the
// delete-all frame carries the meter's confirmation word.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/FunctionButtons.h"
#include "link/MeterProtocol.h"

namespace ohmwise::control {

enum class FixedCommand : uint8_t {
    StartStream,
    PauseStream,
    HoldKey,
    HzKey,
    PeakStep,  // enter peak mode, or step to the next indication
    PeakLeave,
    MaxMinStep,  // enter Max/Min recording, or step to the next indication
    MaxMinLeave,
    AutoRange,
    QuitRelative,
    StoreReading,
    StopAutoStore,
    QueryCount,
    QueryMemory,
    QueryDevice,
};

struct FixedCommandInfo {
    FixedCommand command;
    std::string_view control;  // the component that sends it
    std::string_view caption;  // the control's caption, "\n" for a line break
    std::array<uint8_t, 2> payload;
};

// In the order of FixedCommand, so a command's row is its index.
inline constexpr std::array<FixedCommandInfo, 15> kFixedCommands{{
    {FixedCommand::StartStream, "btnContinData", "Start Receive Data", {link::kCmdStream, 0x01}},
    {FixedCommand::PauseStream, "btnCurentData", "Pause Receive Data", {link::kCmdStream, 0x00}},
    {FixedCommand::HoldKey, "btnHold", "Hold", {link::kCmdHoldKey, link::kKeyParameter}},
    {FixedCommand::HzKey, "btnHzView", "Hz%", {link::kCmdHzKey, link::kKeyParameter}},
    {FixedCommand::PeakStep, "btnPeak", "Peak", {link::kCmdPeak, 0x01}},
    {FixedCommand::PeakLeave, "btnPeak", "Peak", {link::kCmdPeak, 0x00}},
    {FixedCommand::MaxMinStep, "btnMaxMin", "Max Min", {link::kCmdMaxMin, 0x01}},
    {FixedCommand::MaxMinLeave, "btnMaxMin", "Max Min", {link::kCmdMaxMin, 0x00}},
    {FixedCommand::AutoRange, "btnRange_AutoModel", "Auto Model", {link::kCmdSelectRange, 0x00}},
    {FixedCommand::QuitRelative,
     "btnQuitRelativeMode",
     "Quit Relative Model",
     {link::kCmdRelative, 0x00}},
    {FixedCommand::StoreReading,
     "btnSaveCurrentData",
     "Save Current Data",
     {link::kCmdStoreReading, link::kKeyParameter}},
    {FixedCommand::StopAutoStore,
     "dxbtnCloseSave",
     "Close Auto Save",
     {link::kCmdStopAutoStore, link::kKeyParameter}},
    {FixedCommand::QueryCount,
     "btnQueryDataCount",
     "Query Data Count",
     {link::kCmdQueryCount, link::kKeyParameter}},
    {FixedCommand::QueryMemory,
     "dxbtnMemory",
     "Memory\nState",
     {link::kCmdQueryMemory, link::kKeyParameter}},
    {FixedCommand::QueryDevice,
     "dxBarLargeButton2",
     "Device Info",
     {link::kCmdQueryDevice, link::kKeyParameter}},
}};

namespace detail {
constexpr bool RowsFollowTheEnum() {
    for (size_t i = 0; i < kFixedCommands.size(); ++i) {
        if (static_cast<size_t>(kFixedCommands[i].command) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::RowsFollowTheEnum(), "kFixedCommands is looked up by FixedCommand");

constexpr const FixedCommandInfo& Info(FixedCommand command) {
    return kFixedCommands[static_cast<size_t>(command)];
}

// The caption of the control that sends fixed commands; a compile-time error
// in a constant expression when no fixed command has that control.
constexpr std::string_view FixedCommandCaption(std::string_view control) {
    for (const FixedCommandInfo& info : kFixedCommands) {
        if (info.control == control) return info.caption;
    }
    throw "no fixed command for this control";
}

std::vector<uint8_t> FixedFrame(FixedCommand command);

// Payload 01 followed by the button's function code.
std::vector<uint8_t> FunctionFrame(const decode::FunctionButtonInfo& button);
// The function button of a component name; null when there is none.
const decode::FunctionButtonInfo* FindFunctionButton(std::string_view name);

// Payload 10 followed by a confirmation word, low byte first; the meter
// erases its memory only for link::kDeleteAllWord.
std::vector<uint8_t> DeleteAllFrame(uint16_t confirmationWord = link::kDeleteAllWord);

}  // namespace ohmwise::control
