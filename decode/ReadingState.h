#pragma once
// What the console knows of the meter from the frames so far: the fields of
// the last reading, its status flags, the ranges of its function, the
// pause and read-all switches. The decoders write it; the meter commands
// and dialogs read it.

#include <cstdint>
#include <string>
#include <vector>

#include "decode/StatusFlags.h"

namespace ohmwise::decode {

struct ReadingState {
    std::vector<std::string> FRangeSL;
    int32_t FMeasure_Code = 0;
    int32_t FRange_Code = 0;
    int32_t FRangeMax = 0;
    int32_t FRangeMin = 0;
    int32_t FIncrement = 0;
    int32_t FMain_vst = 0;
    int32_t FMain_dot = 0;
    int32_t FAux_vst = 0;
    int32_t FAux_dot = 0;
    std::string FMain_dotStr;
    std::string FAux_dotStr;
    int32_t FMainUnit_Code = 0;
    int32_t FAuxUnit_Code = 0;
    // The command code of the last frame taken, as read in decimal.
    int32_t Fframe_Code = 0;
    std::string FMainUnitStr;
    std::string FAuxUnitStr;
    double FMainValue = 0;
    double FAuxValue = 0;
    double FBarValue = 0;
    bool FBarISView = false;
    std::string FMainValueStr;
    std::string FAuxValueStr;
    std::string FOldMainValueStr;
    int32_t FDP_Code = 0;
    int32_t FDataCount = 0;
    bool FIsPause = false;
    bool FReadAllState = false;
    std::string FMaxMin_code;

    // Bit n of the last reading's two status bytes as "0"/"1"; all null
    // characters (neither) before the first reading.
    StatusFlagText StatusFlags{};

    // Each frame tick starts without the values of the last reading.
    void ClearValues() { FMainValue = FAuxValue = FBarValue = 0; }
};

}  // namespace ohmwise::decode
