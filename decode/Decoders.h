#pragma once
// The decoders of the frames the meter sends: live readings (code 02),
// stored records (03) and device-state replies (72). Each takes its frame as
// an argument, writes the reading state, the LCD and ribbon models, and
// passes what it records to the record table and the trend chart.
// Constructing a Decoders object plugs them into the dispatcher; destroying
// it unplugs them.

#include <cstdint>
#include <functional>
#include <string>

#include "decode/FrameFields.h"
#include "decode/LcdModel.h"
#include "decode/NumberFormat.h"
#include "decode/Reading.h"
#include "decode/ReadingLayout.h"
#include "decode/ReadingState.h"
#include "decode/RecordSink.h"
#include "decode/RibbonModel.h"
#include "decode/StatusFlags.h"
#include "decode/TimeLabel.h"
#include "link/ByteTextList.h"
#include "link/FrameDispatcher.h"

namespace ohmwise::decode {

struct DecoderDeps {
    ReadingState& state;
    link::FrameDispatcher& dispatcher;
    LcdModel& lcd;
    RibbonModel& ribbon;
    // Where recorded readings go; either may be null (the logger keeps no
    // table and draws no chart).
    RecordSink* records;
    TrendSink* trend;
    // The option "Skip Repeat Reading" of the settings object; unset is off.
    std::function<bool()> skipRepeat;
    NumberLocale locale;
    Clock clock;                   // unset: the system clock
    LocalTimeConverter localTime;  // unset: the process's time zone
    // Each live reading taken after the do-not-record and skip-repeat rules,
    // a number (recorded) or a state such as "OL" (not recorded): loggers,
    // publishers. Unset: nobody listens.
    std::function<void(const Reading&)> liveReading = {};
};

class Decoders {
public:
    explicit Decoders(DecoderDeps deps);
    ~Decoders();
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    // --- frame decoders: the whole frame, header to checksum ------------------
    void DecodeLiveReading(const link::ByteTextList& frame);
    void DecodeStoredRecord(const link::ByteTextList& frame);
    void DecodeDeviceState(const link::ByteTextList& frame);

    // --- field decoders shared by the two reading decoders ------------------
    // Status flag characters 0-7 (low) or 8-15 (high): character n is bit n.
    void LoadLowStatusFlags(uint8_t statusByte);
    void LoadHighStatusFlags(uint8_t statusByte);
    // A flag counts as set only when its character is "1".
    bool Flag(StatusFlag flag) const { return IsSet(state_.StatusFlags, flag); }
    // High nibble: decimal count `F*_dot`; low nibble: state `F*_vst`.
    void DecodeMainFormat(uint8_t formatByte);
    void DecodeAuxFormat(uint8_t formatByte);
    void LoadRange();

    // --- LCD panel logic ------------------------------------------------------
    void ResetLcd() { lcd_.ResetLcd(); }
    void UpdateUnitLabels();
    void SetDialPosition(int32_t position);
    void UpdateBarGraph();
    void ShowRelTime(uint32_t seconds) { lcd_.ShowRelTime(seconds); }

    const NumberLocale& Locale() const { return locale_; }

private:
    // Shared steps of the reading decoders.
    void LoadStatusFlags(const FrameFields& frame, const ReadingLayout& layout);
    void ShowStatusLabels();
    void ShowAggregate();
    void ReadMeasureCode(const FrameFields& frame, const ReadingLayout& layout);
    void DecodeMainFields(const FrameFields& frame, const ReadingLayout& layout);
    void ReadAuxFields(const FrameFields& frame, const ReadingLayout& layout);
    void HideAuxLabels();
    void FormatMainValue();
    void ShowBarGraph(const FrameFields& frame, const ReadingLayout& layout);
    // The reading the state now holds, as a value.
    Reading TakeReading(WallClock::time_point stamp, std::string_view remark) const;
    void AppendAndPlot(const Reading& reading, bool followLastPage);

    // Live reading steps.
    void HideForNonContactVoltage();
    void SelectPages();
    void ShowLiveAux(const FrameFields& frame);
    void ShowLiveMainState();
    void ShowRelativeTime(const FrameFields& frame);
    void RecordLiveReading();
    bool SkipAsRepeat() const;

    // Stored record steps.
    void ShowStoredNonContactVoltage();
    void ShowStoredAux(const FrameFields& frame);
    void ApplyStoredMainState();

    // Device state replies.
    void DecodeRecordCount(const FrameFields& frame);
    void DecodeMemoryState(const FrameFields& frame);
    void DecodeDeviceInfo(const FrameFields& frame);

    ReadingState& state_;
    link::FrameDispatcher& dispatcher_;
    LcdModel& lcd_;
    RibbonModel& ribbon_;
    RecordSink* records_;
    TrendSink* trend_;
    std::function<bool()> skipRepeat_;
    std::function<void(const Reading&)> liveReading_;
    NumberLocale locale_;
    Clock clock_;
    TimeLabel timeLabel_;
    // The main or auxiliary value of this reading was NaN or infinite: shown
    // as such, kept as 0 and never taken as a number.
    bool mainNotFinite_ = false;
    bool auxNotFinite_ = false;
    // Points plotted without a record table to number them.
    int32_t unrecordedPoints_ = 0;
    std::string scratch_;
};

}  // namespace ohmwise::decode
