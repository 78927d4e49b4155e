/*
 * Simulates the measuring half of a meter. Each Sample moves a random walk one step, measures
 * unless hold is on, and works out the status flags afresh. A measurement scales the raw value to
 * a range, marks overloads and passes the result through the active display mode. The key methods
 * change the state that the next measurement uses and answer whether the key was accepted. Nothing
 * here locks, so callers on several threads must take turns.
 */
#include "sim/MeterFrontEnd.h"

#include <cmath>

namespace ohmwise::sim {
namespace {

// The probe signal wanders within ±2 % of the nominal value, at most 0.2 % a step.
constexpr double kWalkLimit = 0.02;
constexpr double kWalkStep = 0.002;
// The lightning bolt comes on from this many volts, AC or DC.
constexpr double kDangerVolts = 30.0;
constexpr double kLineFrequency = 50.0;
constexpr double kNominalDuty = 50.0;
// These codes share the numbering of the function table's base units, where 18 is Hz, 25 is °C and
// 26 is °F.
constexpr uint8_t kHertzUnit = 18;
constexpr uint8_t kPercentUnit = 21;
constexpr uint8_t kCelsiusUnit = 25;
constexpr uint8_t kFahrenheitUnit = 26;
// Stays below the pulse output range's full scale of 1e7, so an accepted frequency cannot show as
// an overload.
constexpr float kMaxPulseFrequency = 1e6f;

// Indexed by the mode: none, relative, max/min, peak.
constexpr uint16_t kModeFlags[] = {0, kFlagRelative, kFlagMaxMin, kFlagPeak};

double Quantize(double value, uint8_t decimals) {
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

Field Number(double value, uint8_t decimals, uint8_t unit) {
    return {float(Quantize(value, decimals)), decimals, ValueState::Number, unit};
}

// The indications the keys step through: max/min MAX, AVG, MIN; peak MAX, MIN.
Aggregate NextIndication(Aggregate shown, bool withAverage) {
    switch (shown) {
        case Aggregate::Max:
            return withAverage ? Aggregate::Avg : Aggregate::Min;
        case Aggregate::Avg:
            return Aggregate::Min;
        default:
            return Aggregate::Max;
    }
}

}  // namespace

// The first value seeds both extremes; otherwise the initial zeros would stand as the minimum of a
// positive signal.
void MeterFrontEnd::Extremes::Add(double value) {
    max = count == 0 ? value : std::max(max, value);
    min = count == 0 ? value : std::min(min, value);
    sum += value;
    ++count;
}

// function_ gets a valid entry before the body runs, and a dial position that does not exist
// leaves the meter on the first one. Both halves of the seed are folded into 32 bits, so equal
// seeds repeat the same walk.
MeterFrontEnd::MeterFrontEnd(int dialPosition, uint64_t seed)
    : function_(FindFunction(*DialFunction(kFirstDialPosition))),
      random_(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {
    if (!TurnDial(dialPosition)) Reset(*function_);
}

bool MeterFrontEnd::TurnDial(int position) {
    const auto code = DialFunction(position);
    if (!code) return false;
    Reset(*FindFunction(*code));
    return true;
}

// function_ must be set before the last line, because RawValue and AutoRange read it. The walk and
// the pulse settings survive a reset. The pointer is kept, so the spec must outlive this object.
void MeterFrontEnd::Reset(const FunctionSpec& function) {
    function_ = &function;
    autoRange_ = true;
    resumeAutoRange_ = false;
    hold_ = false;
    dutyView_ = false;
    mode_ = Mode::None;
    indicator_ = Aggregate::None;
    extremes_ = {};
    range_ = AutoRange(RawValue());
}

// Selecting the function already in use is accepted and still clears its modes and manual range.
Ack MeterFrontEnd::SelectFunction(uint8_t code) {
    const FunctionSpec* function = FindFunction(code);
    if (!function) return Ack::Error;
    if (function->dialPosition != DialPosition()) return Ack::Refused;
    Reset(*function);
    return Ack::Ok;
}

// With four ranges, 5 is refused while 9 is an error. Codes count from 1 and range_ from 0; code 0
// leaves range_ alone until the next measurement picks one.
Ack MeterFrontEnd::SelectRange(uint8_t range) {
    if (range > kMaxRanges) return Ack::Error;
    if (!function_->Has(kTraitSelectable) || mode_ != Mode::None) return Ack::Refused;
    if (range > function_->RangeCount()) return Ack::Refused;
    autoRange_ = range == 0;
    if (!autoRange_) range_ = range - 1u;
    return Ack::Ok;
}

Ack MeterFrontEnd::PressHzKey() {
    // Refusing the key during a mode keeps frequency and duty values from mixing in one set of
    // extremes or one relative difference.
    if (!function_->Has(kTraitHzKey) || mode_ != Mode::None) return Ack::Refused;
    dutyView_ = !dutyView_;
    return Ack::Ok;
}

Ack MeterFrontEnd::PressHold() {
    hold_ = !hold_;
    // Measures without stepping the walk, so the frozen values belong to the signal as the last
    // Sample left it.
    if (hold_) held_ = Measure();
    return Ack::Ok;
}

Ack MeterFrontEnd::EnterRelative(float reference) {
    if (!std::isfinite(reference)) return Ack::Error;
    // Repeating the command in relative mode also returns Ok, so it replaces the reference; a
    // refusal leaves the old one.
    const Ack ack = EnterMode(Mode::Relative, Aggregate::None);
    if (ack == Ack::Ok) reference_ = reference;
    return ack;
}

Ack MeterFrontEnd::LeaveRelative() {
    if (mode_ == Mode::Relative) LeaveMode();
    return Ack::Ok;
}

// The first true enters at MAX, and further ones step to AVG, MIN and back to MAX. False leaves
// another mode untouched but still answers Ok.
Ack MeterFrontEnd::MaxMin(bool enterOrStep) {
    if (!enterOrStep) {
        if (mode_ == Mode::MaxMin) LeaveMode();
        return Ack::Ok;
    }
    if (mode_ != Mode::MaxMin) return EnterMode(Mode::MaxMin, Aggregate::Max);
    indicator_ = NextIndication(indicator_, true);
    return Ack::Ok;
}

Ack MeterFrontEnd::Peak(bool enterOrStep) {
    if (!enterOrStep) {
        if (mode_ == Mode::Peak) LeaveMode();
        return Ack::Ok;
    }
    if (mode_ != Mode::Peak) return EnterMode(Mode::Peak, Aggregate::Max);
    indicator_ = NextIndication(indicator_, false);
    return Ack::Ok;
}

Ack MeterFrontEnd::SetPulseOutput(float frequency, float duty) {
    const bool frequencyOk =
        std::isfinite(frequency) && frequency > 0 && frequency <= kMaxPulseFrequency;
    const bool dutyOk = std::isfinite(duty) && duty > 0 && duty < 100;
    // Both values are checked before either is stored, so a bad pair changes nothing.
    if (!frequencyOk || !dutyOk) return Ack::Error;
    pulseFrequency_ = frequency;
    pulseDuty_ = duty;
    return Ack::Ok;
}

Ack MeterFrontEnd::EnterMode(Mode mode, Aggregate first) {
    if (!function_->Has(kTraitModes)) return Ack::Refused;
    // Entering the active mode again keeps its extremes and indication.
    if (mode_ == mode) return Ack::Ok;
    if (mode_ != Mode::None) return Ack::Refused;
    // The range in use stays for as long as the mode lasts, so that the
    // values it compares share one unit.
    resumeAutoRange_ = autoRange_;
    autoRange_ = false;
    mode_ = mode;
    indicator_ = first;
    extremes_ = {};
    return Ack::Ok;
}

void MeterFrontEnd::LeaveMode() {
    mode_ = Mode::None;
    indicator_ = Aggregate::None;
    // A range chosen by hand before the mode stays in force, because resumeAutoRange_ is then
    // false.
    autoRange_ = autoRange_ || resumeAutoRange_;
    resumeAutoRange_ = false;
}

void MeterFrontEnd::StepWalk() {
    const double unit = double(random_()) / 4294967296.0;  // [0, 1)
    walk_ += (2 * unit - 1) * kWalkStep;
    // Reflects an overshoot back inside: 0.021 becomes 0.019. One reflection is enough because a
    // step is far smaller than the limit.
    if (walk_ > kWalkLimit) walk_ = 2 * kWalkLimit - walk_;
    if (walk_ < -kWalkLimit) walk_ = -2 * kWalkLimit - walk_;
}

double MeterFrontEnd::RawValue() const {
    if (function_->Has(kTraitPulseOut)) return pulseFrequency_;
    return function_->nominal * (1 + walk_);
}

// Compares the value as displayed, after rounding. On the ohm ranges 599.96 rounds to 600.0, which
// is not below 600, so the kΩ range is taken. A value too large for every range gets the last one,
// where MainField marks the overload.
size_t MeterFrontEnd::AutoRange(double raw) const {
    const auto& ranges = function_->ranges;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (Quantize(std::abs(raw) / ranges[i].scale, ranges[i].decimals) < ranges[i].fullScale)
            return i;
    }
    return ranges.size() - 1;
}

Reading MeterFrontEnd::Sample() {
    StepWalk();
    if (!hold_) held_ = Measure();
    Reading reading = held_;
    // Uses the current signal even during hold, so the voltage warning can change while the shown
    // values stand still.
    reading.status = StatusFlags(RawValue());
    return reading;
}

// Not a mere query: it may change range_ and, in max/min or peak, adds to the extremes.
Reading MeterFrontEnd::Measure() {
    const double raw = RawValue();
    if (autoRange_) range_ = AutoRange(raw);
    const RangeSpec& range = function_->ranges[range_];

    Reading reading;
    reading.measureCode = function_->code;
    reading.rangeCode = uint8_t(range_ + 1);
    const Field measured = MainField(raw, range);
    if (dutyView_) {
        reading.main = ApplyMode(DutyField());
        reading.aux = measured;
        return reading;
    }
    reading.main = ApplyMode(measured);
    reading.aux = AuxField(raw);
    if (function_->Has(kTraitSelectable)) {
        const float fullScale = float(range.fullScale);
        const ValueState state = reading.main.state;
        // The bar follows the value after the mode was applied, so in relative mode it shows the
        // difference; overloads pin it to either end.
        reading.bar = state == ValueState::Number     ? reading.main.value
                      : state == ValueState::Overload ? fullScale
                                                      : -fullScale;
    }
    return reading;
}

// 4700 Ω on the 6 kΩ range gives 4.700 with unit 15 + 1; on the 600 Ω range it becomes an overload
// holding 600.
Field MeterFrontEnd::MainField(double raw, const RangeSpec& range) const {
    Field field =
        Number(raw / range.scale, range.decimals, uint8_t(function_->baseUnit + range.unitStep));
    if (std::abs(field.value) >= range.fullScale) {
        field.state = field.value < 0 ? ValueState::NegativeOverload : ValueState::Overload;
        field.value = float(field.value < 0 ? -range.fullScale : range.fullScale);
    }
    return field;
}

Field MeterFrontEnd::ApplyMode(Field shown) {
    switch (mode_) {
        case Mode::None:
            return shown;
        case Mode::Relative:
            // An overload holds only the full scale, so a difference from it would mean nothing.
            if (shown.state != ValueState::Number) return shown;
            return Number(shown.value - double(reference_), shown.decimals, shown.unit);
        case Mode::MaxMin:
        case Mode::Peak:
            return Aggregated(shown);
    }
    return shown;
}

// Overloads are not gathered, but once a number has been seen they no longer show: the aggregate
// so far appears instead.
Field MeterFrontEnd::Aggregated(Field shown) {
    if (shown.state == ValueState::Number) extremes_.Add(shown.value);
    if (extremes_.count == 0) return shown;  // nothing but overloads so far
    const double value = indicator_ == Aggregate::Min   ? extremes_.min
                         : indicator_ == Aggregate::Avg ? extremes_.sum / double(extremes_.count)
                                                        : extremes_.max;
    return Number(value, shown.decimals, shown.unit);
}

// The pulse output shows its exact setting; elsewhere the duty follows the walk, between 49.0 and
// 51.0 %.
Field MeterFrontEnd::DutyField() const {
    const double duty = function_->Has(kTraitPulseOut) ? pulseDuty_ : kNominalDuty * (1 + walk_);
    return Number(duty, 1, kPercentUnit);
}

std::optional<Field> MeterFrontEnd::AuxField(double raw) const {
    switch (function_->aux) {
        case AuxKind::None:
            return std::nullopt;
        case AuxKind::LineFrequency:
            // A tenth of the walk keeps the line frequency between 49.90 and 50.10 Hz.
            return Number(kLineFrequency * (1 + walk_ / 10), 2, kHertzUnit);
        case AuxKind::DutyCycle:
            return DutyField();
        case AuxKind::Fahrenheit:
            // Converts the raw value, not the rounded main field: 23.5 °C gives 74.3 °F.
            return Number(raw * 9 / 5 + 32, 1, kFahrenheitUnit);
        case AuxKind::Celsius:
            return Number((raw - 32) * 5 / 9, 1, kCelsiusUnit);
    }
    return std::nullopt;
}

uint16_t MeterFrontEnd::StatusFlags(double raw) const {
    // The mode is the table index, so the order of Mode's enumerators and of kModeFlags must
    // match.
    uint16_t flags = kModeFlags[size_t(mode_)];
    flags |= uint16_t(uint16_t(indicator_) << kFlagAggregateShift);
    if (function_->Has(kTraitSelectable) && autoRange_) flags |= kFlagAutoRange;
    if (function_->Has(kTraitMains) && std::abs(raw) >= kDangerVolts) flags |= kFlagWarning;
    if (hold_) flags |= kFlagHold;
    return flags;
}

}  // namespace ohmwise::sim
