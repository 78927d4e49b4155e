/*
 * Encodes command parameters into little-endian payloads and wraps each in a link frame. The
 * helpers append to a payload that already starts with its command byte, so the order of the calls
 * is the order of the bytes sent. Out-of-range input is either refused with nullopt or, for
 * automatic storing, clamped.
 */
#include "control/ParameterFrames.h"

#include <algorithm>
#include <bit>

#include "link/LinkFrame.h"
#include "link/MeterProtocol.h"

namespace ohmwise::control {
namespace {

void AppendLe16(Frame& payload, uint16_t value) {
    payload.push_back(static_cast<uint8_t>(value & 0xFF));
    payload.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first: 0x12345678 is appended as 78 56 34 12.
void AppendLe32(Frame& payload, uint32_t value) {
    AppendLe16(payload, static_cast<uint16_t>(value & 0xFFFF));
    AppendLe16(payload, static_cast<uint16_t>(value >> 16));
}

void AppendSingle(Frame& payload, float value) {
    // bit_cast keeps the float's bit pattern instead of converting its value: 1.0f is 0x3F800000
    // and is appended as 00 00 80 3F.
    AppendLe32(payload, std::bit_cast<uint32_t>(value));
}

// A packed field: its value, its lowest bit and the values it may take.
struct PackedField {
    int value;
    int shift;
    int min;
    int max;
};

std::optional<Frame> RecordFrame(uint8_t command, int32_t number) {
    // Checked before the cast below, which would otherwise turn 65536 into record 0.
    if (number < 0 || number > 0xFFFF) return std::nullopt;
    Frame payload{command};
    AppendLe16(payload, static_cast<uint16_t>(number));
    return link::BuildFrame(payload);
}

}  // namespace

Frame RelativeValueFrame(float value) {
    Frame payload{link::kCmdRelative, 0x01};
    AppendSingle(payload, value);
    return link::BuildFrame(payload);
}

Frame PulseOutputFrame(float frequency, float duty) {
    Frame payload{link::kCmdPulseOutput};
    AppendSingle(payload, frequency);
    AppendSingle(payload, duty);
    return link::BuildFrame(payload);
}

std::optional<uint32_t> PackDateTime(const CivilTime& time) {
    const PackedField fields[] = {
        {time.year - kFirstClockYear, 0, 0, kLastClockYear - kFirstClockYear},
        {time.month, 6, 1, 12},
        {time.day, 10, 1, 31},
        {time.hour, 15, 0, 23},
        {time.minute, 20, 0, 59},
        {time.second, 26, 0, 59},
    };
    uint32_t packed = 0;
    for (const PackedField& field : fields) {
        // Each value must pass its limits before it is shifted in, or it would spill into the
        // neighbouring field. For 2024-03-05 14:30:00 the values 24, 3, 5, 14, 30 and 0 combine to
        // 0x01E714D8.
        if (field.value < field.min || field.value > field.max) return std::nullopt;
        packed |= static_cast<uint32_t>(field.value) << field.shift;
    }
    return packed;
}

Frame SetClockFrame(uint32_t packedTime) {
    Frame payload{link::kCmdSetClock};
    AppendLe32(payload, packedTime);
    return link::BuildFrame(payload);
}

Frame AutoStoreFrame(int32_t intervalSeconds, int32_t durationMinutes) {
    // Clamping also makes the narrowing casts lossless: at most 240 fits one byte and at most
    // 40000 fits sixteen bits. An interval of 300 is sent as 240.
    const int32_t interval = std::clamp(intervalSeconds, kMinIntervalSeconds, kMaxIntervalSeconds);
    const int32_t duration = std::clamp(durationMinutes, kMinDurationMinutes, kMaxDurationMinutes);
    Frame payload{link::kCmdStartAutoStore, static_cast<uint8_t>(interval)};
    AppendLe16(payload, static_cast<uint16_t>(duration));
    return link::BuildFrame(payload);
}

std::optional<Frame> RangeFrame(int rangeNumber) {
    if (rangeNumber < kFirstRange || rangeNumber > kLastRange) return std::nullopt;
    return link::BuildFrame({link::kCmdSelectRange, static_cast<uint8_t>(rangeNumber)});
}

std::optional<Frame> ReadRecordFrame(int32_t number) {
    return RecordFrame(link::kCmdReadRecord, number);
}

std::optional<Frame> DeleteRecordFrame(int32_t number) {
    return RecordFrame(link::kCmdDeleteRecord, number);
}

}  // namespace ohmwise::control
