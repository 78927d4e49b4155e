#pragma once
// Where the decoders put what they record: the record table (one row per
// recorded reading) and the trend chart (one point per row). The decoders
// know only these interfaces; the record table and the trend series models
// implement them one layer up.

#include <cstdint>
#include <string_view>

#include "decode/Reading.h"

namespace ohmwise::decode {

class RecordSink {
public:
    virtual ~RecordSink() = default;

    // Appends the reading's row and returns its `No` (rows before it + 1).
    // Texts are UTF-8; the table cuts each to 20 characters. The auxiliary
    // texts are stored only when the reading carries them; an empty remark
    // leaves the field null.
    virtual int32_t AppendRecord(const Reading& reading) = 0;
};

class TrendSink {
public:
    virtual ~TrendSink() = default;

    // Inserts (x, y) after the last point whose x <= x, widens the left axis
    // to take y in, and with `follow` shows the last page.
    virtual void AddTrendPoint(double x, double y, std::string_view label, bool follow) = 0;
    // The same for a reading whose instant the chart keeps (the time axis,
    // the statistics' time span); a sink without a use for it drops it.
    virtual void AddTimedTrendPoint(double x, double y, WallClock::time_point stamp,
                                    std::string_view label, bool follow) {
        (void)stamp;
        AddTrendPoint(x, y, label, follow);
    }
    // The unit of the main value of the points that follow ("VDC"), which
    // names the chart's values; a sink without a use for it drops it.
    virtual void SetValueUnit(std::string_view unit) { (void)unit; }
    // Range following: a reading with a bar-graph value sets the left axis to
    // its range limits before its point is added.
    virtual void SetLeftAxisLimits(double minimum, double maximum) = 0;
    // The series loses its points (dial position change); axis limits stay.
    virtual void ClearSeries() = 0;
};

}  // namespace ohmwise::decode
