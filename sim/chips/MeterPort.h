#pragma once
// What every virtual bridge chip does with the meter on its UART, apart from
// its own report protocol: it plugs the chip's device into the virtual HID
// bus, carries host bytes to the meter, and turns what the meter sends into
// the chip's input reports on a pump thread, before every read and whenever
// the chip asks, at the time of the chip's clock.
//
// When the chip's UART runs at a rate other than the meter's, bytes arrive
// garbled both ways (the chip's Scramble); while it is disabled they are
// lost both ways.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/VirtualHidBus.h"
#include "sim/MeterLink.h"

namespace ohmwise::sim::chips {

// The base of the virtual bridge chips.
class MeterPort {
public:
    // What only the chip knows; the line asks under its lock.
    class Chip {
    public:
        virtual ~Chip() = default;

        // The rate the chip's UART runs at; none while the UART is disabled.
        virtual std::optional<uint32_t> UartRate() const = 0;
        // The input report that carries `bytes` (1..maxDataPerReport of them).
        virtual std::vector<uint8_t> DataReport(std::span<const uint8_t> bytes) const = 0;
        // Back to the chip's state after power-on, as it is plugged in.
        virtual void PowerOn() = 0;
    };

    struct Settings {
        // What a byte becomes on a line whose two ends disagree on the rate.
        uint8_t (*scramble)(uint8_t) = nullptr;
        size_t maxDataPerReport = 63;
        // Run a thread that takes the meter's output when it is due (every
        // pumpInterval for a meter that cannot tell when).
        bool pumpThread = true;
        std::chrono::milliseconds pumpInterval{5};
        std::function<SimClock::time_point()> clock{};  // default: SimClock::now
    };

    // The meter's line through the chip. The bus's calls into the chip, the
    // pump thread and the chip's owner all reach it, and the meter is not
    // thread-safe: the meter, the device and the chip's own state are
    // touched only under Lock(). It lives in the chip's state, after the
    // fields that `chip` reads, so that its pump stops before they go.
    class Line {
    public:
        static constexpr std::chrono::seconds kLongestPumpSleep{1};

        Line(std::shared_ptr<MeterLink> meter, Chip& chip, Settings settings);
        ~Line();  // stops the pump thread

        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;

        std::unique_lock<std::mutex> Lock() const;

        // false when plugged already or the bus refuses the device.
        bool Plug(platform::hid::VirtualHidBus& bus, platform::hid::VirtualDeviceSpec spec,
                  std::shared_ptr<platform::hid::VirtualDeviceBehaviour> behaviour);
        void Unplug();
        std::shared_ptr<platform::hid::VirtualDevice> Device() const;

        void Pump();
        void PumpLocked();
        // Host bytes on their way to the meter, as the line delivers them.
        void ReceiveLocked(std::span<const uint8_t> bytes);
        // Drops what the meter has sent by now, as a restarted UART does.
        void DiscardLocked();

    private:
        SimClock::time_point Now() const;
        SimClock::time_point NextPumpLocked() const;
        bool Matches(uint32_t uartRate) const;
        std::vector<uint8_t> Garble(std::span<const uint8_t> bytes) const;
        void StartPump();
        void StopPump();

        const std::shared_ptr<MeterLink> meter_;
        Chip& chip_;
        const Settings settings_;

        mutable std::mutex mutex_;
        std::shared_ptr<platform::hid::VirtualDevice> device_;
        std::condition_variable pumpWake_;
        bool pumpStop_ = false;
        std::thread pump_;
    };

    // How the chip shows on the bus; its manufacturer is its first indexed
    // string too.
    struct Identity {
        uint16_t vendorId;
        uint16_t productId;
        const char* manufacturer;
        const char* product;
        const char* physName;
        std::vector<uint8_t> (*reportDescriptor)();
    };

    MeterPort(const MeterPort&) = delete;
    MeterPort& operator=(const MeterPort&) = delete;

    // Plugs the chip into `bus` (once at a time); false when it is plugged
    // already or its path is taken.
    bool Plug(platform::hid::VirtualHidBus& bus);
    void Unplug();
    std::shared_ptr<platform::hid::VirtualDevice> Device() const;

    // Takes what the meter has sent by now and queues it as input reports.
    void Pump();

protected:
    // `line` lives in the chip's state, which `behaviour` answers the bus
    // from. An empty `path` lets the bus name the device.
    MeterPort(std::shared_ptr<Line> line,
              std::shared_ptr<platform::hid::VirtualDeviceBehaviour> behaviour,
              const Identity& identity, std::string path, std::string serialNumber);
    ~MeterPort();  // unplugs

private:
    const std::shared_ptr<Line> line_;
    const platform::hid::VirtualDeviceSpec device_;
    const std::shared_ptr<platform::hid::VirtualDeviceBehaviour> behaviour_;
};

}  // namespace ohmwise::sim::chips
