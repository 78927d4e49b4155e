#pragma once
// The CP2110's HID reports, as the chip defines them.
//
// Data reports, both directions: report ID = number of UART bytes that
// follow (1..63), so one report carries at most 63 bytes:
//   byte 0: count N (1..63), bytes 1..N: UART data
//
// Feature reports used here (length includes the ID byte):
//   0x41 UART enable   2  byte 1: 0 disabled, 1 enabled (disabled at power-on)
//   0x42 UART status   7  bytes 1-2 TX FIFO, 3-4 RX FIFO (big-endian),
//                         5 error flags (bit 0 parity, bit 1 overrun), 6 break
//   0x43 purge FIFOs   2  byte 1: 0x01 TX, 0x02 RX, 0x03 both
//   0x46 version       3  byte 1 part number (0x0A CP2110, 0x0E CP2114),
//                         byte 2 device version
//   0x50 UART config   9  bytes 1-4 baud rate (big-endian), 5 parity,
//                         6 flow control, 7 data bits, 8 stop bits

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ohmwise::platform::cp2110 {

inline constexpr uint16_t kVendorId = 0x10C4;
inline constexpr uint16_t kProductId = 0xEA80;

inline constexpr size_t kMaxDataPerReport = 63;
inline constexpr size_t kDataReportLength = 64;  // ID byte + 63 data bytes

inline constexpr uint8_t kUartEnableReport = 0x41;
inline constexpr uint8_t kUartStatusReport = 0x42;
inline constexpr uint8_t kPurgeFifosReport = 0x43;
inline constexpr uint8_t kVersionReport = 0x46;
inline constexpr uint8_t kUartConfigReport = 0x50;

inline constexpr size_t kUartEnableLength = 2;
inline constexpr size_t kUartStatusLength = 7;
inline constexpr size_t kPurgeFifosLength = 2;
inline constexpr size_t kVersionLength = 3;
inline constexpr size_t kUartConfigLength = 9;

inline constexpr uint8_t kPartCp2110 = 0x0A;
inline constexpr uint8_t kPartCp2114 = 0x0E;

inline constexpr uint8_t kPurgeTx = 0x01;
inline constexpr uint8_t kPurgeRx = 0x02;

inline constexpr uint32_t kMinBaudRate = 300;
inline constexpr uint32_t kMaxBaudRate = 1'000'000;
inline constexpr uint32_t kMaxBaudRateShortData = 500'000;  // with 5 or 6 data bits

// The four character-format bytes are kept in the chip's encoding (data bits
// 0..3 for 5..8, parity 0..4, flow 0..1, stop bits 0..1), so a value read
// from the chip goes back unchanged.
struct UartConfig {
    uint32_t baudRate = 0;
    uint8_t parity = 0;
    uint8_t flowControl = 0;
    uint8_t dataBits = 0;
    uint8_t stopBits = 0;

    bool operator==(const UartConfig&) const = default;
};

std::array<uint8_t, kUartConfigLength> EncodeUartConfig(const UartConfig& config);
// nullopt when the report is shorter than 9 bytes or is another report.
std::optional<UartConfig> DecodeUartConfig(std::span<const uint8_t> report);
// Within the chip's limits (hid-facts: 300..1,000,000 baud, 500,000 with 5
// or 6 data bits; the other fields within their encodings).
bool IsValidUartConfig(const UartConfig& config);

bool IsDataReportId(uint8_t id);

}  // namespace ohmwise::platform::cp2110
