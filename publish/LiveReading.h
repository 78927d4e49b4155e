#pragma once
// One live reading as the logger writes it and the broker receives it: the
// fields of the reading state at the moment the decoders took it, with the
// number of this run and the wall-clock instant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/Decoders.h"
#include "decode/ReadingState.h"

namespace ohmwise::publish {

struct LiveReading {
    int64_t number = 0;
    decode::WallClock::time_point stamp{};
    std::string function;  // the caption of its function button; empty when unknown
    int32_t range = 0;
    // A value is a number with its decimals; otherwise `state` says what the
    // meter showed ("OL" and the like).
    std::optional<double> mainValue;
    int32_t mainDecimals = 0;
    std::string mainUnit;
    std::string state;
    bool auxPresent = false;
    std::optional<double> auxValue;
    int32_t auxDecimals = 0;
    std::string auxUnit;
    std::string auxState;
};

// The reading the decoders have just taken, read from the state they wrote.
LiveReading ReadingOf(const decode::ReadingState& state, const decode::TakenReading& taken,
                      int64_t number);

// The caption of the function button that selects the measure code, without
// its padding; empty for a code no button selects.
std::string_view FunctionName(int32_t measureCode);

}  // namespace ohmwise::publish
