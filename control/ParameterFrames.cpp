/*
 * Builds the payloads of the commands that carry parameters and hands them to link::BuildFrame for
 * framing. The append helpers fix the byte order in one place, so the bytes do not depend on the
 * host. Packing and unpacking the clock walk one table of fields, which keeps the two in step.
 * Parameters that do not fit meet one of two fates: automatic storing clamps them, while range
 * numbers, record numbers and clock fields give nullopt.
 */
#include "control/ParameterFrames.h"

#include <algorithm>
#include <array>
#include <bit>

#include "link/LinkFrame.h"
#include "link/MeterProtocol.h"

namespace ohmwise::control {
namespace {

void AppendLe16(Frame& payload, uint16_t value) {
    payload.push_back(static_cast<uint8_t>(value & 0xFF));
    payload.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first: the single 1.0, 0x3F800000, is sent as 00 00 80 3F.
void AppendLe32(Frame& payload, uint32_t value) {
    AppendLe16(payload, static_cast<uint16_t>(value & 0xFFFF));
    AppendLe16(payload, static_cast<uint16_t>(value >> 16));
}

void AppendSingle(Frame& payload, float value) {
    AppendLe32(payload, std::bit_cast<uint32_t>(value));
}

// The packed fields in the order of CivilTime: each from its lowest bit up
// to the next field's, with the values it may take (the year's less
// kFirstClockYear).
struct PackedField {
    int shift;
    int min;
    int max;
};
constexpr std::array<PackedField, 6> kPackedFields{{
    {0, 0, kLastClockYear - kFirstClockYear},
    {6, 1, 12},
    {10, 1, 31},
    {15, 0, 23},
    {20, 0, 59},
    {26, 0, 59},
}};
constexpr int kPackedBits = 32;

// The order must match kPackedFields, because PackDateTime walks both with the same index.
std::array<int, 6> FieldsOf(const CivilTime& time) {
    return {time.year - kFirstClockYear, time.month, time.day, time.hour, time.minute, time.second};
}

std::optional<Frame> RecordFrame(uint8_t command, int32_t number) {
    // Checked before the cast, which would turn 65536 into record 0.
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

// The values 24, 3, 15, 10, 30, 45 (year 2024 less 2000 first) pack to 0xB5E53CD8.
std::optional<uint32_t> PackDateTime(const CivilTime& time) {
    const std::array<int, 6> values = FieldsOf(time);
    uint32_t packed = 0;
    for (size_t i = 0; i < kPackedFields.size(); ++i) {
        const PackedField& field = kPackedFields[i];
        // Without this check a month of 16 would spill into the day's bits, as 16 << 6 equals 1 <<
        // 10.
        if (values[i] < field.min || values[i] > field.max) return std::nullopt;
        packed |= static_cast<uint32_t>(values[i]) << field.shift;
    }
    return packed;
}

std::optional<CivilTime> UnpackDateTime(uint32_t packed) {
    std::array<int, 6> values{};
    for (size_t i = 0; i < kPackedFields.size(); ++i) {
        const int next = i + 1 < kPackedFields.size() ? kPackedFields[i + 1].shift : kPackedBits;
        // The month, for one, runs from bit 6 up to the day's bit 10, so its mask is 15.
        const uint64_t mask = (uint64_t{1} << (next - kPackedFields[i].shift)) - 1;
        values[i] = static_cast<int>(packed >> kPackedFields[i].shift & mask);
    }
    const CivilTime time{
        values[0] + kFirstClockYear, values[1], values[2], values[3], values[4], values[5]};
    // A mask lets through more than a field may hold, such as month 13 or second 60. Packing again
    // applies the range checks, and the nullopt it then gives differs from any number.
    if (PackDateTime(time) != packed) return std::nullopt;
    return time;
}

Frame SetClockFrame(uint32_t packedTime) {
    Frame payload{link::kCmdSetClock};
    AppendLe32(payload, packedTime);
    return link::BuildFrame(payload);
}

Frame AutoStoreFrame(int32_t intervalSeconds, int32_t durationMinutes) {
    // Clamped before the narrowing casts: 300 seconds becomes 240, where a bare cast to one byte
    // would send 44.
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
