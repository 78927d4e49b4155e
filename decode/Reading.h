#pragma once
// One reading as the decoders took it from a frame: a live reading (code 02)
// or a stored record read back (03). It travels as a value to everything
// that keeps or hands it on - the record table, the statistics, the logged
// and published forms - so that nothing downstream reads the reading state
// back to learn what was just decoded.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/NumberFormat.h"
#include "decode/StatusFlags.h"

namespace ohmwise::decode {

using WallClock = std::chrono::system_clock;

struct Reading {
    WallClock::time_point stamp{};
    int32_t measureCode = 0;  // the function (`FMeasure_Code`)
    int32_t rangeCode = 0;
    int32_t rangeMin = 0;  // the limits of the range the reading was taken in
    int32_t rangeMax = 0;

    // The main value as the LCD and the record row show it ("1.234" with the
    // locale's separator, or a state such as "OL"), and its unit text.
    std::string mainText{};
    std::string mainUnit{};
    // The number shown, when the main value is one: the meter's value
    // rounded to `mainDecimals` exactly as `mainText` shows it. Unset for a
    // state, NaN or an infinity.
    std::optional<double> mainValue{};
    int32_t mainDecimals = kGeneralFormat;

    // The auxiliary value, only when the reading carries one.
    bool auxPresent = false;
    std::string auxText{};
    std::string auxUnit{};
    std::optional<double> auxValue{};
    int32_t auxDecimals = kGeneralFormat;

    StatusFlagText statusFlags{};
    // The bar graph's value, when the reading carries one.
    std::optional<double> barValue{};
    // The remark field of its row: empty for a live reading, "*" for a
    // record read back from the meter.
    std::string remark{};

    bool MainIsNumber() const { return mainValue.has_value(); }
    // What the meter showed instead of a number; empty for a number.
    std::string_view MainState() const { return mainValue ? std::string_view() : mainText; }
    std::string_view AuxState() const {
        return auxPresent && !auxValue ? std::string_view(auxText) : std::string_view();
    }
    bool Flag(StatusFlag flag) const { return IsSet(statusFlags, flag); }
};

// The number a value shows as with `decimals` decimals (kGeneralFormat: the
// general form): the double nearest to the text FormatFloatInto writes, so
// that a limit of 24.90 holds a reading shown as "24.90" inside it. Unset
// for NaN and the infinities.
std::optional<double> ShownNumber(double value, int decimals);

// `value` as the console shows it with `decimals`, with "." whatever the
// locale: the number the logged and published forms write.
void AppendShownNumber(std::string& out, double value, int decimals);

}  // namespace ohmwise::decode
