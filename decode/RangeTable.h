#pragma once
// The ranges the meter offers for each function: limits and bar-graph step
// by range code, and the range texts the manual range dialog lists.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/ReadingState.h"

namespace ohmwise::decode {

struct RangeLimits {
    int32_t min;
    int32_t max;
    int32_t step;  // major step of the bar graph
};

struct RangeRow {
    int32_t measureCode;
    // Range code n uses limits[n - 1]; codes past the end are not listed.
    std::span<const RangeLimits> limits;
    // Range texts are prefix + suffix; rows with fixed texts have no prefix.
    std::string_view prefix;
    std::span<const std::string_view> suffixes;
    // The row lists every range code, 0 included, with limits[0].
    bool anyRangeCode = false;

    const RangeLimits* Find(int32_t rangeCode) const;
};

// nullptr for measure codes without ranges (0, 8, 9, 13, 16, 26, 29, >= 32).
const RangeRow* FindRangeRow(int32_t measureCode);

// The limits that apply when a function or range code has no entry.
inline constexpr int32_t kDefaultRangeMin = 0;
inline constexpr int32_t kDefaultRangeMax = 6;

// Reads `FMeasure_Code` and `FRange_Code`; writes `FRangeMin`, `FRangeMax`,
// `FIncrement` (only for a listed range) and `FRangeSL` (only for a function
// with ranges, whatever the range code).
void LoadRange(ReadingState& state);

// Replaces the texts of `list` by the row's, reusing the list's strings.
void LoadRangeTexts(const RangeRow& row, std::vector<std::string>& list);

}  // namespace ohmwise::decode
