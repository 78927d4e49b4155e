/*
 * Models the CP2110 side of a virtual USB-to-UART cable: it decodes the bus's reports, keeps the
 * UART settings and frames the meter's bytes. The bus calls ChipBehaviour, which works on a
 * Cp2110State; data goes on through that state's line, which is given the state itself as its
 * chip. UartRate and DataReport are the chip's answers about the current rate and the shape of an
 * input report. One lock, taken from the line, guards the settings. After power-on the UART is
 * off, so a host has to enable it and set the meter's rate before bytes arrive intact.
 */
#include "sim/chips/VirtualCp2110.h"

#include <algorithm>
#include <optional>

#include "sim/chips/MeterPort.h"

namespace ohmwise::sim::chips {

namespace cp = platform::cp2110;
namespace hid = platform::hid;

// Everything the bus's calls, the pump thread and the owner share; its own
// fields only under line.Lock().
struct Cp2110State : MeterPort::Chip {
    Cp2110State(std::shared_ptr<MeterLink> meter, const VirtualCp2110::Options& options);

    // Empty while the UART is disabled, which is distinct from any rate. Takes no lock, so the
    // caller must hold it.
    std::optional<uint32_t> UartRate() const override;
    std::vector<uint8_t> DataReport(std::span<const uint8_t> bytes) const override;
    void PowerOn() override;

    const uint32_t initialBaudRate;
    const uint8_t partNumber;
    const uint8_t deviceVersion;
    bool uartEnabled = false;
    cp::UartConfig config;
    // Declared last: it receives a reference to this state, so the fields above are constructed
    // before it and destroyed after it.
    MeterPort::Line line;
};

namespace {

class ChipBehaviour : public StateBehaviour<Cp2110State> {
public:
    using StateBehaviour::StateBehaviour;

    hid::IoResult Output(std::span<const uint8_t> report) override;
    hid::IoResult GetFeature(std::span<uint8_t> report) override;
    hid::IoResult SetFeature(std::span<const uint8_t> report) override;
};

// byte 0: report ID = byte count (1..63), bytes 1..N: UART data
hid::IoResult ChipBehaviour::Output(std::span<const uint8_t> report) {
    // The buffer may be longer than the data but not shorter: ID 5 needs at least 6 bytes, and
    // whatever follows the fifth data byte is ignored.
    if (report.empty() || !cp::IsDataReportId(report[0]) || report.size() < size_t(report[0]) + 1) {
        return hid::IoResult::Fail(hid::HidError::InvalidArgument);
    }
    const auto lock = state_->line.Lock();
    // With the UART disabled the bytes are dropped, yet the report still succeeds. The lock spans
    // the check and the hand-over, so a feature request cannot switch the UART off in between.
    if (state_->uartEnabled) state_->line.PassOnLocked(report.subspan(1, report[0]));
    return hid::IoResult::Done(report.size());
}

hid::IoResult ChipBehaviour::GetFeature(std::span<uint8_t> report) {
    const auto lock = state_->line.Lock();
    switch (report[0]) {
        case cp::kUartEnableReport: {
            const uint8_t answer[] = {cp::kUartEnableReport, uint8_t(state_->uartEnabled)};
            return AnswerReport(report, answer);
        }
        case cp::kUartStatusReport: {
            // Bytes leave the FIFOs as soon as they arrive: both counts 0,
            // no errors, no break.
            const uint8_t answer[cp::kUartStatusLength] = {cp::kUartStatusReport};
            return AnswerReport(report, answer);
        }
        case cp::kVersionReport: {
            const uint8_t answer[] = {cp::kVersionReport, state_->partNumber,
                                      state_->deviceVersion};
            return AnswerReport(report, answer);
        }
        case cp::kUartConfigReport:
            return AnswerReport(report, cp::EncodeUartConfig(state_->config));
        default:
            return hid::IoResult::Fail(hid::HidError::NotSupported);
    }
}

// An unknown report ID gives NotSupported; a known one with a short or invalid body breaks out of
// the switch to IoError.
hid::IoResult ChipBehaviour::SetFeature(std::span<const uint8_t> report) {
    const auto lock = state_->line.Lock();
    switch (report[0]) {
        case cp::kUartEnableReport:
            if (report.size() < cp::kUartEnableLength) break;
            // Any nonzero byte enables the UART.
            state_->uartEnabled = report[1] != 0;
            return hid::IoResult::Done(report.size());
        case cp::kPurgeFifosReport:
            // Nothing waits in the FIFOs (see the status report).
            if (report.size() < cp::kPurgeFifosLength) break;
            return hid::IoResult::Done(report.size());
        case cp::kUartConfigReport: {
            const auto config = cp::DecodeUartConfig(report);
            if (!config || !cp::IsValidUartConfig(*config)) break;  // the chip stalls
            // Replaced as a whole and only after validation, so a refused request leaves the
            // previous settings in force.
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
    // Usage applies only to the next main item in a HID descriptor, so it is repeated for every
    // report.
    const uint8_t items[] = {0x85,     id,     // Report ID
                             0x95,     count,  // Report Count
                             0x09,     0x01,   // Usage (vendor 1)
                             mainItem, 0x02};  // Input/Output/Feature (data, variable)
    d->insert(d->end(), std::begin(items), std::end(items));
}

const MeterPort::Identity kIdentity = {.vendorId = cp::kVendorId,
                                       .productId = cp::kProductId,
                                       .manufacturer = "Silicon Labs",
                                       .product = "CP2110 HID USB-to-UART Bridge",
                                       .physName = "virtual-cp2110",
                                       .reportDescriptor = &VirtualCp2110::ReportDescriptor};

}  // namespace

Cp2110State::Cp2110State(std::shared_ptr<MeterLink> meter, const VirtualCp2110::Options& options)
    : initialBaudRate(options.initialBaudRate),
      partNumber(options.partNumber),
      deviceVersion(options.deviceVersion),
      line(std::move(meter), *this,
           MeterPort::LineSettings(VirtualCp2110::Scramble, cp::kMaxDataPerReport, options)) {
    // The first start takes the same path as later power-ons, so the defaults live in one place.
    PowerOn();
}

std::optional<uint32_t> Cp2110State::UartRate() const {
    if (!uartEnabled) return std::nullopt;
    return config.baudRate;
}

// byte 0: report ID = byte count (1..63), bytes 1..N: UART data
std::vector<uint8_t> Cp2110State::DataReport(std::span<const uint8_t> bytes) const {
    // Three bytes become a 4-byte report starting with 0x03. The count doubles as the report ID,
    // so it must stay within 1..63; the line is set up with that maximum.
    std::vector<uint8_t> report(bytes.size() + 1);
    report[0] = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
    return report;
}

// A fresh power-on: UART off, the start-up rate.
void Cp2110State::PowerOn() {
    uartEnabled = false;
    config = {initialBaudRate, 0, 0, 3, 0};  // 8N1, no flow control
}

std::vector<uint8_t> VirtualCp2110::ReportDescriptor() {
    std::vector<uint8_t> d = VendorCollectionStart();
    constexpr uint8_t kInput = 0x81, kOutput = 0x91, kFeature = 0xB1;
    // One input and one output report per possible byte count, since the ID is the length: ID 20
    // carries exactly 20 bytes.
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
    // Rotates left by 3, then flips five bits: 0x41 becomes 0x0A, then 0x67. A byte and its
    // rotation differ in an even number of bits, and 0x6D has five set, so the result can never
    // equal the input. The mapping is also one-to-one.
    return uint8_t(((byte << 3) | (byte >> 5)) ^ 0x6D);
}

VirtualCp2110::VirtualCp2110(std::shared_ptr<MeterLink> meter)
    : VirtualCp2110(std::move(meter), Options{}) {}

// The type_identity argument carries the behaviour class, because a constructor's template
// arguments cannot be written out explicitly.
VirtualCp2110::VirtualCp2110(std::shared_ptr<MeterLink> meter, Options options)
    : ChipPort(std::move(meter), options, kIdentity, std::type_identity<ChipBehaviour>{}) {}

bool VirtualCp2110::UartEnabled() const {
    const auto lock = state_->line.Lock();
    return state_->uartEnabled;
}

// Returns a copy made under the lock, so the fields belong together, though a later request may
// already have changed them.
cp::UartConfig VirtualCp2110::Config() const {
    const auto lock = state_->line.Lock();
    return state_->config;
}

}  // namespace ohmwise::sim::chips
