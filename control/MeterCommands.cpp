/*
 * Turns clicks into command frames for the meter, using the last decoded reading to decide what a
 * mode key sends. A click comes in through the router bindings or a direct call, its handler picks
 * a frame, and Write passes the bytes to the supplied function. The reading state and display are
 * held by reference, so both must outlive this object. The Peak and Max/Min handlers read the mode
 * flags without changing them, so two presses before the state is updated send the same frame.
 */
#include "control/MeterCommands.h"

#include <array>
#include <utility>

#include "link/MeterProtocol.h"

namespace ohmwise::control {
namespace {

using decode::StatusFlag;

// The aggregate indicator of a reading showing MIN.
constexpr std::string_view kMinimumShown = "11";

}  // namespace

MeterCommands::MeterCommands(decode::ReadingState& state, decode::LcdModel& lcd,
                             WriteFunction write, ActivedFunction actived)
    : state_(state), lcd_(lcd), write_(std::move(write)), actived_(std::move(actived)) {}

void MeterCommands::btnContinDataClick() {
    Send(FixedCommand::StartStream);
    // Changed whether or not the write succeeded, so the pause state follows the button and not
    // the meter.
    state_.FIsPause = false;
}

void MeterCommands::btnCurentDataClick() {
    Send(FixedCommand::PauseStream);
    state_.FIsPause = true;
}

void MeterCommands::btnHoldClick() {
    Send(FixedCommand::HoldKey);
}

void MeterCommands::btnHzViewClick() {
    Send(FixedCommand::HzKey);
}

void MeterCommands::btnPeakClick() {
    if (FlagSet(StatusFlag::MaxMin) || ReadingBackRecords()) return;
    // With the Peak flag at "0" the press sends 01 to enter; at "1" it sends 01 again to step,
    // until the reading's indicator is "11", when it sends 00 to leave. A flag that is neither
    // goes straight to the MIN test.
    if (FlagClear(StatusFlag::Peak)) {
        Send(FixedCommand::PeakStep);
        return;
    }
    Send(ShowsMinimum() ? FixedCommand::PeakLeave : FixedCommand::PeakStep);
}

void MeterCommands::btnMaxMinClick() {
    // Relative mode blocks this key, though it does not block the Peak key; Peak and Max/Min each
    // block the other.
    if (FlagSet(StatusFlag::Relative) || FlagSet(StatusFlag::Peak) || ReadingBackRecords()) return;
    if (FlagClear(StatusFlag::MaxMin)) {
        Send(FixedCommand::MaxMinStep);
        return;
    }
    Send(ShowsMinimum() ? FixedCommand::MaxMinLeave : FixedCommand::MaxMinStep);
}

bool MeterCommands::FunctionButtonClick(std::string_view name) {
    const decode::FunctionButtonInfo* button = FindFunctionButton(name);
    if (button == nullptr) return false;
    // True means the name was recognised, not that a frame went out: with no cable open the click
    // is dropped.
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
    decode::FlagChar(state_.StatusFlags, StatusFlag::AutoStoring) = '0';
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

void MeterCommands::BindTo(ItemRouter& router) {
    using H = ItemHandler;
    using C = MeterCommands;
    // The router keeps a reference to this object, so no click may be routed to it after it is
    // destroyed.
    router.BindMembers(*this, {
                                  {H::btnContinDataClick, &C::btnContinDataClick},
                                  {H::btnCurentDataClick, &C::btnCurentDataClick},
                                  {H::btnHoldClick, &C::btnHoldClick},
                                  {H::btnHzViewClick, &C::btnHzViewClick},
                                  {H::btnPeakClick, &C::btnPeakClick},
                                  {H::btnMaxMinClick, &C::btnMaxMinClick},
                                  {H::btnRange_AutoModelClick, &C::btnRange_AutoModelClick},
                                  {H::btnQuitRelativeModeClick, &C::btnQuitRelativeModeClick},
                                  {H::btnSaveCurrentDataClick, &C::btnSaveCurrentDataClick},
                                  {H::dxbtnCloseSaveClick, &C::dxbtnCloseSaveClick},
                                  {H::btnQueryDataCountClick, &C::btnQueryDataCountClick},
                                  {H::dxbtnMemoryClick, &C::dxbtnMemoryClick},
                                  {H::dxBarLargeButton2Click, &C::dxBarLargeButton2Click},
                              });
    // Bound apart from the rest because the function buttons share this handler and the clicked
    // name selects the code sent.
    router.Bind(H::FunctionButtonClick,
                [this](std::string_view item) { (void)FunctionButtonClick(item); });
}

void MeterCommands::Send(FixedCommand command) {
    Write(FixedFrame(command));
}

void MeterCommands::Write(const std::vector<uint8_t>& frame) {
    if (!write_) return;
    // Fire-and-forget: the meter's acknowledgement reaches the status bar.
    (void)write_(frame.data(), static_cast<int32_t>(frame.size()));
}

bool MeterCommands::Actived() const {
    // An unset function is tested first, since calling an empty std::function throws.
    return actived_ && actived_();
}

bool MeterCommands::FlagSet(decode::StatusFlag flag) const {
    return decode::IsSet(state_.StatusFlags, flag);
}

bool MeterCommands::FlagClear(decode::StatusFlag flag) const {
    return decode::IsClear(state_.StatusFlags, flag);
}

bool MeterCommands::ReadingBackRecords() const {
    // Looks only at the latest frame code, so the block ends as soon as another kind of frame is
    // recorded there.
    return state_.Fframe_Code == link::kReplyStoredRecord;
}

bool MeterCommands::ShowsMinimum() const {
    return state_.FMaxMin_code == kMinimumShown;
}

}  // namespace ohmwise::control
