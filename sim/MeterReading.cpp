#include "sim/MeterReading.h"

#include <bit>

#include "link/MeterProtocol.h"

namespace ohmwise::sim {
namespace {

void PutLe16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    PutLe16(out, uint16_t(value & 0xFFFF));
    PutLe16(out, uint16_t(value >> 16));
}

void PutSingle(std::vector<uint8_t>& out, float value) {
    PutLe32(out, std::bit_cast<uint32_t>(value));
}

void PutField(std::vector<uint8_t>& out, const Field& field) {
    PutSingle(out, field.value);
    out.push_back(field.Format());
    out.push_back(field.unit);
}

// Everything from status byte A to the bar-graph value; the presence flags
// follow the optional fields so the two can never disagree.
//   +0 status A   +1 status B   +2 measure code   +3 range code
//   +4..7 main value   +8 main format   +9 main unit
//   [+6] aux value, aux format, aux unit      when A.0
//   [+4] bar-graph value                      when A.3
void PutReading(std::vector<uint8_t>& out, const Reading& reading, bool autoStoring) {
    uint16_t flags = reading.status & ~(kFlagAuxPresent | kFlagBarPresent | kFlagAutoStoring);
    if (reading.aux) flags |= kFlagAuxPresent;
    if (reading.bar) flags |= kFlagBarPresent;
    if (autoStoring) flags |= kFlagAutoStoring;
    PutLe16(out, flags);
    out.push_back(reading.measureCode);
    out.push_back(reading.rangeCode);
    PutField(out, reading.main);
    if (reading.aux) PutField(out, *reading.aux);
    if (reading.bar) PutSingle(out, *reading.bar);
}

}  // namespace

std::vector<uint8_t> AckPayload(Ack ack) {
    static constexpr char kLetters[][2] = {{'O', 'K'}, {'E', 'R'}, {'N', 'O'}};
    const auto* letters = kLetters[uint8_t(ack)];
    return {link::kReplyAck, uint8_t(letters[0]), uint8_t(letters[1])};
}

std::vector<uint8_t> LiveReadingPayload(const Reading& reading,
                                        std::optional<uint16_t> relativeSeconds) {
    std::vector<uint8_t> out{link::kReplyLiveReading};
    PutReading(out, reading, relativeSeconds.has_value());
    if (relativeSeconds) PutLe16(out, *relativeSeconds);
    return out;
}

std::vector<uint8_t> StoredRecordPayload(const Reading& reading, uint32_t packedTime) {
    std::vector<uint8_t> out{link::kReplyStoredRecord};
    PutLe32(out, packedTime);
    PutReading(out, reading, false);
    return out;
}

}  // namespace ohmwise::sim
