#pragma once
// The meter's firmware tables: every measuring function with the dial
// position that offers it, its ranges and what its display shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ohmwise::sim {

// One range of a function. Values are measured in the function's base unit
// (V, mV, Ω, nF, Hz, ...) and shown divided by `scale`.
struct RangeSpec {
    double scale;
    double fullScale;  // shown values at or beyond it overload
    uint8_t decimals;
    uint8_t unitStep;  // added to the function's base unit code (Ω, kΩ, MΩ)
};

enum class AuxKind : uint8_t {
    None,
    LineFrequency,  // the AC signal's frequency, Hz
    DutyCycle,      // %
    Fahrenheit,     // the Celsius reading converted
    Celsius,        // the Fahrenheit reading converted
};

// Traits of a function, combined as bits.
inline constexpr uint8_t kTraitModes = 1u << 0;     // relative, max/min and peak work
inline constexpr uint8_t kTraitHzKey = 1u << 1;     // the Hz% key swaps frequency and duty
inline constexpr uint8_t kTraitMains = 1u << 2;     // warns at dangerous voltages
inline constexpr uint8_t kTraitPulseOut = 1u << 3;  // shows the pulse output's settings
inline constexpr uint8_t kTraitSelectable = 1u
                                            << 4;  // ranges can be chosen (and a bar graph shown)

struct FunctionSpec {
    uint8_t code;
    int dialPosition;
    uint8_t baseUnit;  // unit code of the first range
    double nominal;    // what the stand-in's probes are "connected to", in base units
    std::span<const RangeSpec> ranges;  // at least one; a single fixed range when not selectable
    AuxKind aux;
    uint8_t traits;

    bool Has(uint8_t trait) const { return (traits & trait) != 0; }
    size_t RangeCount() const { return ranges.size(); }
};

// The rotary switch: positions 1 to 10 as the console groups its function
// buttons, and a position of its own for non-contact voltage.
inline constexpr int kFirstDialPosition = 1;
inline constexpr int kNcvDialPosition = 11;
inline constexpr int kLastDialPosition = kNcvDialPosition;

// The most ranges any function has (capacitance).
inline constexpr uint8_t kMaxRanges = 8;

// nullptr for a code that is no function of this meter.
const FunctionSpec* FindFunction(uint8_t code);

// The function a dial position starts in; nullopt for a position that does
// not exist.
std::optional<uint8_t> DialFunction(int position);

}  // namespace ohmwise::sim
