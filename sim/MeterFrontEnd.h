#pragma once
// The measuring side of the stand-in meter: the rotary switch, the selected
// function and range, the display modes and the signal on the probes (a
// deterministic random walk around the function's nominal value).
//
// Rules of the keys, as answered to the console:
// - a function is selectable only on the dial position that offers it;
// - ranges are selectable only in functions that have them; a range number
//   above any function's count is malformed, one above this function's count
//   is refused;
// - relative, max/min and peak exclude one another; each fixes the range that
//   was in use and gives automatic ranging back when it is left; while one of
//   them is on, range commands are refused;
// - non-contact voltage and the pulse output take none of those modes;
// - the Hz% key works in the frequency function only;
// - hold freezes the shown values (max/min and peak gather nothing
//   meanwhile); the flags still follow the modes.
// Changing the function or turning the dial clears every mode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include "sim/MeterFunctions.h"
#include "sim/MeterReading.h"

namespace ohmwise::sim {

class MeterFrontEnd {
public:
    MeterFrontEnd(int dialPosition, uint64_t seed);

    // The user's hand on the switch; false for a position that does not exist.
    bool TurnDial(int position);
    int DialPosition() const { return function_->dialPosition; }
    uint8_t FunctionCode() const { return function_->code; }

    Ack SelectFunction(uint8_t code);
    Ack SelectRange(uint8_t range);  // 0 = automatic
    Ack PressHzKey();
    Ack PressHold();
    // The reference is in the unit of the range in use.
    Ack EnterRelative(float reference);
    Ack LeaveRelative();
    Ack MaxMin(bool enterOrStep);
    Ack Peak(bool enterOrStep);
    // Accepted in any function; shown while the pulse output function is on.
    Ack SetPulseOutput(float frequency, float duty);

    // One measurement as the display shows it now; moves the signal on.
    Reading Sample();

private:
    enum class Mode : uint8_t { None, Relative, MaxMin, Peak };

    // Running extremes and mean of shown values, for max/min and peak.
    struct Extremes {
        double max = 0, min = 0, sum = 0;
        size_t count = 0;
        void Add(double value);
    };

    void Reset(const FunctionSpec& function);
    Ack EnterMode(Mode mode, Aggregate first);
    void LeaveMode();
    void StepWalk();
    double RawValue() const;
    size_t AutoRange(double raw) const;
    Reading Measure();
    Field MainField(double raw, const RangeSpec& range) const;
    Field ApplyMode(Field shown);
    Field Aggregated(Field shown);
    Field DutyField() const;
    std::optional<Field> AuxField(double raw) const;
    uint16_t StatusFlags(double raw) const;

    const FunctionSpec* function_;
    size_t range_ = 0;  // index into the function's ranges
    bool autoRange_ = true;
    bool resumeAutoRange_ = false;
    bool hold_ = false;
    bool dutyView_ = false;  // Hz% key pressed in the frequency function
    Mode mode_ = Mode::None;
    Aggregate indicator_ = Aggregate::None;
    float reference_ = 0;
    Extremes extremes_;
    Reading held_;
    float pulseFrequency_ = 1000;
    float pulseDuty_ = 50;

    std::mt19937 random_;
    double walk_ = 0;  // relative deviation from the nominal value
};

}  // namespace ohmwise::sim
