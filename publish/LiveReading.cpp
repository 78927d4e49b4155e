#include "publish/LiveReading.h"

#include <algorithm>

#include "decode/FunctionButtons.h"

namespace ohmwise::publish {

namespace {

// The decoders keep "F*_dot" as a decimal count; a frame may carry nonsense.
int32_t DecimalsOf(int32_t dot) {
    return std::clamp(dot, 0, 9);
}

}  // namespace

std::string_view FunctionName(int32_t measureCode) {
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (button.functionCode == measureCode) return decode::UnpaddedCaption(button);
    }
    return {};
}

LiveReading ReadingOf(const decode::ReadingState& state, const decode::TakenReading& taken,
                      int64_t number) {
    LiveReading reading;
    reading.number = number;
    reading.stamp = taken.stamp;
    reading.function = FunctionName(state.FMeasure_Code);
    reading.range = state.FRange_Code;
    reading.mainUnit = state.FMainUnitStr;
    reading.mainDecimals = DecimalsOf(state.FMain_dot);
    if (taken.mainIsNumber) {
        reading.mainValue = state.FMainValue;
    } else {
        reading.state = state.FMainValueStr;
    }
    // Flag 0: the reading carries an auxiliary value.
    reading.auxPresent = state.StatusFlags[0] == '1';
    if (reading.auxPresent) {
        reading.auxUnit = state.FAuxUnitStr;
        reading.auxDecimals = DecimalsOf(state.FAux_dot);
        // A state or a value that is no number (kept as 0) shows as text.
        const bool auxNumber = state.FAux_vst == 0 &&
                               state.FAuxValueStr.find_first_of("0123456789") != std::string::npos;
        if (auxNumber) {
            reading.auxValue = state.FAuxValue;
        } else {
            reading.auxState = state.FAuxValueStr;
        }
    }
    return reading;
}

}  // namespace ohmwise::publish
