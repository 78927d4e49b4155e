/*
 * Packs the UART settings into the nine bytes of report 0x50, unpacks them again and checks them
 * against the chip's limits. Neither conversion checks ranges, so settings meant for the chip go
 * through IsValidUartConfig first.
 */
#include "platform/cp2110/Cp2110Reports.h"

namespace ohmwise::platform::cp2110 {

std::array<uint8_t, kUartConfigLength> EncodeUartConfig(const UartConfig& config) {
    // The baud rate goes highest byte first: 115200 is 0x0001C200 and becomes 00 01 C2 00.
    return {kUartConfigReport,
            uint8_t(config.baudRate >> 24),
            uint8_t(config.baudRate >> 16),
            uint8_t(config.baudRate >> 8),
            uint8_t(config.baudRate),
            config.parity,
            config.flowControl,
            config.dataBits,
            config.stopBits};
}

std::optional<UartConfig> DecodeUartConfig(std::span<const uint8_t> report) {
    if (report.size() < kUartConfigLength || report[0] != kUartConfigReport) return std::nullopt;
    UartConfig config;
    config.baudRate = uint32_t(report[1]) << 24 | uint32_t(report[2]) << 16 |
                      uint32_t(report[3]) << 8 | uint32_t(report[4]);
    config.parity = report[5];
    config.flowControl = report[6];
    config.dataBits = report[7];
    config.stopBits = report[8];
    return config;
}

bool IsValidUartConfig(const UartConfig& config) {
    // Codes 0 and 1 stand for 5 and 6 data bits, which halve the top rate: 1,000,000 baud passes
    // with code 3 but fails with code 1.
    const bool shortData = config.dataBits <= 1;
    const uint32_t maxBaud = shortData ? kMaxBaudRateShortData : kMaxBaudRate;
    return config.baudRate >= kMinBaudRate && config.baudRate <= maxBaud && config.parity <= 4 &&
           config.flowControl <= 1 && config.dataBits <= 3 && config.stopBits <= 1;
}

bool IsDataReportId(uint8_t id) {
    return id >= 1 && id <= kMaxDataPerReport;
}

}  // namespace ohmwise::platform::cp2110
