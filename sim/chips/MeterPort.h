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
#include <type_traits>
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
        // Host bytes from a data report, and the meter's answer queued at
        // once: a read that is already waiting gets it also without the pump
        // thread.
        void PassOnLocked(std::span<const uint8_t> bytes);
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

    // The pump as the chip's options ask; every chip's Options name it alike.
    template <typename Options>
    static Settings LineSettings(uint8_t (*scramble)(uint8_t), size_t maxDataPerReport,
                                 const Options& options) {
        return {.scramble = scramble,
                .maxDataPerReport = maxDataPerReport,
                .pumpThread = options.pumpThread,
                .pumpInterval = options.pumpInterval,
                .clock = options.clock};
    }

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

// A chip whose state, its line (`line`) among it, is shared by the chip's
// own accessors and by the behaviour (a StateBehaviour) that answers the bus
// from it. The state is made from the meter and the chip's Options, and the
// Options also name the device's path and serial number.
template <typename State>
class ChipPort : public MeterPort {
protected:
    template <typename Options, typename Behaviour>
    ChipPort(std::shared_ptr<MeterLink> meter, const Options& options, const Identity& identity,
             std::type_identity<Behaviour> behaviour)
        : ChipPort(std::make_shared<State>(std::move(meter), options), identity, options.path,
                   options.serialNumber, behaviour) {}

    // Fields of the state only under state_->line.Lock().
    const std::shared_ptr<State> state_;

private:
    template <typename Behaviour>
    ChipPort(std::shared_ptr<State> state, const Identity& identity, std::string path,
             std::string serialNumber, std::type_identity<Behaviour>)
        : MeterPort(std::shared_ptr<Line>(state, &state->line), std::make_shared<Behaviour>(state),
                    identity, std::move(path), std::move(serialNumber)),
          state_(std::move(state)) {}
};

// How both chips' report descriptors open: a vendor-defined application
// collection whose fields are bytes. The chip's own reports and End
// Collection follow.
std::vector<uint8_t> VendorCollectionStart();

// The copy of a get-report answer that fits the caller's buffer.
platform::hid::IoResult AnswerReport(std::span<uint8_t> report, std::span<const uint8_t> answer);

// How a ChipPort's chip answers the bus. Before every read the line takes
// what the meter has sent by now.
template <typename State>
class StateBehaviour : public platform::hid::VirtualDeviceBehaviour {
public:
    explicit StateBehaviour(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void BeforeRead() override { state_->line.Pump(); }

protected:
    const std::shared_ptr<State> state_;
};

}  // namespace ohmwise::sim::chips
