/*
 * Turns a decoder's reading into the flat record that is published, adding the run's number and
 * the caption of the button that selects its function.
 */
#include "publish/LiveReading.h"

#include "decode/FunctionButtons.h"

namespace ohmwise::publish {

std::string_view FunctionName(int32_t measureCode) {
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (button.functionCode == measureCode) return decode::UnpaddedCaption(button);
    }
    return {};
}

LiveReading ReadingOf(const decode::Reading& reading, int64_t number) {
    LiveReading live;
    live.number = number;
    live.stamp = reading.stamp;
    // The caption is copied into the record; an unknown code leaves it empty.
    live.function = FunctionName(reading.measureCode);
    live.range = reading.rangeCode;
    live.rangeMin = reading.rangeMin;
    live.rangeMax = reading.rangeMax;
    live.mainUnit = reading.mainUnit;
    live.mainDecimals = reading.mainDecimals;
    live.mainValue = reading.mainValue;
    live.state = reading.MainState();
    live.auxPresent = reading.auxPresent;
    // Without an auxiliary value its fields keep their defaults: no number, general format, empty
    // texts.
    if (live.auxPresent) {
        live.auxUnit = reading.auxUnit;
        live.auxDecimals = reading.auxDecimals;
        live.auxValue = reading.auxValue;
        live.auxState = reading.AuxState();
    }
    // The cable's name is not set here; a caller that knows it fills it in.
    return live;
}

}  // namespace ohmwise::publish
