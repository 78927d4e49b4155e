// Stored records, command code 03: the reply to a read-record request,
// paced by `FReadAllState`. Layout in decode/ReadingLayout.h.
#include "decode/Decoders.h"
#include "decode/ReadingTables.h"

namespace ohmwise::decode {

namespace {

constexpr int kFlagAux = 0;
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

void Decoders::DecodeStoredRecord() {
    const ReadAllStateScope readAll(core_.FReadAllState);
    const UpdateBatch lcdBatch(lcd_.Changes());
    const FrameFields frame(core_.FAnalySL);
    const ReadingLayout& layout = kStoredLayout;

    LoadStatusFlags(frame, layout);
    ShowStatusLabels();
    ReadMeasureCode(frame, layout);
    if (core_.FMeasure_Code == kMeasureNcv) ShowStoredNonContactVoltage();
    DecodeMainFields(frame, layout);
    if (Flag(kFlagAux)) {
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
    AppendAndPlot(kStoredRemark, false);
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
    if (core_.FAux_vst == 0) {
        lcd_.lblAuxValue.SetCaption(core_.FAuxValueStr);
        lcd_.lblAuxUnit.SetCaption(core_.FAuxUnitStr);
        lcd_.lblAuxValue.SetVisible(true);
        lcd_.lblAuxUnit.SetVisible(true);
        return;
    }
    // A state goes into the record; the labels keep what they show.
    if (const auto state = AuxStateText(core_.FAux_vst, core_.FAux_dot)) {
        core_.FAuxValueStr.assign(*state);
    }
}

void Decoders::ApplyStoredMainState() {
    if (core_.FMain_vst == 0) return;
    if (const auto state = MainStateText(core_.FMain_vst, core_.FMain_dot)) {
        core_.FMainValueStr.assign(*state);
    }
    core_.FMainValue = 0;
    lcd_.lblMainValue.SetCaption(core_.FMainValueStr);
}

}  // namespace ohmwise::decode
