// Stored records, command code 03: the reply to a read-record request,
// paced by `FReadAllState`. Layout in decode/ReadingLayout.h.
#include "decode/Decoders.h"
#include "decode/ReadingTables.h"

namespace ohmwise::decode {

namespace {

constexpr std::string_view kStoredRemark = "*";

// The read-all loop waits for `FReadAllState`; it must come true when the
// decoder ends, also when the frame could not be read.
class ReadAllStateScope {
public:
    explicit ReadAllStateScope(bool& state) : state_(state) { state_ = false; }
    ~ReadAllStateScope() { state_ = true; }
    ReadAllStateScope(const ReadAllStateScope&) = delete;
    ReadAllStateScope& operator=(const ReadAllStateScope&) = delete;

private:
    bool& state_;
};

}  // namespace

void Decoders::DecodeStoredRecord(const link::ByteTextList& bytes) {
    const ReadAllStateScope readAll(state_.FReadAllState);
    const UpdateBatch lcdBatch(lcd_.Changes());
    const FrameFields frame(bytes);
    const ReadingLayout& layout = kStoredLayout;

    LoadStatusFlags(frame, layout);
    ShowStatusLabels();
    ReadMeasureCode(frame, layout);
    if (state_.FMeasure_Code == kMeasureNcv) ShowStoredNonContactVoltage();
    DecodeMainFields(frame, layout);
    if (Flag(StatusFlag::AuxPresent)) {
        ShowStoredAux(frame);
    } else {
        HideAuxLabels();
    }
    FormatMainValue();
    ApplyStoredMainState();
    UpdateUnitLabels();
    ShowBarGraph(frame, layout);
    // Every record is kept, whatever its state or flags; the chart point of a
    // state text is 0, and reading back does not move the chart's page.
    AppendAndPlot(TakeReading(clock_(), kStoredRemark), false);
}

void Decoders::ShowStoredNonContactVoltage() {
    lcd_.lbltempC.SetVisible(false);
    lcd_.lblTempF.SetVisible(false);
    lcd_.lblMainUnitB.SetVisible(false);
    lcd_.lblMainUnitA.SetCaption("NCV");
    lcd_.lblMainUnitA.SetVisible(true);
}

void Decoders::ShowStoredAux(const FrameFields& frame) {
    ReadAuxFields(frame, kStoredLayout);
    if (state_.FAux_vst == 0) {
        lcd_.lblAuxValue.SetCaption(state_.FAuxValueStr);
        lcd_.lblAuxUnit.SetCaption(state_.FAuxUnitStr);
        lcd_.lblAuxValue.SetVisible(true);
        lcd_.lblAuxUnit.SetVisible(true);
        return;
    }
    // A state goes into the record; the labels keep what they show.
    if (const auto state = AuxStateText(state_.FAux_vst, state_.FAux_dot)) {
        state_.FAuxValueStr.assign(*state);
    }
}

void Decoders::ApplyStoredMainState() {
    if (state_.FMain_vst == 0) return;
    if (const auto state = MainStateText(state_.FMain_vst, state_.FMain_dot)) {
        state_.FMainValueStr.assign(*state);
    }
    state_.FMainValue = 0;
    lcd_.lblMainValue.SetCaption(state_.FMainValueStr);
}

}  // namespace ohmwise::decode
