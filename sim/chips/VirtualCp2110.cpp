#include "sim/chips/VirtualCp2110.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace ohmwise::sim::chips {

namespace cp = platform::cp2110;
namespace hid = platform::hid;

// Everything the bus's calls, the pump thread and the owner share. The
// meter is not thread-safe: it is only touched under `mutex`.
struct VirtualCp2110::State {
    std::shared_ptr<MeterLink> meter;
    std::function<SimClock::time_point()> clock;
    uint8_t partNumber = cp::kPartCp2110;
    uint8_t deviceVersion = 1;

    std::mutex mutex;
    bool uartEnabled = false;
    cp::UartConfig config;
    std::weak_ptr<hid::VirtualDevice> device;

    std::shared_ptr<hid::VirtualDevice> plugged;  // owner's reference
    std::condition_variable stopPump;
    bool pumpStop = false;
    std::thread pump;

    bool LineMatches() const { return uartEnabled && config.baudRate == meter->BaudRate(); }
    void PumpLocked();
};

namespace {

std::vector<uint8_t> Garble(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), VirtualCp2110::Scramble);
    return out;
}

class ChipBehaviour : public hid::VirtualDeviceBehaviour {
public:
    explicit ChipBehaviour(std::shared_ptr<VirtualCp2110::State> state)
        : state_(std::move(state)) {}

    hid::IoResult Output(std::span<const uint8_t> report) override;
    hid::IoResult GetFeature(std::span<uint8_t> report) override;
    hid::IoResult SetFeature(std::span<const uint8_t> report) override;
    void BeforeRead() override {
        std::lock_guard lock(state_->mutex);
        state_->PumpLocked();
    }

private:
    hid::IoResult Answer(std::span<uint8_t> report, std::span<const uint8_t> answer) {
        const size_t count = std::min(report.size(), answer.size());
        std::copy_n(answer.begin(), count, report.begin());
        return hid::IoResult::Done(count);
    }

    std::shared_ptr<VirtualCp2110::State> state_;
};

// byte 0: report ID = byte count (1..63), bytes 1..N: UART data
hid::IoResult ChipBehaviour::Output(std::span<const uint8_t> report) {
    if (report.empty() || !cp::IsDataReportId(report[0]) || report.size() < size_t(report[0]) + 1) {
        return hid::IoResult::Fail(hid::HidError::InvalidArgument);
    }
    const auto data = report.subspan(1, report[0]);
    std::lock_guard lock(state_->mutex);
    if (state_->uartEnabled) {
        if (state_->LineMatches()) {
            state_->meter->Receive(data);
        } else {
            state_->meter->Receive(Garble(data));
        }
        // An answer due now must reach a read that is already waiting, also
        // without the pump thread.
        state_->PumpLocked();
    }
    return hid::IoResult::Done(report.size());
}

hid::IoResult ChipBehaviour::GetFeature(std::span<uint8_t> report) {
    std::lock_guard lock(state_->mutex);
    switch (report[0]) {
        case cp::kUartEnableReport: {
            const uint8_t answer[] = {cp::kUartEnableReport, uint8_t(state_->uartEnabled)};
            return Answer(report, answer);
        }
        case cp::kUartStatusReport: {
            // Bytes leave the FIFOs as soon as they arrive: both counts 0,
            // no errors, no break.
            const uint8_t answer[cp::kUartStatusLength] = {cp::kUartStatusReport};
            return Answer(report, answer);
        }
        case cp::kVersionReport: {
            const uint8_t answer[] = {cp::kVersionReport, state_->partNumber,
                                      state_->deviceVersion};
            return Answer(report, answer);
        }
        case cp::kUartConfigReport:
            return Answer(report, cp::EncodeUartConfig(state_->config));
        default:
            return hid::IoResult::Fail(hid::HidError::NotSupported);
    }
}

hid::IoResult ChipBehaviour::SetFeature(std::span<const uint8_t> report) {
    std::lock_guard lock(state_->mutex);
    switch (report[0]) {
        case cp::kUartEnableReport:
            if (report.size() < cp::kUartEnableLength) break;
            state_->uartEnabled = report[1] != 0;
            return hid::IoResult::Done(report.size());
        case cp::kPurgeFifosReport:
            // Nothing waits in the FIFOs (see the status report).
            if (report.size() < cp::kPurgeFifosLength) break;
            return hid::IoResult::Done(report.size());
        case cp::kUartConfigReport: {
            const auto config = cp::DecodeUartConfig(report);
            if (!config || !cp::IsValidUartConfig(*config)) break;  // the chip stalls
            state_->config = *config;
            return hid::IoResult::Done(report.size());
        }
        default:
            return hid::IoResult::Fail(hid::HidError::NotSupported);
    }
    return hid::IoResult::Fail(hid::HidError::IoError);
}

// Vendor-defined collection; report size 8 throughout.
void AddReport(std::vector<uint8_t>* d, uint8_t id, uint8_t count, uint8_t mainItem) {
    const uint8_t items[] = {0x85,     id,     // Report ID
                             0x95,     count,  // Report Count
                             0x09,     0x01,   // Usage (vendor 1)
                             mainItem, 0x02};  // Input/Output/Feature (data, variable)
    d->insert(d->end(), std::begin(items), std::end(items));
}

}  // namespace

void VirtualCp2110::State::PumpLocked() {
    std::vector<uint8_t> bytes = meter->Transmit(clock());
    auto target = device.lock();
    if (bytes.empty() || !uartEnabled || !target) return;  // a disabled UART loses them
    if (!LineMatches()) bytes = Garble(bytes);
    for (size_t at = 0; at < bytes.size(); at += cp::kMaxDataPerReport) {
        const size_t count = std::min(cp::kMaxDataPerReport, bytes.size() - at);
        // byte 0: report ID = byte count (1..63), bytes 1..N: UART data
        std::vector<uint8_t> report(count + 1);
        report[0] = uint8_t(count);
        std::copy_n(bytes.begin() + at, count, report.begin() + 1);
        target->QueueInput(report);
    }
}

std::vector<uint8_t> VirtualCp2110::ReportDescriptor() {
    std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        // Logical Minimum (0)
        0x26, 0xFF, 0x00,  // Logical Maximum (255)
        0x75, 0x08,        // Report Size (8)
    };
    constexpr uint8_t kInput = 0x81, kOutput = 0x91, kFeature = 0xB1;
    for (uint8_t id = 1; id <= cp::kMaxDataPerReport; ++id) {
        AddReport(&d, id, id, kInput);
        AddReport(&d, id, id, kOutput);
    }
    // Feature reports: ID and data bytes (the report's length less the ID).
    static constexpr std::pair<uint8_t, uint8_t> kFeatures[] = {
        {0x41, 1},  {0x42, 6},  {0x43, 1},  {0x44, 2},  {0x45, 4},  {0x46, 2},
        {0x47, 2},  {0x50, 8},  {0x51, 1},  {0x52, 0},  {0x60, 10}, {0x61, 63},
        {0x62, 63}, {0x63, 63}, {0x64, 63}, {0x65, 63},
    };
    for (const auto& [id, count] : kFeatures) AddReport(&d, id, count, kFeature);
    d.push_back(0xC0);  // End Collection
    return d;
}

uint8_t VirtualCp2110::Scramble(uint8_t byte) {
    return uint8_t(((byte << 3) | (byte >> 5)) ^ 0x6D);
}

VirtualCp2110::VirtualCp2110(std::shared_ptr<MeterLink> meter)
    : VirtualCp2110(std::move(meter), Options{}) {}

VirtualCp2110::VirtualCp2110(std::shared_ptr<MeterLink> meter, Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    state_->meter = std::move(meter);
    state_->clock = options_.clock ? options_.clock : [] { return SimClock::now(); };
    state_->partNumber = options_.partNumber;
    state_->deviceVersion = options_.deviceVersion;
    state_->config = {options_.initialBaudRate, 0, 0, 3, 0};  // 8N1, no flow control
}

VirtualCp2110::~VirtualCp2110() {
    Unplug();
}

bool VirtualCp2110::Plug(hid::VirtualHidBus& bus) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->plugged) return false;
    }
    hid::VirtualDeviceSpec spec;
    spec.path = options_.path;
    spec.vendorId = cp::kVendorId;
    spec.productId = cp::kProductId;
    spec.version = 0x0100;
    spec.manufacturer = "Silicon Labs";
    spec.product = "CP2110 HID USB-to-UART Bridge";
    spec.serialNumber = options_.serialNumber;
    spec.indexedString1 = spec.manufacturer;
    spec.physName = "virtual-cp2110";
    spec.reportDescriptor = ReportDescriptor();
    auto device = bus.Plug(std::move(spec), std::make_shared<ChipBehaviour>(state_));
    if (!device) return false;
    {
        std::lock_guard lock(state_->mutex);
        state_->plugged = device;
        state_->device = device;
        // A fresh power-on: UART off, the start-up rate.
        state_->uartEnabled = false;
        state_->config = {options_.initialBaudRate, 0, 0, 3, 0};  // 8N1, no flow control
    }
    if (options_.pumpThread) StartPump();
    return true;
}

void VirtualCp2110::Unplug() {
    StopPump();
    std::shared_ptr<hid::VirtualDevice> device;
    {
        std::lock_guard lock(state_->mutex);
        device = std::move(state_->plugged);
        state_->device.reset();
    }
    if (device) device->Unplug();
}

std::shared_ptr<hid::VirtualDevice> VirtualCp2110::Device() const {
    std::lock_guard lock(state_->mutex);
    return state_->plugged;
}

void VirtualCp2110::Pump() {
    std::lock_guard lock(state_->mutex);
    state_->PumpLocked();
}

bool VirtualCp2110::UartEnabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->uartEnabled;
}

cp::UartConfig VirtualCp2110::Config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

void VirtualCp2110::StartPump() {
    std::lock_guard lock(state_->mutex);
    state_->pumpStop = false;
    state_->pump = std::thread([state = state_, interval = options_.pumpInterval] {
        std::unique_lock lock(state->mutex);
        while (!state->stopPump.wait_for(lock, interval, [&] { return state->pumpStop; })) {
            state->PumpLocked();
        }
    });
}

void VirtualCp2110::StopPump() {
    std::thread pump;
    {
        std::lock_guard lock(state_->mutex);
        state_->pumpStop = true;
        pump = std::move(state_->pump);
    }
    state_->stopPump.notify_all();
    if (pump.joinable()) pump.join();
}

}  // namespace ohmwise::sim::chips
