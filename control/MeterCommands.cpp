/*
 * Turns a click on a control, known by its component name, into bytes for the cable. Execute looks
 * the name up among the member-function handlers, then among the function buttons; the chosen path
 * takes a frame from the catalogue and passes it to the injected write function. The Peak and Max
 * Min handlers also consult the state of the last reading held in the shared core, so the same
 * press can step, leave or do nothing.
 */
#include "control/MeterCommands.h"

#include <array>
#include <utility>

namespace ohmwise::control {
namespace {

// Status flags of the last reading (character n of StatusFlags).
constexpr int kFlagAutoStoring = 1;
// These are zero-based positions in StatusFlags, so they must follow the character order of that
// string.
constexpr int kFlagRelative = 4;
constexpr int kFlagMaxMin = 5;
constexpr int kFlagPeak = 6;

// The aggregate indicator of a reading showing MIN.
constexpr std::string_view kMinimumShown = "11";

}  // namespace

MeterCommands::MeterCommands(link::MainCore& core, decode::LcdModel& lcd, WriteFunction write,
                             ActivedFunction actived)
    : core_(core), lcd_(lcd), write_(std::move(write)), actived_(std::move(actived)) {}

void MeterCommands::btnContinDataClick() {
    Send(FixedCommand::StartStream);
    // Set whether or not the frame went out, because Send reports nothing back.
    core_.FIsPause = false;
}

void MeterCommands::btnCurentDataClick() {
    Send(FixedCommand::PauseStream);
    core_.FIsPause = true;
}

void MeterCommands::btnHoldClick() {
    Send(FixedCommand::HoldKey);
}

void MeterCommands::btnHzViewClick() {
    Send(FixedCommand::HzKey);
}

void MeterCommands::btnPeakClick() {
    // Peak is not started on top of Max/Min, nor while stored records are being read back; the
    // press is then dropped without a frame.
    if (FlagSet(kFlagMaxMin) || ReadingBackRecords()) return;
    if (FlagClear(kFlagPeak)) {
        Send(FixedCommand::PeakStep);
        return;
    }
    // Reached when the peak flag is not '0'. Presses step through the indications until the
    // reading carries aggregate code "11" (MIN), and the next press then leaves the mode.
    Send(ShowsMinimum() ? FixedCommand::PeakLeave : FixedCommand::PeakStep);
}

void MeterCommands::btnMaxMinClick() {
    // Max/Min has one more bar than Peak: relative mode blocks it too.
    if (FlagSet(kFlagRelative) || FlagSet(kFlagPeak) || ReadingBackRecords()) return;
    if (FlagClear(kFlagMaxMin)) {
        Send(FixedCommand::MaxMinStep);
        return;
    }
    Send(ShowsMinimum() ? FixedCommand::MaxMinLeave : FixedCommand::MaxMinStep);
}

bool MeterCommands::FunctionButtonClick(std::string_view name) {
    const decode::FunctionButtonInfo* button = FindFunctionButton(name);
    if (button == nullptr) return false;
    // With no open cable the frame is dropped, yet the result is still true: it tells whether the
    // name is a function button, not whether anything was sent.
    if (Actived()) Write(FunctionFrame(*button));
    return true;
}

void MeterCommands::btnRange_AutoModelClick() {
    if (Actived()) Send(FixedCommand::AutoRange);
}

void MeterCommands::btnQuitRelativeModeClick() {
    Send(FixedCommand::QuitRelative);
}

void MeterCommands::btnSaveCurrentDataClick() {
    Send(FixedCommand::StoreReading);
}

void MeterCommands::dxbtnCloseSaveClick() {
    Send(FixedCommand::StopAutoStore);
    // The meter's next reading would say so too, but "Read ALL Data" may be
    // pressed before it arrives (or with no cable at all).
    lcd_.lblSto.SetVisible(false);
    lcd_.lblRelTime.SetVisible(false);
    core_.StatusFlags[kFlagAutoStoring] = '0';
}

void MeterCommands::btnQueryDataCountClick() {
    Send(FixedCommand::QueryCount);
}

void MeterCommands::dxbtnMemoryClick() {
    Send(FixedCommand::QueryMemory);
}

void MeterCommands::dxBarLargeButton2Click() {
    Send(FixedCommand::QueryDevice);
}

const MeterCommands::Handler* MeterCommands::FindHandler(std::string_view control) {
    static constexpr std::array<Handler, 13> kHandlers{{
        {"btnContinData", &MeterCommands::btnContinDataClick},
        {"btnCurentData", &MeterCommands::btnCurentDataClick},
        {"btnHold", &MeterCommands::btnHoldClick},
        {"btnHzView", &MeterCommands::btnHzViewClick},
        {"btnPeak", &MeterCommands::btnPeakClick},
        {"btnMaxMin", &MeterCommands::btnMaxMinClick},
        {"btnRange_AutoModel", &MeterCommands::btnRange_AutoModelClick},
        {"btnQuitRelativeMode", &MeterCommands::btnQuitRelativeModeClick},
        {"btnSaveCurrentData", &MeterCommands::btnSaveCurrentDataClick},
        {"dxbtnCloseSave", &MeterCommands::dxbtnCloseSaveClick},
        {"btnQueryDataCount", &MeterCommands::btnQueryDataCountClick},
        {"dxbtnMemory", &MeterCommands::dxbtnMemoryClick},
        {"dxBarLargeButton2", &MeterCommands::dxBarLargeButton2Click},
    }};
    // A linear search by exact, case-sensitive name; the table is static, so the returned pointer
    // stays valid after the call.
    for (const Handler& handler : kHandlers) {
        if (handler.control == control) return &handler;
    }
    return nullptr;
}

bool MeterCommands::Execute(std::string_view control) {
    if (const Handler* handler = FindHandler(control)) {
        (this->*handler->click)();
        return true;
    }
    // Function buttons share one handler that needs the name, so they cannot sit in the table of
    // parameterless handlers.
    return FunctionButtonClick(control);
}

bool MeterCommands::Handles(std::string_view control) {
    return FindHandler(control) != nullptr || FindFunctionButton(control) != nullptr;
}

void MeterCommands::Send(FixedCommand command) {
    Write(FixedFrame(command));
}

void MeterCommands::Write(const std::vector<uint8_t>& frame) {
    // Calling an empty std::function would throw, so an unset one is skipped.
    if (!write_) return;
    // Fire-and-forget: the meter's acknowledgement reaches the status bar.
    (void)write_(frame.data(), static_cast<int32_t>(frame.size()));
}

bool MeterCommands::Actived() const {
    return actived_ && actived_();
}

bool MeterCommands::FlagSet(int flag) const {
    // at() throws std::out_of_range for a position beyond the flags instead of reading past them.
    return core_.StatusFlags.at(static_cast<size_t>(flag)) == '1';
}

bool MeterCommands::FlagClear(int flag) const {
    return core_.StatusFlags.at(static_cast<size_t>(flag)) == '0';
}

bool MeterCommands::ReadingBackRecords() const {
    return core_.Fframe_Code == link::kReplyStoredRecord;
}

bool MeterCommands::ShowsMinimum() const {
    return core_.FMaxMin_code == kMinimumShown;
}

}  // namespace ohmwise::control
