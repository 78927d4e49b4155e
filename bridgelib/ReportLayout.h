#pragma once
// The Brisk chip's data reports and command reports, as pure functions over
// byte buffers (the HID layer's convention: byte 0 is the report ID).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ohmwise::bridgelib {

// Data reports, both directions:
//   byte 0: report ID 0 | byte 1: n | bytes 2..n+1: UART bytes |
//   the rest: zero (output), ignored (input)
inline constexpr size_t kDataOffset = 2;

// Copies the UART bytes of an input report into `payload` and returns how
// many. A count byte beyond the report or the payload is cut to what both
// hold, so nothing outside either buffer is touched.
size_t DecodeInputReport(std::span<const uint8_t> report, std::span<uint8_t> payload);

// Fills the whole of `report` with `bytes` in the data layout; false (report
// untouched) when they do not fit or the report is too short for the header.
bool EncodeOutputReport(std::span<const uint8_t> bytes, std::span<uint8_t> report);

// Command reports (65 bytes, also on devices with longer reports):
//   byte 0: report ID 0 | byte 1: command | byte 2: offset of the part |
//   byte 3: 0x20, the part's length | bytes 4..35: the part (0xA1) | zero
inline constexpr size_t kCommandReportLength = 65;
inline constexpr size_t kConfigPartSize = 32;
inline constexpr uint8_t kConfigPartOffsets[] = {0x00, 0x20, 0x40, 0x60};

enum class ChipCommand : uint8_t {
    ReadConfig = 0xA0,
    WriteConfig = 0xA1,
    SetDefaults = 0xA2,
    Reset = 0xA3,
};

using CommandReport = std::array<uint8_t, kCommandReportLength>;

// `part` is used by WriteConfig only and must then be kConfigPartSize bytes.
CommandReport EncodeCommand(ChipCommand command, uint8_t offset,
                            std::span<const uint8_t> part = {});

// The answer to ReadConfig: the part in bytes 1..32.
inline constexpr size_t kAnswerPartOffset = 1;

}  // namespace ohmwise::bridgelib
