#include "sim/brisk/VirtualBrisk.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace ohmwise::sim::brisk {

namespace hid = platform::hid;

// Everything the bus's calls, the pump thread and the owner share. The
// meter is not thread-safe: it is only touched under `mutex`.
struct VirtualBrisk::State {
    std::shared_ptr<MeterLink> meter;
    std::function<SimClock::time_point()> clock;
    std::function<bool(std::span<const uint8_t>)> outputFilter;
    uint32_t factoryBaudRate = kFactoryBaudRate;

    mutable std::mutex mutex;
    ConfigBlock config{};
    size_t answerOffset = 0;  // the part the next get-input-report answers with
    std::weak_ptr<hid::VirtualDevice> device;

    std::shared_ptr<hid::VirtualDevice> plugged;  // owner's reference
    std::condition_variable stopPump;
    bool pumpStop = false;
    std::thread pump;

    uint32_t BaudRateLocked() const;
    bool LineMatches() const { return BaudRateLocked() == meter->BaudRate(); }
    void PumpLocked();
};

namespace {

constexpr uint8_t kReadConfig = 0xA0;
constexpr uint8_t kWriteConfig = 0xA1;
constexpr uint8_t kSetDefaults = 0xA2;
constexpr uint8_t kReset = 0xA3;

constexpr size_t kDataOffset = 2;
constexpr size_t kCommandPartOffset = 4;
constexpr size_t kAnswerPartOffset = 1;

std::vector<uint8_t> Garble(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), VirtualBrisk::Scramble);
    return out;
}

bool IsCommand(uint8_t code) {
    return code >= kReadConfig && code <= kReset;
}

class ChipBehaviour : public hid::VirtualDeviceBehaviour {
public:
    explicit ChipBehaviour(std::shared_ptr<VirtualBrisk::State> state) : state_(std::move(state)) {}

    hid::IoResult Output(std::span<const uint8_t> report) override;
    hid::IoResult GetInputReport(std::span<uint8_t> report) override;
    void BeforeRead() override {
        std::lock_guard lock(state_->mutex);
        state_->PumpLocked();
    }

private:
    hid::IoResult Data(std::span<const uint8_t> report);
    hid::IoResult Command(std::span<const uint8_t> report);

    std::shared_ptr<VirtualBrisk::State> state_;
};

hid::IoResult ChipBehaviour::Output(std::span<const uint8_t> report) {
    if (state_->outputFilter && !state_->outputFilter(report)) {
        return hid::IoResult::Fail(hid::HidError::IoError);
    }
    if (report.size() < kDataOffset) return hid::IoResult::Fail(hid::HidError::InvalidArgument);
    if (report[1] <= VirtualBrisk::kMaxDataPerReport) return Data(report);
    if (IsCommand(report[1])) return Command(report);
    return hid::IoResult::Fail(hid::HidError::IoError);
}

// byte 0: report ID 0, byte 1: n, bytes 2..n+1: UART bytes, the rest: zero
hid::IoResult ChipBehaviour::Data(std::span<const uint8_t> report) {
    const size_t count = report[1];
    if (report.size() < kDataOffset + count) {
        return hid::IoResult::Fail(hid::HidError::InvalidArgument);
    }
    const auto bytes = report.subspan(kDataOffset, count);
    std::lock_guard lock(state_->mutex);
    if (!bytes.empty()) {
        if (state_->LineMatches()) {
            state_->meter->Receive(bytes);
        } else {
            state_->meter->Receive(Garble(bytes));
        }
    }
    // An answer due now must reach a read that is already waiting, also
    // without the pump thread.
    state_->PumpLocked();
    return hid::IoResult::Done(report.size());
}

// byte 1: command, byte 2: part offset, byte 3: 0x20, bytes 4..35: the part
hid::IoResult ChipBehaviour::Command(std::span<const uint8_t> report) {
    const uint8_t command = report[1];
    const bool withPart = command == kReadConfig || command == kWriteConfig;
    const size_t offset = report.size() > 2 ? report[2] : 0;
    const bool partValid = report.size() > 3 && report[3] == VirtualBrisk::kConfigPartSize &&
                           offset % VirtualBrisk::kConfigPartSize == 0 &&
                           offset < VirtualBrisk::kConfigSize;
    if (withPart && !partValid) return hid::IoResult::Fail(hid::HidError::IoError);
    if (command == kWriteConfig &&
        report.size() < kCommandPartOffset + VirtualBrisk::kConfigPartSize) {
        return hid::IoResult::Fail(hid::HidError::IoError);
    }

    std::lock_guard lock(state_->mutex);
    switch (command) {
        case kReadConfig:
            state_->answerOffset = offset;
            break;
        case kWriteConfig:
            std::copy_n(report.begin() + kCommandPartOffset, VirtualBrisk::kConfigPartSize,
                        state_->config.begin() + offset);
            break;
        case kSetDefaults:
            state_->config = VirtualBrisk::FactoryConfig(state_->factoryBaudRate);
            state_->answerOffset = 0;
            break;
        case kReset:
            state_->meter->Transmit(state_->clock());
            state_->answerOffset = 0;
            break;
    }
    return hid::IoResult::Done(report.size());
}

// byte 0: report ID 0, bytes 1..32: the part selected by the last 0xA0
hid::IoResult ChipBehaviour::GetInputReport(std::span<uint8_t> report) {
    std::array<uint8_t, VirtualBrisk::kReportLength> answer{};
    {
        std::lock_guard lock(state_->mutex);
        std::copy_n(state_->config.begin() + state_->answerOffset, VirtualBrisk::kConfigPartSize,
                    answer.begin() + kAnswerPartOffset);
    }
    const size_t count = std::min(report.size(), answer.size());
    std::copy_n(answer.begin(), count, report.begin());
    return hid::IoResult::Done(count);
}

}  // namespace

uint32_t VirtualBrisk::State::BaudRateLocked() const {
    uint32_t rate = 0;
    for (size_t i = 0; i < 4; ++i) rate = rate << 8 | config[kBaudRateOffset + i];
    return rate;
}

void VirtualBrisk::State::PumpLocked() {
    std::vector<uint8_t> bytes = meter->Transmit(clock());
    auto target = device.lock();
    if (bytes.empty() || !target) return;
    if (!LineMatches()) bytes = Garble(bytes);
    for (size_t at = 0; at < bytes.size(); at += kMaxDataPerReport) {
        const size_t count = std::min(kMaxDataPerReport, bytes.size() - at);
        // byte 0: report ID 0, byte 1: n, bytes 2..n+1: UART bytes, the rest: zero
        std::vector<uint8_t> report(kReportLength, 0);
        report[1] = uint8_t(count);
        std::copy_n(bytes.begin() + at, count, report.begin() + kDataOffset);
        target->QueueInput(report);
    }
}

VirtualBrisk::ConfigBlock VirtualBrisk::FactoryConfig(uint32_t baudRate) {
    // Besides the baud rate the block's content is the chip's own business;
    // this one fills every part, so a part read or written at the wrong
    // offset shows.
    ConfigBlock block{};
    constexpr uint8_t kHeader[] = {'B', 'R', 0x01, 0x00, 0x00, 0x00};  // signature, layout 1
    std::copy(std::begin(kHeader), std::end(kHeader), block.begin());
    for (size_t i = 0; i < 4; ++i) block[kBaudRateOffset + i] = uint8_t(baudRate >> (24 - 8 * i));
    constexpr uint8_t kLineFormat[] = {8, 0, 1, 0};  // data bits, parity none, stop bits, no flow
    std::copy(std::begin(kLineFormat), std::end(kLineFormat), block.begin() + 10);
    constexpr char kManufacturer[] = "Ohmwise virtual";
    constexpr char kProduct[] = "Brisk USB-UART bridge";
    std::memcpy(block.data() + 32, kManufacturer, sizeof kManufacturer - 1);
    std::memcpy(block.data() + 64, kProduct, sizeof kProduct - 1);
    for (size_t i = 96; i < kConfigSize; ++i) block[i] = uint8_t(i);
    return block;
}

std::vector<uint8_t> VirtualBrisk::ReportDescriptor() {
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        // Logical Minimum (0)
        0x26, 0xFF, 0x00,  // Logical Maximum (255)
        0x75, 0x08,        // Report Size (8)
        0x95, 0x40,        // Report Count (64)
        0x09, 0x01,        // Usage (1)
        0x81, 0x02,        // Input (data, variable)
        0x09, 0x02,        // Usage (2)
        0x91, 0x02,        // Output (data, variable)
        0x09, 0x03,        // Usage (3)
        0xB1, 0x02,        // Feature (data, variable)
        0xC0,              // End Collection
    };
}

uint8_t VirtualBrisk::Scramble(uint8_t byte) {
    return uint8_t(((byte << 2) | (byte >> 6)) ^ 0x5B);
}

VirtualBrisk::VirtualBrisk(std::shared_ptr<MeterLink> meter)
    : VirtualBrisk(std::move(meter), Options{}) {}

VirtualBrisk::VirtualBrisk(std::shared_ptr<MeterLink> meter, Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    state_->meter = std::move(meter);
    state_->clock = options_.clock ? options_.clock : [] { return SimClock::now(); };
    state_->outputFilter = options_.outputFilter;
    state_->factoryBaudRate = options_.factoryBaudRate;
    state_->config = FactoryConfig(options_.factoryBaudRate);
}

VirtualBrisk::~VirtualBrisk() {
    Unplug();
}

bool VirtualBrisk::Plug(hid::VirtualHidBus& bus) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->plugged) return false;
    }
    hid::VirtualDeviceSpec spec;
    spec.path = options_.path;
    spec.vendorId = kVendorId;
    spec.productId = kProductId;
    spec.version = 0x0100;
    spec.manufacturer = "Ohmwise";
    spec.product = "Brisk USB-UART bridge";
    spec.serialNumber = options_.serialNumber;
    spec.indexedString1 = spec.manufacturer;
    spec.physName = "virtual-brisk";
    spec.reportDescriptor = ReportDescriptor();
    auto device = bus.Plug(std::move(spec), std::make_shared<ChipBehaviour>(state_));
    if (!device) return false;
    {
        std::lock_guard lock(state_->mutex);
        state_->plugged = device;
        state_->device = device;
        state_->answerOffset = 0;
    }
    if (options_.pumpThread) StartPump();
    return true;
}

void VirtualBrisk::Unplug() {
    StopPump();
    std::shared_ptr<hid::VirtualDevice> device;
    {
        std::lock_guard lock(state_->mutex);
        device = std::move(state_->plugged);
        state_->device.reset();
    }
    if (device) device->Unplug();
}

std::shared_ptr<hid::VirtualDevice> VirtualBrisk::Device() const {
    std::lock_guard lock(state_->mutex);
    return state_->plugged;
}

void VirtualBrisk::Pump() {
    std::lock_guard lock(state_->mutex);
    state_->PumpLocked();
}

VirtualBrisk::ConfigBlock VirtualBrisk::Config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

uint32_t VirtualBrisk::BaudRate() const {
    std::lock_guard lock(state_->mutex);
    return state_->BaudRateLocked();
}

void VirtualBrisk::StartPump() {
    std::lock_guard lock(state_->mutex);
    state_->pumpStop = false;
    state_->pump = std::thread([state = state_, interval = options_.pumpInterval] {
        std::unique_lock lock(state->mutex);
        while (!state->stopPump.wait_for(lock, interval, [&] { return state->pumpStop; })) {
            state->PumpLocked();
        }
    });
}

void VirtualBrisk::StopPump() {
    std::thread pump;
    {
        std::lock_guard lock(state_->mutex);
        state_->pumpStop = true;
        pump = std::move(state_->pump);
    }
    state_->stopPump.notify_all();
    if (pump.joinable()) pump.join();
}

}  // namespace ohmwise::sim::brisk
