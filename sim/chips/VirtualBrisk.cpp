#include "sim/chips/VirtualBrisk.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "sim/chips/MeterPort.h"

namespace ohmwise::sim::chips {

namespace hid = platform::hid;

// Everything the bus's calls, the pump thread and the owner share; its own
// fields only under line.Lock().
struct BriskState : MeterPort::Chip {
    BriskState(std::shared_ptr<MeterLink> meter, const VirtualBrisk::Options& options);

    std::optional<uint32_t> UartRate() const override { return BaudRateLocked(); }
    std::vector<uint8_t> DataReport(std::span<const uint8_t> bytes) const override;
    // The configuration block is stored: only the part to answer with resets.
    void PowerOn() override { answerOffset = 0; }

    uint32_t BaudRateLocked() const;

    const std::function<bool(std::span<const uint8_t>)> outputFilter;
    const uint32_t factoryBaudRate;
    VirtualBrisk::ConfigBlock config{};
    size_t answerOffset = 0;  // the part the next get-input-report answers with
    MeterPort::Line line;
};

namespace {

constexpr uint8_t kReadConfig = 0xA0;
constexpr uint8_t kWriteConfig = 0xA1;
constexpr uint8_t kSetDefaults = 0xA2;
constexpr uint8_t kReset = 0xA3;

constexpr size_t kDataOffset = 2;
constexpr size_t kCommandPartOffset = 4;
constexpr size_t kAnswerPartOffset = 1;

bool IsCommand(uint8_t code) {
    return code >= kReadConfig && code <= kReset;
}

class ChipBehaviour : public StateBehaviour<BriskState> {
public:
    using StateBehaviour::StateBehaviour;

    hid::IoResult Output(std::span<const uint8_t> report) override;
    hid::IoResult GetInputReport(std::span<uint8_t> report) override;

private:
    hid::IoResult Data(std::span<const uint8_t> report);
    hid::IoResult Command(std::span<const uint8_t> report);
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
    const auto lock = state_->line.Lock();
    state_->line.PassOnLocked(report.subspan(kDataOffset, count));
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

    const auto lock = state_->line.Lock();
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
            state_->line.DiscardLocked();
            state_->answerOffset = 0;
            break;
    }
    return hid::IoResult::Done(report.size());
}

// byte 0: report ID 0, bytes 1..32: the part selected by the last 0xA0
hid::IoResult ChipBehaviour::GetInputReport(std::span<uint8_t> report) {
    std::array<uint8_t, VirtualBrisk::kReportLength> answer{};
    {
        const auto lock = state_->line.Lock();
        std::copy_n(state_->config.begin() + state_->answerOffset, VirtualBrisk::kConfigPartSize,
                    answer.begin() + kAnswerPartOffset);
    }
    return AnswerReport(report, answer);
}

const chips::MeterPort::Identity kIdentity = {.vendorId = VirtualBrisk::kVendorId,
                                              .productId = VirtualBrisk::kProductId,
                                              .manufacturer = "Ohmwise",
                                              .product = "Brisk USB-UART bridge",
                                              .physName = "virtual-brisk",
                                              .reportDescriptor = &VirtualBrisk::ReportDescriptor};

}  // namespace

uint32_t BriskState::BaudRateLocked() const {
    uint32_t rate = 0;
    for (size_t i = 0; i < 4; ++i) rate = rate << 8 | config[VirtualBrisk::kBaudRateOffset + i];
    return rate;
}

BriskState::BriskState(std::shared_ptr<MeterLink> meter, const VirtualBrisk::Options& options)
    : outputFilter(options.outputFilter),
      factoryBaudRate(options.factoryBaudRate),
      config(VirtualBrisk::FactoryConfig(options.factoryBaudRate)),
      line(std::move(meter), *this,
           MeterPort::LineSettings(VirtualBrisk::Scramble, VirtualBrisk::kMaxDataPerReport,
                                   options)) {}

// byte 0: report ID 0, byte 1: n, bytes 2..n+1: UART bytes, the rest: zero
std::vector<uint8_t> BriskState::DataReport(std::span<const uint8_t> bytes) const {
    std::vector<uint8_t> report(VirtualBrisk::kReportLength, 0);
    report[1] = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), report.begin() + kDataOffset);
    return report;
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
    std::vector<uint8_t> d = VendorCollectionStart();
    constexpr uint8_t kReports[] = {
        0x95, 0x40,  // Report Count (64)
        0x09, 0x01,  // Usage (1)
        0x81, 0x02,  // Input (data, variable)
        0x09, 0x02,  // Usage (2)
        0x91, 0x02,  // Output (data, variable)
        0x09, 0x03,  // Usage (3)
        0xB1, 0x02,  // Feature (data, variable)
        0xC0,        // End Collection
    };
    d.insert(d.end(), std::begin(kReports), std::end(kReports));
    return d;
}

uint8_t VirtualBrisk::Scramble(uint8_t byte) {
    return uint8_t(((byte << 2) | (byte >> 6)) ^ 0x5B);
}

VirtualBrisk::VirtualBrisk(std::shared_ptr<MeterLink> meter)
    : VirtualBrisk(std::move(meter), Options{}) {}

VirtualBrisk::VirtualBrisk(std::shared_ptr<MeterLink> meter, Options options)
    : ChipPort(std::move(meter), options, kIdentity, std::type_identity<ChipBehaviour>{}) {}

VirtualBrisk::ConfigBlock VirtualBrisk::Config() const {
    const auto lock = state_->line.Lock();
    return state_->config;
}

uint32_t VirtualBrisk::BaudRate() const {
    const auto lock = state_->line.Lock();
    return state_->BaudRateLocked();
}

}  // namespace ohmwise::sim::chips
