#include "decode/Decoders.h"

#include <array>
#include <cmath>

#include "decode/RangeTable.h"
#include "decode/ReadingTables.h"

namespace ohmwise::decode {

namespace {

// Command codes as the dispatcher reads them, in decimal.
constexpr int kLiveReadingCode = 2;
constexpr int kStoredRecordCode = 3;
constexpr int kDeviceStateCode = 72;

struct StatusLabel {
    LcdElement LcdModel::*element;
    int flag;
};
constexpr std::array<StatusLabel, 6> kStatusLabels{{
    {&LcdModel::lblSto, 1},    // automatic storing running
    {&LcdModel::lblRel, 4},    // relative mode
    {&LcdModel::lblPeak, 6},   // peak
    {&LcdModel::lblHold, 7},   // hold
    {&LcdModel::lblAuto, 8},   // automatic range
    {&LcdModel::imgFlash, 9},  // warning
}};

// The aggregate indicator is flag 14 followed by flag 13.
constexpr int kAggregateHighFlag = 14;
constexpr int kAggregateLowFlag = 13;
struct AggregateCaption {
    std::string_view code;
    std::string_view caption;
};
constexpr std::array<AggregateCaption, 3> kAggregateCaptions{{
    {"01", "MAX"},
    {"10", "AVG"},
    {"11", "MIN"},
}};

// Character first + n of the flags is bit n of the byte.
void LoadStatusByte(std::array<char, 16>& flags, int first, uint8_t statusByte) {
    for (int bit = 0; bit < 8; ++bit) {
        flags[static_cast<size_t>(first + bit)] = ((statusByte >> bit) & 1) ? '1' : '0';
    }
}

}  // namespace

Decoders::Decoders(DecoderDeps deps)
    : core_(deps.core),
      lcd_(deps.lcd),
      ribbon_(deps.ribbon),
      records_(deps.records),
      trend_(deps.trend),
      skipRepeat_(std::move(deps.skipRepeat)),
      locale_(std::move(deps.locale)),
      clock_(deps.clock ? std::move(deps.clock) : Clock(&WallClock::now)),
      timeLabel_(locale_, std::move(deps.localTime)) {
    core_.SetFrameHandler(kLiveReadingCode, [this] { DecodeLiveReading(); });
    core_.SetFrameHandler(kStoredRecordCode, [this] { DecodeStoredRecord(); });
    core_.SetFrameHandler(kDeviceStateCode, [this] { DecodeDeviceState(); });
}

Decoders::~Decoders() {
    for (int code : {kLiveReadingCode, kStoredRecordCode, kDeviceStateCode}) {
        core_.SetFrameHandler(code, nullptr);
    }
}

// --- field decoders ---------------------------------------------------------

void Decoders::LoadLowStatusFlags(uint8_t statusByte) {
    LoadStatusByte(core_.StatusFlags, 0, statusByte);
}

void Decoders::LoadHighStatusFlags(uint8_t statusByte) {
    LoadStatusByte(core_.StatusFlags, 8, statusByte);
}

void Decoders::DecodeMainFormat(uint8_t formatByte) {
    core_.FMain_dot = formatByte >> 4;
    core_.FMain_vst = formatByte & 0x0F;
}

void Decoders::DecodeAuxFormat(uint8_t formatByte) {
    core_.FAux_dot = formatByte >> 4;
    core_.FAux_vst = formatByte & 0x0F;
}

void Decoders::LoadRange() {
    decode::LoadRange(core_);
}

// --- steps shared by the reading decoders ----------------------------------

void Decoders::LoadStatusFlags(const FrameFields& frame, const ReadingLayout& layout) {
    if (frame.Holds(layout.statusA)) LoadLowStatusFlags(frame.Byte(layout.statusA));
    if (frame.Holds(layout.StatusB())) LoadHighStatusFlags(frame.Byte(layout.StatusB()));
}

void Decoders::ShowStatusLabels() {
    for (const StatusLabel& status : kStatusLabels) {
        (lcd_.*status.element).SetVisible(Flag(status.flag));
    }
    ShowAggregate();
}

void Decoders::ShowAggregate() {
    // Before the first reading the flags are neither "0" nor "1", and the
    // code is no "00" either: the indicator shows with its last caption.
    const std::array<char, 2> code{core_.StatusFlags[kAggregateHighFlag],
                                   core_.StatusFlags[kAggregateLowFlag]};
    const std::string_view codeText(code.data(), code.size());
    lcd_.lblAggregate.SetVisible(codeText != "00");
    for (const AggregateCaption& aggregate : kAggregateCaptions) {
        if (aggregate.code == codeText) lcd_.lblAggregate.SetCaption(aggregate.caption);
    }
    core_.FMaxMin_code.assign(codeText);
}

void Decoders::ReadMeasureCode(const FrameFields& frame, const ReadingLayout& layout) {
    if (frame.Holds(layout.MeasureCode())) core_.FMeasure_Code = frame.Byte(layout.MeasureCode());
}

void Decoders::DecodeMainFields(const FrameFields& frame, const ReadingLayout& layout) {
    if (frame.Holds(layout.RangeCode())) core_.FRange_Code = frame.Byte(layout.RangeCode());
    const int value = layout.MainValue();
    core_.FMainValue = frame.Holds(value + 3) ? frame.ReadSingle(value) : 0;
    if (frame.Holds(layout.MainFormat())) DecodeMainFormat(frame.Byte(layout.MainFormat()));
    core_.FMain_dotStr.assign(DotFormat(core_.FMain_dot));
    if (frame.Holds(layout.MainUnit())) {
        core_.FMainUnit_Code = frame.Byte(layout.MainUnit());
        core_.FMainUnitStr.assign(UnitText(core_.FMainUnit_Code));
    }
}

// The auxiliary fields into the core; the caller decides what the labels show.
void Decoders::ReadAuxFields(const FrameFields& frame, const ReadingLayout& layout) {
    core_.FAuxValue = frame.Holds(layout.auxValueNeeds) ? frame.ReadSingle(layout.AuxValue()) : 0;
    DecodeAuxFormat(frame.Byte(layout.AuxFormat()));
    core_.FAux_dotStr.assign(DotFormat(core_.FAux_dot));
    FormatFloatInto(core_.FAuxValueStr, core_.FAuxValue, core_.FAux_dotStr, locale_);
    // NaN or an infinity shows as text ("NAN", "INF") and is kept as 0.
    if (!std::isfinite(core_.FAuxValue)) core_.FAuxValue = 0;
    core_.FAuxUnit_Code = frame.Byte(layout.AuxUnit());
    core_.FAuxUnitStr.assign(UnitText(core_.FAuxUnit_Code));
}

void Decoders::HideAuxLabels() {
    // They keep the texts of the last reading that had an auxiliary value.
    lcd_.lblAuxValue.SetVisible(false);
    lcd_.lblAuxUnit.SetVisible(false);
    lcd_.lblAuxValue.SetCaption(core_.FAuxValueStr);
    lcd_.lblAuxUnit.SetCaption(core_.FAuxUnitStr);
}

void Decoders::FormatMainValue() {
    FormatFloatInto(core_.FMainValueStr, core_.FMainValue, core_.FMain_dotStr, locale_);
    // NaN or an infinity from the meter shows as "NAN", "INF" or "-INF", like
    // a special display: the value is kept as 0, so that neither the gauge
    // nor the chart ever sees it, and a live reading of it is not recorded.
    mainNotFinite_ = !std::isfinite(core_.FMainValue);
    if (mainNotFinite_) core_.FMainValue = 0;
}

void Decoders::ShowBarGraph(const FrameFields& frame, const ReadingLayout& layout) {
    core_.FBarISView = Flag(3);
    if (!core_.FBarISView) {
        lcd_.cht1.SetVisible(false);
        LoadRange();
        return;
    }
    core_.FBarValue = frame.ReadBarValue(layout.BarValue(Flag(0)));
    LoadRange();
    trend_.SetLeftAxisLimits(core_.FRangeMin, core_.FRangeMax);
    UpdateBarGraph();
    lcd_.cht1.SetVisible(true);
}

void Decoders::AppendAndPlot(std::string_view remark, bool followLastPage) {
    // The row and its chart point carry the same instant.
    const WallClock::time_point now = clock_();
    const int32_t no = records_.AppendRecord(now, core_.FRangeMin, core_.FRangeMax,
                                             core_.FMainValueStr, core_.FMainUnitStr, Flag(0),
                                             core_.FAuxValueStr, core_.FAuxUnitStr, remark);
    trend_.AddTrendPoint(no, core_.FMainValue, timeLabel_.For(now), followLastPage);
}

// --- LCD panel --------------------------------------------------------------

void Decoders::SetDialPosition(int32_t position) {
    if (position == core_.FDP_Code) return;
    core_.FDP_Code = position;
    trend_.ClearSeries();
}

void Decoders::UpdateBarGraph() {
    LinearGauge& gauge = lcd_.Series1;
    gauge.SetMajorStep(core_.FIncrement);
    gauge.SetScale(core_.FRangeMin, core_.FRangeMax);
    gauge.SetGreenBand(core_.FRangeMin, core_.FRangeMax);
    gauge.SetHand(core_.FRangeMin);
    gauge.SetRedBand(0, core_.FMainValue);
    FormatFloatInto(scratch_, core_.FBarValue, "0.00", locale_);
    gauge.SetAxisTitle(scratch_);
}

}  // namespace ohmwise::decode
