#pragma once
// One live reading as the logger writes it and the broker receives it: the
// reading the decoders took, with the number of this run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/NumberFormat.h"
#include "decode/Reading.h"

namespace ohmwise::publish {

struct LiveReading {
    int64_t number = 0;
    decode::WallClock::time_point stamp{};
    std::string function;  // the caption of its function button; empty when unknown
    int32_t range = 0;
    int32_t rangeMin = 0;  // the limits of that range, as the record table keeps them
    int32_t rangeMax = 0;
    // A value is a number with its decimals (kGeneralFormat: the general
    // form), as the console shows it; otherwise `state` says what the meter
    // showed ("OL" and the like).
    std::optional<double> mainValue;
    int32_t mainDecimals = decode::kGeneralFormat;
    std::string mainUnit;
    std::string state;
    bool auxPresent = false;
    std::optional<double> auxValue;
    int32_t auxDecimals = decode::kGeneralFormat;
    std::string auxUnit;
    std::string auxState;
    // The name of the cable it came from (transport::CableName, or the name
    // a logging run gave the cable); empty when unknown.
    std::string cable;
};

// The reading the decoders have just taken, as the `number`th of this run.
LiveReading ReadingOf(const decode::Reading& reading, int64_t number);

// The caption of the function button that selects the measure code, without
// its padding; empty for a code no button selects.
std::string_view FunctionName(int32_t measureCode);

}  // namespace ohmwise::publish
