#pragma once
// The code tables that both reading decoders share: number formats by
// decimal count, texts of the value states, unit texts of the record table,
// and the dial position of every measure code.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ohmwise::decode {

// Measure codes that change the decoding.
inline constexpr int32_t kMeasureNcv = 26;          // 1A, non-contact voltage
inline constexpr int32_t kMeasurePulseOutput = 29;  // 1D, "PLUSE_O"

// "0.0" ... "0.0000" for 1 to 4 decimals; the empty (general) format for
// every other count.
std::string_view DotFormat(int32_t decimals);

// Record text of a unit code ("VDC", "kΩ", ...); empty outside the table.
std::string_view UnitText(int32_t code);

// What a reading shows instead of its number when its format byte's state
// nibble is not 0. nullopt: the formatted number.
std::optional<std::string_view> MainStateText(int32_t state, int32_t decimals);
std::optional<std::string_view> AuxStateText(int32_t state, int32_t decimals);

// Dial position of the meter's rotary switch that offers a measure code;
// nullopt for codes that leave the position as it is (0, 16, 26, 29, >= 31).
std::optional<int32_t> DialPositionOf(int32_t measureCode);

}  // namespace ohmwise::decode
