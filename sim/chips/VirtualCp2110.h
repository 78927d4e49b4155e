#pragma once
// A CP2110 on the virtual HID bus, with a meter on its UART.
//
// Like the real chip after power-on, its UART is disabled and runs at a rate
// other than the meter's (115200 by default). Host bytes reach the meter only
// while the UART is enabled; at a baud rate other than the meter's they
// arrive garbled (Scramble), and so do the meter's bytes on their way back.
// The meter's output becomes input reports of at most 63 bytes (report ID =
// count), taken from the meter on a pump thread, before every read and
// after every write, at the time of the chip's clock.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cp2110/Cp2110Reports.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/MeterLink.h"
#include "sim/chips/MeterPort.h"

namespace ohmwise::sim::chips {

struct Cp2110State;  // in VirtualCp2110.cpp

// Plug, Unplug, Device and Pump: see MeterPort.
class VirtualCp2110 : public ChipPort<Cp2110State> {
public:
    struct Options {
        std::string path{};  // empty: the bus names it
        std::string serialNumber = "0001";
        uint32_t initialBaudRate = 115200;
        uint8_t partNumber = platform::cp2110::kPartCp2110;
        uint8_t deviceVersion = 1;
        // Run a thread that takes the meter's output when it is due (every
        // pumpInterval for a meter that cannot tell when it sends next); off, the meter is only
        // asked before each read and by Pump().
        bool pumpThread = true;
        std::chrono::milliseconds pumpInterval{5};
        std::function<SimClock::time_point()> clock{};  // default: SimClock::now
    };

    explicit VirtualCp2110(std::shared_ptr<MeterLink> meter);
    VirtualCp2110(std::shared_ptr<MeterLink> meter, Options options);

    bool UartEnabled() const;
    platform::cp2110::UartConfig Config() const;

    static std::vector<uint8_t> ReportDescriptor();
    // What a byte becomes on a line whose two ends disagree on the baud rate:
    // deterministic, and never the byte itself.
    static uint8_t Scramble(uint8_t byte);
};

}  // namespace ohmwise::sim::chips
