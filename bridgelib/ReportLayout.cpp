/*
 * Converts between UART bytes and the chip's fixed report layouts, checking lengths before it
 * copies data.
 */
#include "bridgelib/ReportLayout.h"

#include <algorithm>

namespace ohmwise::bridgelib {

size_t DecodeInputReport(std::span<const uint8_t> report, std::span<uint8_t> payload) {
    if (report.size() < kDataOffset) return 0;
    // A 65-byte report claiming 200 bytes, with room for 64, yields 63.
    const size_t count = std::min({size_t(report[1]), report.size() - kDataOffset, payload.size()});
    std::copy_n(report.begin() + kDataOffset, count, payload.begin());
    return count;
}

bool EncodeOutputReport(std::span<const uint8_t> bytes, std::span<uint8_t> report) {
    // The count must fit in one byte, so even a longer report carries at most 255 bytes.
    if (report.size() < kDataOffset || bytes.size() > report.size() - kDataOffset ||
        bytes.size() > UINT8_MAX) {
        return false;
    }
    std::fill(report.begin(), report.end(), 0);
    report[1] = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), report.begin() + kDataOffset);
    return true;
}

CommandReport EncodeCommand(ChipCommand command, uint8_t offset, std::span<const uint8_t> part) {
    CommandReport report{};
    report[1] = uint8_t(command);
    report[2] = offset;
    report[3] = uint8_t(kConfigPartSize);
    if (command == ChipCommand::WriteConfig) {
        // A part that is too short leaves zeros behind it, and a longer one is cut to 32 bytes.
        std::copy_n(part.begin(), std::min(part.size(), kConfigPartSize), report.begin() + 4);
    }
    return report;
}

}  // namespace ohmwise::bridgelib
