#pragma once
// A Brisk bridge chip on the virtual HID bus, with a meter on its UART.
//
// The chip has 65-byte input, output and feature reports without report IDs
// (byte 0 of every buffer is 0). UART bytes travel in data reports, both
// ways:
//   byte 0: report ID 0 | byte 1: n (0..63) | bytes 2..n+1: UART bytes |
//   the rest: zero
// Output reports whose byte 1 is 0xA0..0xA3 are configuration commands, on
// the interrupt path and the control path alike:
//   byte 1: command | byte 2: offset of a 32-byte part (0x00, 0x20, 0x40,
//   0x60) | byte 3: 0x20 | bytes 4..35: the part (0xA1)
// 0xA0 selects the part that the next get-input-report request answers with
// (bytes 1..32); 0xA1 writes a part; 0xA2 restores the factory block; 0xA3
// restarts the UART, dropping what the meter has sent so far. Other counts
// and malformed commands are refused, as a stalled transfer.
//
// The 128-byte configuration block is stored: it survives unplugging and
// resets. Its bytes 6..9 hold the UART baud rate, most significant byte
// first; the factory rate (115200 by default) is not the meter's 9600. At a
// rate other than the meter's, host bytes reach the meter garbled
// (Scramble) and so do the meter's bytes on their way back. The meter's
// output becomes input reports of at most 63 bytes, taken from the meter on
// a pump thread, before every read and after every data report.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/VirtualHidBus.h"
#include "sim/MeterLink.h"
#include "sim/chips/MeterPort.h"

namespace ohmwise::sim::chips {

struct BriskState;  // in VirtualBrisk.cpp

// Plug, Unplug, Device and Pump: see MeterPort.
class VirtualBrisk : public ChipPort<BriskState> {
public:
    static constexpr uint16_t kVendorId = 0x1209;
    static constexpr uint16_t kProductId = 0x7A01;
    static constexpr size_t kReportLength = 65;  // report ID byte included
    static constexpr size_t kMaxDataPerReport = 63;
    static constexpr size_t kConfigSize = 128;
    static constexpr size_t kConfigPartSize = 32;
    static constexpr size_t kBaudRateOffset = 6;
    static constexpr uint32_t kFactoryBaudRate = 115200;

    using ConfigBlock = std::array<uint8_t, kConfigSize>;

    struct Options {
        std::string path{};  // empty: the bus names it
        std::string serialNumber = "0001";
        uint32_t factoryBaudRate = kFactoryBaudRate;
        // Run a thread that takes the meter's output when it is due (every
        // pumpInterval for a meter that cannot tell when it sends next); off, the meter is only
        // asked before each read, after each data report and by Pump().
        bool pumpThread = true;
        std::chrono::milliseconds pumpInterval{5};
        std::function<SimClock::time_point()> clock{};  // default: SimClock::now
        // Sees every output report (data or command, either path) before the
        // chip acts on it; returning false makes the chip refuse the report.
        // For tests that watch the wire or need a failure on demand.
        std::function<bool(std::span<const uint8_t>)> outputFilter{};
    };

    explicit VirtualBrisk(std::shared_ptr<MeterLink> meter);
    VirtualBrisk(std::shared_ptr<MeterLink> meter, Options options);

    ConfigBlock Config() const;
    uint32_t BaudRate() const;

    static ConfigBlock FactoryConfig(uint32_t baudRate);
    static std::vector<uint8_t> ReportDescriptor();
    // What a byte becomes on a line whose two ends disagree on the baud rate:
    // deterministic, and never the byte itself.
    static uint8_t Scramble(uint8_t byte);
};

}  // namespace ohmwise::sim::chips
