// Live readings, command code 02: one after another while the stream runs.
// Layout in decode/ReadingLayout.h.
#include <cmath>

#include "decode/Decoders.h"
#include "decode/ReadingTables.h"
#include "platform/AsciiCase.h"

namespace ohmwise::decode {

// Status flags and measure code are loaded first because later steps branch on both. The main
// number is formatted before its state is looked at, so that a state text can replace it, and
// recording comes last because it compares and keeps the final FMainValueStr.
void Decoders::DecodeLiveReading(const link::ByteTextList& bytes) {
    const UpdateBatch lcdBatch(lcd_.Changes());
    const UpdateBatch ribbonBatch(ribbon_.Changes());
    const FrameFields frame(bytes);
    const ReadingLayout& layout = kLiveLayout;

    LoadStatusFlags(frame, layout);
    ShowStatusLabels();
    ReadMeasureCode(frame, layout);
    if (state_.FMeasure_Code == kMeasureNcv) {
        // The meter measures nothing to show or record in this position.
        HideForNonContactVoltage();
        return;
    }
    SelectPages();
    DecodeMainFields(frame, layout);
    if (Flag(StatusFlag::AuxPresent)) {
        ShowLiveAux(frame);
    } else {
        HideAuxLabels();
    }
    FormatMainValue();
    ShowLiveMainState();
    UpdateUnitLabels();
    ShowBarGraph(frame, layout);
    ShowRelativeTime(frame);
    if (ribbon_.tabFunction.Active()) ribbon_.EnableDialGroup(state_.FDP_Code);
    RecordLiveReading();
}

void Decoders::HideForNonContactVoltage() {
    lcd_.HideAllLabels();
    if (ribbon_.tabFunction.Active()) ribbon_.DisableAllFunctionButtons();
    lcd_.cht1.SetVisible(false);
}

void Decoders::SelectPages() {
    // Pulse output has nothing to show on the LCD and only No, DateTime and
    // remark worth a column: the second pages.
    const int page = state_.FMeasure_Code == kMeasurePulseOutput ? 1 : 0;
    ribbon_.cxPageControl1.SetActivePage(page);
    ribbon_.cxPageControl2.SetActivePage(page);
}

void Decoders::ShowLiveAux(const FrameFields& frame) {
    ReadAuxFields(frame, kLiveLayout);
    // State 0 keeps the number just read. Any other state zeroes the value, yet the text is
    // replaced only when AuxStateText has one for it; otherwise the caption shows what
    // ReadAuxFields left.
    if (state_.FAux_vst != 0) {
        if (const auto state = AuxStateText(state_.FAux_vst, state_.FAux_dot)) {
            state_.FAuxValueStr.assign(*state);
        }
        state_.FAuxValue = 0;
    }
    lcd_.lblAuxValue.SetCaption(state_.FAuxValueStr);
    lcd_.lblAuxUnit.SetCaption(state_.FAuxUnitStr);
    lcd_.lblAuxValue.SetVisible(true);
    lcd_.lblAuxUnit.SetVisible(true);
}

void Decoders::ShowLiveMainState() {
    if (state_.FMain_vst == 0) return;
    if (const auto state = MainStateText(state_.FMain_vst, state_.FMain_dot)) {
        state_.FMainValueStr.assign(*state);
    }
    state_.FMainValue = 0;
    lcd_.lblMainValue.SetCaption(state_.FMainValueStr);
    lcd_.lblMainValue.SetVisible(true);
}

void Decoders::ShowRelativeTime(const FrameFields& frame) {
    if (!Flag(StatusFlag::AutoStoring)) {
        lcd_.lblRelTime.SetVisible(false);
        return;
    }
    // The two bytes sit behind the optional fields: at byte 15 with neither, 19 with the bar
    // value, 21 with the auxiliary value and 25 with both.
    ShowRelTime(frame.ReadWord(
        kLiveLayout.RelativeTime(Flag(StatusFlag::AuxPresent), Flag(StatusFlag::BarPresent))));
}

// Without a skipRepeat_ callback nothing is a repeat. Texts are compared, not values, so a change
// too small to show still counts as one.
bool Decoders::SkipAsRepeat() const {
    return skipRepeat_ && skipRepeat_() &&
           platform::EqualsIgnoringAsciiCase(state_.FMainValueStr, state_.FOldMainValueStr);
}

void Decoders::RecordLiveReading() {
    if (Flag(StatusFlag::DoNotRecord)) return;
    if (SkipAsRepeat()) return;
    // Updated for states too: with skipping on, 1.234, 1.234, OL, 1.234 drops only the second,
    // since OL became the text to compare with. The returns above leave the old text alone.
    state_.FOldMainValueStr = state_.FMainValueStr;
    const Reading reading = TakeReading(clock_(), "");
    if (liveReading_) liveReading_(reading);
    // Only numbers are recorded: no overload or other state, no NaN.
    if (reading.MainIsNumber()) AppendAndPlot(reading, true);
}

}  // namespace ohmwise::decode
