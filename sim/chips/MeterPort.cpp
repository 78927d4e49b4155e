#include "sim/chips/MeterPort.h"

#include <algorithm>

namespace ohmwise::sim::chips {

namespace hid = platform::hid;

namespace {

hid::VirtualDeviceSpec DeviceSpec(const MeterPort::Identity& identity, std::string path,
                                  std::string serialNumber) {
    hid::VirtualDeviceSpec spec;
    spec.path = std::move(path);
    spec.vendorId = identity.vendorId;
    spec.productId = identity.productId;
    spec.version = 0x0100;
    spec.manufacturer = identity.manufacturer;
    spec.product = identity.product;
    spec.serialNumber = std::move(serialNumber);
    spec.indexedString1 = identity.manufacturer;
    spec.physName = identity.physName;
    spec.reportDescriptor = identity.reportDescriptor();
    return spec;
}

}  // namespace

// The chip may still be under construction here, so it is only stored and not called.
MeterPort::Line::Line(std::shared_ptr<MeterLink> meter, Chip& chip, Settings settings)
    : meter_(std::move(meter)), chip_(chip), settings_(std::move(settings)) {}

MeterPort::Line::~Line() {
    StopPump();
}

std::unique_lock<std::mutex> MeterPort::Line::Lock() const {
    return std::unique_lock(mutex_);
}

bool MeterPort::Line::Plug(hid::VirtualHidBus& bus, hid::VirtualDeviceSpec spec,
                           std::shared_ptr<hid::VirtualDeviceBehaviour> behaviour) {
    {
        std::lock_guard lock(mutex_);
        if (device_) return false;
    }
    // Runs without the lock: the behaviour's methods take it too, so a call from inside the bus
    // would deadlock.
    auto device = bus.Plug(std::move(spec), std::move(behaviour));
    if (!device) return false;
    {
        std::lock_guard lock(mutex_);
        // Both steps share one lock, so PumpLocked never meets the new device with the chip's old
        // settings.
        device_ = std::move(device);
        chip_.PowerOn();
    }
    if (settings_.pumpThread) StartPump();
    return true;
}

void MeterPort::Line::Unplug() {
    // The thread goes first, then the device is moved out and unplugged without the lock. A second
    // call finds neither and does nothing.
    StopPump();
    std::shared_ptr<hid::VirtualDevice> device;
    {
        std::lock_guard lock(mutex_);
        device = std::move(device_);
    }
    if (device) device->Unplug();
}

std::shared_ptr<hid::VirtualDevice> MeterPort::Line::Device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void MeterPort::Line::Pump() {
    std::lock_guard lock(mutex_);
    PumpLocked();
}

void MeterPort::Line::PumpLocked() {
    // Fetched before the checks, so output that comes while the UART is off or no device is
    // plugged in is used up, not delivered later.
    std::vector<uint8_t> bytes = meter_->Transmit(Now());
    const auto uartRate = chip_.UartRate();
    if (bytes.empty() || !uartRate || !device_) return;  // a disabled UART loses them
    if (!Matches(*uartRate)) bytes = Garble(bytes);
    const std::span<const uint8_t> sent(bytes);
    // With 150 bytes and a limit of 63 the reports carry 63, 63 and 24 bytes.
    for (size_t at = 0; at < sent.size(); at += settings_.maxDataPerReport) {
        const size_t count = std::min(settings_.maxDataPerReport, sent.size() - at);
        device_->QueueInput(chip_.DataReport(sent.subspan(at, count)));
    }
}

void MeterPort::Line::ReceiveLocked(std::span<const uint8_t> bytes) {
    const auto uartRate = chip_.UartRate();
    if (bytes.empty() || !uartRate) return;
    if (Matches(*uartRate)) {
        meter_->Receive(bytes);
    } else {
        meter_->Receive(Garble(bytes));
    }
}

void MeterPort::Line::PassOnLocked(std::span<const uint8_t> bytes) {
    ReceiveLocked(bytes);
    PumpLocked();
}

void MeterPort::Line::DiscardLocked() {
    meter_->Transmit(Now());
}

SimClock::time_point MeterPort::Line::Now() const {
    return settings_.clock ? settings_.clock() : SimClock::now();
}

bool MeterPort::Line::Matches(uint32_t uartRate) const {
    return uartRate == meter_->BaudRate();
}

std::vector<uint8_t> MeterPort::Line::Garble(std::span<const uint8_t> bytes) const {
    std::vector<uint8_t> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), settings_.scramble);
    return out;
}

// The pump sleeps until the meter's next reading is due; the answers to
// host bytes go out as the chip passes the bytes on. A meter that cannot
// tell when it sends next, or a line on a clock of the caller's own, is
// polled every pumpInterval. An idle meter is still looked at once a
// second.
SimClock::time_point MeterPort::Line::NextPumpLocked() const {
    const auto now = SimClock::now();
    const std::optional<SimClock::time_point> due =
        settings_.clock ? std::nullopt : meter_->NextDue();
    if (!due) return now + settings_.pumpInterval;
    // A reading due in 3 s is thus met by wake-ups about a second apart; one already overdue ends
    // the wait at once.
    return std::min(*due, now + kLongestPumpSleep);
}

void MeterPort::Line::StartPump() {
    std::lock_guard lock(mutex_);
    pumpStop_ = false;
    pump_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The wait gives up the mutex while it sleeps and checks pumpStop_ before sleeping, so
            // a stop requested earlier is not missed.
            pumpWake_.wait_until(lock, NextPumpLocked(), [this] { return pumpStop_; });
            if (pumpStop_) return;
            PumpLocked();
        }
    });
}

void MeterPort::Line::StopPump() {
    // The handle is joined outside the lock, because the thread needs the mutex to see pumpStop_
    // and return.
    std::thread pump;
    {
        std::lock_guard lock(mutex_);
        pumpStop_ = true;
        pump = std::move(pump_);
    }
    pumpWake_.notify_all();
    if (pump.joinable()) pump.join();
}

std::vector<uint8_t> VendorCollectionStart() {
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        // Logical Minimum (0)
        0x26, 0xFF, 0x00,  // Logical Maximum (255)
        0x75, 0x08,        // Report Size (8)
    };
}

hid::IoResult AnswerReport(std::span<uint8_t> report, std::span<const uint8_t> answer) {
    const size_t count = std::min(report.size(), answer.size());
    std::copy_n(answer.begin(), count, report.begin());
    return hid::IoResult::Done(count);
}

MeterPort::MeterPort(std::shared_ptr<Line> line,
                     std::shared_ptr<hid::VirtualDeviceBehaviour> behaviour,
                     const Identity& identity, std::string path, std::string serialNumber)
    : line_(std::move(line)),
      device_(DeviceSpec(identity, std::move(path), std::move(serialNumber))),
      behaviour_(std::move(behaviour)) {}

MeterPort::~MeterPort() {
    // The behaviour may share ownership of the state that holds the line, so the thread is stopped
    // here rather than left to the line's destructor.
    Unplug();
}

bool MeterPort::Plug(hid::VirtualHidBus& bus) {
    return line_->Plug(bus, device_, behaviour_);
}

void MeterPort::Unplug() {
    line_->Unplug();
}

std::shared_ptr<hid::VirtualDevice> MeterPort::Device() const {
    return line_->Device();
}

void MeterPort::Pump() {
    line_->Pump();
}

}  // namespace ohmwise::sim::chips
