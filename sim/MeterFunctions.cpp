#include "sim/MeterFunctions.h"

#include <algorithm>
#include <array>

namespace ohmwise::sim {
namespace {

// Range sets, in range order (range code 1 first).
constexpr RangeSpec kVolts[] = {{1, 6, 3, 0}, {1, 60, 2, 0}, {1, 600, 1, 0}, {1, 1000, 0, 0}};
constexpr RangeSpec kVfcVolts[] = {{1, 600, 1, 0}, {1, 1000, 0, 0}};
constexpr RangeSpec kMillivolts[] = {{1, 600, 1, 0}};
constexpr RangeSpec kOhms[] = {{1, 600, 1, 0},   {1e3, 6, 3, 1}, {1e3, 60, 2, 1},
                               {1e3, 600, 1, 1}, {1e6, 6, 3, 2}, {1e6, 60, 2, 2}};
constexpr RangeSpec kNanofarads[] = {{1, 6, 3, 0},   {1, 60, 2, 0},   {1, 600, 1, 0},
                                     {1e3, 6, 3, 1}, {1e3, 60, 2, 1}, {1e3, 600, 1, 1},
                                     {1e6, 6, 3, 2}, {1e6, 60, 2, 2}};
constexpr RangeSpec kContinuity[] = {{1, 600, 1, 0}};
constexpr RangeSpec kNanosiemens[] = {{1, 6, 3, 0}, {1, 60, 2, 0}};
constexpr RangeSpec kHertz[] = {{1, 60, 2, 0},    {1, 600, 1, 0}, {1e3, 6, 3, 1}, {1e3, 60, 2, 1},
                                {1e3, 600, 1, 1}, {1e6, 6, 3, 2}, {1e6, 60, 2, 2}};
constexpr RangeSpec kMicroamps[] = {{1, 600, 1, 0}, {1, 6000, 0, 0}};
constexpr RangeSpec kMilliamps[] = {{1, 60, 2, 0}, {1, 600, 1, 0}};
constexpr RangeSpec kAmps[] = {{1, 6, 3, 0}, {1, 20, 2, 0}};
constexpr RangeSpec kClampAmps[] = {{1, 60, 2, 0}, {1, 600, 1, 0}};
// Fixed ranges of the functions without range selection.
constexpr RangeSpec kCelsius[] = {{1, 1000, 1, 0}};
constexpr RangeSpec kFahrenheit[] = {{1, 1800, 1, 0}};
constexpr RangeSpec kDiode[] = {{1, 6, 3, 0}};  // an open junction reads OL
constexpr RangeSpec kNcv[] = {{1, 10, 0, 0}};
constexpr RangeSpec kPulseOut[] = {{1, 1e7, 1, 0}};

constexpr uint8_t kMeasure = kTraitModes | kTraitSelectable;
constexpr uint8_t kMainsMeasure = kMeasure | kTraitMains;

// Unit codes of the first range: 0 VDC, 1 VAC, 2 VADC, 3 mVDC, 4 mVAC,
// 5 mVADC, 6 uADC, 7 uAAC, 8 uAADC, 9 mADC, 10 mAAC, 11 mAADC, 12 ADC,
// 13 AAC, 14 AADC, 15 Ω, 18 Hz, 22 nF, 25 °C, 26 °F, 27 diode, 28 beep,
// 29 nS, 30 NCV.
// clang-format off
constexpr FunctionSpec kFunctions[] = {
    // code dial unit nominal ranges        aux                     traits
    {0x01, 1,  1,  230.0,  kVolts,       AuxKind::LineFrequency, kMainsMeasure},      // LoZ V~
    {0x1E, 2,  1,  229.0,  kVfcVolts,    AuxKind::LineFrequency, kMainsMeasure},      // VFC
    {0x03, 2,  1,  231.0,  kVolts,       AuxKind::LineFrequency, kMainsMeasure},      // V~
    {0x02, 3,  0,  12.34,  kVolts,       AuxKind::None,          kMainsMeasure},      // V DC
    {0x04, 3,  2,  24.6,   kVolts,       AuxKind::None,          kMainsMeasure},      // V AC+DC
    {0x05, 4,  3,  125.4,  kMillivolts,  AuxKind::None,          kMeasure},           // mV DC
    {0x06, 4,  4,  85.2,   kMillivolts,  AuxKind::LineFrequency, kMeasure},           // mV AC
    {0x07, 4,  5,  150.8,  kMillivolts,  AuxKind::None,          kMeasure},           // mV AC+DC
    {0x08, 4,  25, 23.5,   kCelsius,     AuxKind::Fahrenheit,    kTraitModes},        // °C
    {0x09, 4,  26, 74.3,   kFahrenheit,  AuxKind::Celsius,       kTraitModes},        // °F
    {0x0A, 5,  15, 4700.0, kOhms,        AuxKind::None,          kMeasure},           // Ω
    {0x0B, 5,  22, 100.0,  kNanofarads,  AuxKind::None,          kMeasure},           // farads
    {0x0C, 5,  28, 0.8,    kContinuity,  AuxKind::None,          kMeasure},           // continuity
    {0x0D, 5,  27, 0.612,  kDiode,       AuxKind::None,          kTraitModes},        // diode
    {0x0E, 5,  29, 2.5,    kNanosiemens, AuxKind::None,          kMeasure},           // nS
    {0x0F, 6,  18, 1000.0, kHertz,       AuxKind::DutyCycle,     kMeasure | kTraitHzKey},// Hz%
    {0x17, 7,  12, 1.5,    kAmps,        AuxKind::None,          kMeasure},           // A DC
    {0x18, 7,  13, 2.2,    kAmps,        AuxKind::LineFrequency, kMeasure},           // A AC
    {0x19, 7,  14, 3.1,    kAmps,        AuxKind::None,          kMeasure},           // A AC+DC
    {0x14, 8,  9,  20.5,   kMilliamps,   AuxKind::None,          kMeasure},           // mA DC
    {0x15, 8,  10, 15.2,   kMilliamps,   AuxKind::LineFrequency, kMeasure},           // mA AC
    {0x16, 8,  11, 25.3,   kMilliamps,   AuxKind::None,          kMeasure},           // mA AC+DC
    {0x11, 9,  6,  250.0,  kMicroamps,   AuxKind::None,          kMeasure},           // uA DC
    {0x12, 9,  7,  180.0,  kMicroamps,   AuxKind::LineFrequency, kMeasure},           // uA AC
    {0x13, 9,  8,  300.0,  kMicroamps,   AuxKind::None,          kMeasure},           // uA AC+DC
    {0x1D, 9,  18, 0.0,    kPulseOut,    AuxKind::DutyCycle,     kTraitPulseOut},     // pulse out
    {0x1B, 10, 12, 120.0,  kClampAmps,   AuxKind::None,          kMeasure},           // 600 A DC
    {0x1C, 10, 13, 85.0,   kClampAmps,   AuxKind::LineFrequency, kMeasure},           // 600 A AC
    {0x1A, kNcvDialPosition, 30, 0.0, kNcv, AuxKind::None, 0},                        // NCV
};
// clang-format on

// Where each position of the switch starts.
constexpr std::array<uint8_t, kLastDialPosition> kDialStart = {0x01, 0x03, 0x02, 0x05, 0x0A, 0x0F,
                                                               0x17, 0x14, 0x11, 0x1B, 0x1A};

}  // namespace

const FunctionSpec* FindFunction(uint8_t code) {
    const auto* it = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                  [code](const FunctionSpec& f) { return f.code == code; });
    return it == std::end(kFunctions) ? nullptr : it;
}

std::optional<uint8_t> DialFunction(int position) {
    if (position < kFirstDialPosition || position > kLastDialPosition) return std::nullopt;
    return kDialStart[size_t(position - kFirstDialPosition)];
}

}  // namespace ohmwise::sim
