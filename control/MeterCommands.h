#pragma once
// The click handlers of the ribbon and toolbar controls that send a constant
// command. Commands are fire-and-forget: a handler writes its frame and
// ignores whether the write worked (without a cable it simply fails). Only
// the function buttons and "Auto Model" ask first whether a cable is open.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "control/CommandCatalogue.h"
#include "control/ItemRouter.h"
#include "decode/FunctionButtons.h"
#include "decode/LcdModel.h"
#include "decode/ReadingState.h"
#include "decode/StatusFlags.h"

namespace ohmwise::control {

class MeterCommands {
public:
    // `Write` of the device selector: frame bytes and length, true when sent.
    using WriteFunction = std::function<bool(const uint8_t* data, int32_t length)>;
    // `Actived` of the device selector: whether a cable is open.
    using ActivedFunction = std::function<bool()>;

    // An unset function stands for "no cable": nothing is written.
    MeterCommands(decode::ReadingState& state, decode::LcdModel& lcd, WriteFunction write,
                  ActivedFunction actived);

    void btnContinDataClick();
    void btnCurentDataClick();
    void btnHoldClick();
    void btnHzViewClick();
    void btnPeakClick();
    void btnMaxMinClick();
    // Any of the function buttons (`DP1_BtnLoZV` ... `DP9_btnPluseO`,
    // `btn600ADC`, `btn600AAC`). False when `name` is no function button.
    bool FunctionButtonClick(std::string_view name);
    void btnRange_AutoModelClick();
    void btnQuitRelativeModeClick();
    void btnSaveCurrentDataClick();
    void dxbtnCloseSaveClick();
    void btnQueryDataCountClick();
    void dxbtnMemoryClick();
    void dxBarLargeButton2Click();

    // Binds every handler above to the items that run it.
    void BindTo(ItemRouter& router);

private:
    void Send(FixedCommand command);
    void Write(const std::vector<uint8_t>& frame);
    bool Actived() const;
    // A flag counts as set only as "1" and as clear only as "0"; before the
    // first reading it is neither.
    bool FlagSet(decode::StatusFlag flag) const;
    bool FlagClear(decode::StatusFlag flag) const;
    // While stored records are read back, the last frame is a stored-record
    // reply and the meter's mode keys are left alone.
    bool ReadingBackRecords() const;
    // The last reading shows MIN: the press that leaves the mode.
    bool ShowsMinimum() const;

    decode::ReadingState& state_;
    decode::LcdModel& lcd_;
    WriteFunction write_;
    ActivedFunction actived_;
};

}  // namespace ohmwise::control
