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
    StatusFlag flag;
};
constexpr std::array<StatusLabel, 6> kStatusLabels{{
    {&LcdModel::lblSto, StatusFlag::AutoStoring},
    {&LcdModel::lblRel, StatusFlag::Relative},
    {&LcdModel::lblPeak, StatusFlag::Peak},
    {&LcdModel::lblHold, StatusFlag::Hold},
    {&LcdModel::lblAuto, StatusFlag::AutoRange},
    {&LcdModel::imgFlash, StatusFlag::Warning},
}};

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
    : state_(deps.state),
      dispatcher_(deps.dispatcher),
      lcd_(deps.lcd),
      ribbon_(deps.ribbon),
      records_(deps.records),
      trend_(deps.trend),
      skipRepeat_(std::move(deps.skipRepeat)),
      liveReading_(std::move(deps.liveReading)),
      locale_(std::move(deps.locale)),
      clock_(deps.clock ? std::move(deps.clock) : Clock(&WallClock::now)),
      timeLabel_(locale_, std::move(deps.localTime)) {
    using link::ByteTextList;
    dispatcher_.SetHandler(kLiveReadingCode,
                           [this](const ByteTextList& f) { DecodeLiveReading(f); });
    dispatcher_.SetHandler(kStoredRecordCode,
                           [this](const ByteTextList& f) { DecodeStoredRecord(f); });
    dispatcher_.SetHandler(kDeviceStateCode,
                           [this](const ByteTextList& f) { DecodeDeviceState(f); });
}

Decoders::~Decoders() {
    for (int code : {kLiveReadingCode, kStoredRecordCode, kDeviceStateCode}) {
        dispatcher_.SetHandler(code, nullptr);
    }
}

// --- field decoders ---------------------------------------------------------

void Decoders::LoadLowStatusFlags(uint8_t statusByte) {
    LoadStatusByte(state_.StatusFlags, 0, statusByte);
}

void Decoders::LoadHighStatusFlags(uint8_t statusByte) {
    LoadStatusByte(state_.StatusFlags, 8, statusByte);
}

void Decoders::DecodeMainFormat(uint8_t formatByte) {
    state_.FMain_dot = formatByte >> 4;
    state_.FMain_vst = formatByte & 0x0F;
}

void Decoders::DecodeAuxFormat(uint8_t formatByte) {
    state_.FAux_dot = formatByte >> 4;
    state_.FAux_vst = formatByte & 0x0F;
}

void Decoders::LoadRange() {
    decode::LoadRange(state_);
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
    const std::array<char, 2> code{FlagChar(state_.StatusFlags, StatusFlag::AggregateHigh),
                                   FlagChar(state_.StatusFlags, StatusFlag::AggregateLow)};
    const std::string_view codeText(code.data(), code.size());
    lcd_.lblAggregate.SetVisible(codeText != "00");
    for (const AggregateCaption& aggregate : kAggregateCaptions) {
        if (aggregate.code == codeText) lcd_.lblAggregate.SetCaption(aggregate.caption);
    }
    state_.FMaxMin_code.assign(codeText);
}

void Decoders::ReadMeasureCode(const FrameFields& frame, const ReadingLayout& layout) {
    if (frame.Holds(layout.MeasureCode())) state_.FMeasure_Code = frame.Byte(layout.MeasureCode());
}

void Decoders::DecodeMainFields(const FrameFields& frame, const ReadingLayout& layout) {
    if (frame.Holds(layout.RangeCode())) state_.FRange_Code = frame.Byte(layout.RangeCode());
    const int value = layout.MainValue();
    state_.FMainValue = frame.Holds(value + 3) ? frame.ReadSingle(value) : 0;
    if (frame.Holds(layout.MainFormat())) DecodeMainFormat(frame.Byte(layout.MainFormat()));
    state_.FMain_dotStr.assign(DotFormat(state_.FMain_dot));
    if (frame.Holds(layout.MainUnit())) {
        state_.FMainUnit_Code = frame.Byte(layout.MainUnit());
        state_.FMainUnitStr.assign(UnitText(state_.FMainUnit_Code));
    }
}

// The auxiliary fields into the reading state; the caller decides what the labels show.
void Decoders::ReadAuxFields(const FrameFields& frame, const ReadingLayout& layout) {
    state_.FAuxValue = frame.Holds(layout.auxValueNeeds) ? frame.ReadSingle(layout.AuxValue()) : 0;
    DecodeAuxFormat(frame.Byte(layout.AuxFormat()));
    state_.FAux_dotStr.assign(DotFormat(state_.FAux_dot));
    FormatFloatInto(state_.FAuxValueStr, state_.FAuxValue, state_.FAux_dotStr, locale_);
    // NaN or an infinity shows as text ("NAN", "INF") and is kept as 0.
    auxNotFinite_ = !std::isfinite(state_.FAuxValue);
    if (auxNotFinite_) state_.FAuxValue = 0;
    state_.FAuxUnit_Code = frame.Byte(layout.AuxUnit());
    state_.FAuxUnitStr.assign(UnitText(state_.FAuxUnit_Code));
}

void Decoders::HideAuxLabels() {
    // They keep the texts of the last reading that had an auxiliary value.
    lcd_.lblAuxValue.SetVisible(false);
    lcd_.lblAuxUnit.SetVisible(false);
    lcd_.lblAuxValue.SetCaption(state_.FAuxValueStr);
    lcd_.lblAuxUnit.SetCaption(state_.FAuxUnitStr);
}

void Decoders::FormatMainValue() {
    FormatFloatInto(state_.FMainValueStr, state_.FMainValue, state_.FMain_dotStr, locale_);
    // NaN or an infinity from the meter shows as "NAN", "INF" or "-INF", like
    // a special display: the value is kept as 0, so that neither the gauge
    // nor the chart ever sees it, and a live reading of it is not recorded.
    mainNotFinite_ = !std::isfinite(state_.FMainValue);
    if (mainNotFinite_) state_.FMainValue = 0;
}

void Decoders::ShowBarGraph(const FrameFields& frame, const ReadingLayout& layout) {
    state_.FBarISView = Flag(StatusFlag::BarPresent);
    if (!state_.FBarISView) {
        lcd_.cht1.SetVisible(false);
        LoadRange();
        return;
    }
    state_.FBarValue = frame.ReadBarValue(layout.BarValue(Flag(StatusFlag::AuxPresent)));
    LoadRange();
    if (trend_ != nullptr) trend_->SetLeftAxisLimits(state_.FRangeMin, state_.FRangeMax);
    UpdateBarGraph();
    lcd_.cht1.SetVisible(true);
}

Reading Decoders::TakeReading(WallClock::time_point stamp, std::string_view remark) const {
    Reading reading;
    reading.stamp = stamp;
    reading.measureCode = state_.FMeasure_Code;
    reading.rangeCode = state_.FRange_Code;
    reading.rangeMin = state_.FRangeMin;
    reading.rangeMax = state_.FRangeMax;
    reading.mainText = state_.FMainValueStr;
    reading.mainUnit = state_.FMainUnitStr;
    reading.mainDecimals = DecimalsOfFormat(state_.FMain_dotStr);
    // Only a number is one: no overload or other state, no NaN.
    if (state_.FMain_vst == 0 && !state_.FMainValueStr.empty() && !mainNotFinite_) {
        reading.mainValue = ShownNumber(state_.FMainValue, reading.mainDecimals);
    }
    reading.auxPresent = Flag(StatusFlag::AuxPresent);
    if (reading.auxPresent) {
        reading.auxText = state_.FAuxValueStr;
        reading.auxUnit = state_.FAuxUnitStr;
        reading.auxDecimals = DecimalsOfFormat(state_.FAux_dotStr);
        if (state_.FAux_vst == 0 && !auxNotFinite_) {
            reading.auxValue = ShownNumber(state_.FAuxValue, reading.auxDecimals);
        }
    }
    reading.statusFlags = state_.StatusFlags;
    if (state_.FBarISView) reading.barValue = state_.FBarValue;
    reading.remark = remark;
    return reading;
}

// The row and its chart point carry the same instant.
void Decoders::AppendAndPlot(const Reading& reading, bool followLastPage) {
    const int32_t no = records_ != nullptr ? records_->AppendRecord(reading) : ++unrecordedPoints_;
    if (trend_ == nullptr) return;
    trend_->SetValueUnit(reading.mainUnit);
    trend_->AddTimedTrendPoint(no, state_.FMainValue, reading.stamp, timeLabel_.For(reading.stamp),
                               followLastPage);
}

// --- LCD panel --------------------------------------------------------------

void Decoders::SetDialPosition(int32_t position) {
    if (position == state_.FDP_Code) return;
    state_.FDP_Code = position;
    if (trend_ != nullptr) trend_->ClearSeries();
}

void Decoders::UpdateBarGraph() {
    LinearGauge& gauge = lcd_.Series1;
    gauge.SetMajorStep(state_.FIncrement);
    gauge.SetScale(state_.FRangeMin, state_.FRangeMax);
    gauge.SetGreenBand(state_.FRangeMin, state_.FRangeMax);
    gauge.SetHand(state_.FRangeMin);
    gauge.SetRedBand(0, state_.FMainValue);
    FormatFloatInto(scratch_, state_.FBarValue, "0.00", locale_);
    gauge.SetAxisTitle(scratch_);
}

}  // namespace ohmwise::decode
