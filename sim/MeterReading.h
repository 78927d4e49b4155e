#pragma once
// What the meter's display shows at one moment, and the reply payloads that
// carry it to the console: live readings, stored records, acknowledgements.

#include <cstdint>
#include <optional>
#include <vector>

namespace ohmwise::sim {

// Status word: status byte A is the low byte (flags 0-7), B the high byte
// (flags 8-15). The encoders below set the presence flags themselves.
inline constexpr uint16_t kFlagAuxPresent = 1u << 0;   // A.0, aux fields follow the main ones
inline constexpr uint16_t kFlagAutoStoring = 1u << 1;  // A.1, relative time field follows
inline constexpr uint16_t kFlagBarPresent = 1u << 3;   // A.3, bar-graph field follows
inline constexpr uint16_t kFlagRelative = 1u << 4;     // A.4
inline constexpr uint16_t kFlagMaxMin = 1u << 5;       // A.5
inline constexpr uint16_t kFlagPeak = 1u << 6;         // A.6
inline constexpr uint16_t kFlagHold = 1u << 7;         // A.7
inline constexpr uint16_t kFlagAutoRange = 1u << 8;    // B.0
inline constexpr uint16_t kFlagWarning = 1u << 9;      // B.1, dangerous voltage
inline constexpr unsigned kFlagAggregateShift = 13;    // B.5-B.6, the Aggregate below

// The aggregate indicator as flag 14 (high) and flag 13 (low).
enum class Aggregate : uint8_t { None = 0, Max = 1, Avg = 2, Min = 3 };

// Low nibble of a format byte.
enum class ValueState : uint8_t { Number = 0, Overload = 1, NegativeOverload = 2 };

struct Field {
    float value = 0;
    uint8_t decimals = 0;
    ValueState state = ValueState::Number;
    uint8_t unit = 0;

    // High nibble decimal count, low nibble state.
    uint8_t Format() const { return uint8_t(decimals << 4 | uint8_t(state)); }
};

struct Reading {
    uint16_t status = 0;
    uint8_t measureCode = 0;
    uint8_t rangeCode = 0;
    Field main;
    std::optional<Field> aux;
    std::optional<float> bar;
};

enum class Ack : uint8_t { Ok, Error, Refused };

// 01 and the letters "OK", "ER" or "NO".
std::vector<uint8_t> AckPayload(Ack ack);

// Live reading, code 02; `relativeSeconds` is present while automatic
// storing runs.
std::vector<uint8_t> LiveReadingPayload(const Reading& reading,
                                        std::optional<uint16_t> relativeSeconds);

// Stored record, code 03: the live layout behind the packed date and time of
// the moment it was stored, without the relative time.
std::vector<uint8_t> StoredRecordPayload(const Reading& reading, uint32_t packedTime);

}  // namespace ohmwise::sim
