/*
 * Runs the HidUart calls against simulated CP2110 chips, with no hardware. A fixture test plugs
 * chips into a virtual bus, opens one by number, and its calls reach the chip as reports; behind
 * the chip an EchoMeter returns the bytes it receives, so a write followed by a read covers both
 * directions. The bus is process-wide state, swapped in before a test and put back after it. Data
 * tests need a fixed order: plug, open, set 9600 baud, transfer. Tests of blocking reads run the
 * read on a second thread and end it from the first.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/cp2110/Cp2110Reports.h"
#include "platform/cp2110/HidUart.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/platform/cp2110/FakeMeters.h"

namespace ohmwise::platform::cp2110 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using sim::chips::VirtualCp2110;
using sim::fake::EchoMeter;

// Longest wait for a background read. It is far below the one-hour time-out (3,600,000 ms) some
// tests set, so a read that finishes within it was ended by the event under test and not by its
// own time-out.
constexpr auto kGuard = std::chrono::seconds(20);

// The library against virtual chips on a virtual bus installed for the
// process, as the demo does it.
class HidUartTest : public testing::Test {
protected:
    void SetUp() override {
        // InstallBus hands back the bus that was in place, which TearDown needs to restore it.
        bus_ = std::make_shared<hid::VirtualHidBus>();
        previous_ = hid::InstallBus(bus_);
    }
    void TearDown() override {
        // Handles are closed while their chips and the bus still exist, then the chips go, and the
        // former bus comes back last.
        for (HidUartDevice device : opened_) HidUart_Close(device);
        chips_.clear();
        hid::InstallBus(previous_);
    }

    // Chip and meter share an index, so meters_[0] holds what chips_[0] passed on. The pump thread
    // is switched off whatever the caller's options say. The returned reference survives further
    // AddChip calls, because the vector holds pointers and the chips themselves do not move.
    VirtualCp2110& AddChip(VirtualCp2110::Options options = {}) {
        auto meter = std::make_shared<EchoMeter>();
        options.pumpThread = false;
        meters_.push_back(meter);
        chips_.push_back(std::make_unique<VirtualCp2110>(meter, options));
        EXPECT_TRUE(chips_.back()->Plug(*bus_));
        return *chips_.back();
    }

    // The number counts just the devices with the CP2110 ids, in bus order. A failed open is
    // recorded as a test failure but does not stop the test; the result is then null and is not
    // kept for closing.
    HidUartDevice OpenDevice(uint32_t number = 0) {
        HidUartDevice device = nullptr;
        EXPECT_EQ(HidUart_Open(&device, number, kVendorId, kProductId), kHidUartSuccess);
        if (device) opened_.push_back(device);
        return device;
    }

    // Opened at the meter's rate with short time-outs.
    HidUartDevice OpenAt9600(uint32_t readTimeout = 100) {
        HidUartDevice device = OpenDevice();
        // The chip starts at 115200 baud while the EchoMeter runs at 9600, so the rate has to be
        // set before data moves.
        EXPECT_EQ(HidUart_SetUartConfig(device, 9600, kHidUartEightDataBits, kHidUartNoParity,
                                        kHidUartShortStopBit, kHidUartNoFlowControl),
                  kHidUartSuccess);
        EXPECT_EQ(HidUart_SetTimeouts(device, readTimeout, 100), kHidUartSuccess);
        return device;
    }

    // For a test that closes a handle itself: without this, TearDown would close the same handle a
    // second time.
    void Forget(HidUartDevice device) { std::erase(opened_, device); }

    std::shared_ptr<hid::VirtualHidBus> bus_;
    std::shared_ptr<hid::HidBus> previous_;
    std::vector<std::shared_ptr<EchoMeter>> meters_;
    std::vector<std::unique_ptr<VirtualCp2110>> chips_;
    std::vector<HidUartDevice> opened_;
};

// Something on the bus that is no CP2110.
void PlugOtherDevice(hid::VirtualHidBus& bus) {
    // These ids differ from the chip's 10C4 and EA80, so a lookup by id must pass the device over.
    hid::VirtualDeviceSpec spec;
    spec.vendorId = 0x1A86;
    spec.productId = 0xE008;
    bus.Plug(spec, nullptr);
}

// The foreign device sits between the two chips, so "B" is third on the bus but number 1 among the
// matches. Ids of 0 and 0 match any device, which brings the count to 3.
TEST_F(HidUartTest, CountsAndNumbersOnlyDevicesWithTheIds) {
    AddChip({.serialNumber = "A"});
    PlugOtherDevice(*bus_);
    AddChip({.serialNumber = "B"});
    uint32_t count = 0;
    ASSERT_EQ(HidUart_GetNumDevices(&count, kVendorId, kProductId), kHidUartSuccess);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(HidUart_GetNumDevices(&count, 0, 0), kHidUartSuccess);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(HidUart_GetNumDevices(nullptr, kVendorId, kProductId), kHidUartInvalidParameter);

    char text[kHidUartDeviceStringLength];
    ASSERT_EQ(HidUart_GetString(1, kVendorId, kProductId, text, kHidUartGetSerialString),
              kHidUartSuccess);
    EXPECT_STREQ(text, "B");
    ASSERT_EQ(HidUart_GetString(1, kVendorId, kProductId, text, kHidUartGetPathString),
              kHidUartSuccess);
    EXPECT_EQ(std::string(text), chips_[1]->Device()->Path());
}

// The name becomes the suffix of the generated test's name, so it must be unique in the table and
// made of letters and digits.
struct StringCase {
    const char* name;
    uint32_t option;
    const char* expected;
};

class GetStringOption : public HidUartTest, public testing::WithParamInterface<StringCase> {};

TEST_P(GetStringOption, ReturnsTheChosenText) {
    AddChip({.serialNumber = "SER-9"});
    char text[kHidUartDeviceStringLength];
    ASSERT_EQ(HidUart_GetString(0, kVendorId, kProductId, text, GetParam().option),
              kHidUartSuccess);
    EXPECT_STREQ(text, GetParam().expected);
}

// The ids come back as four upper-case hex digits without a prefix. The test sets just the serial
// number, so the manufacturer and product texts are the virtual chip's defaults.
INSTANTIATE_TEST_SUITE_P(Table, GetStringOption,
                         testing::Values(StringCase{"Vid", kHidUartGetVidString, "10C4"},
                                         StringCase{"Pid", kHidUartGetPidString, "EA80"},
                                         StringCase{"Serial", kHidUartGetSerialString, "SER-9"},
                                         StringCase{"Manufacturer", kHidUartGetManufacturerString,
                                                    "Silicon Labs"},
                                         StringCase{"Product", kHidUartGetProductString,
                                                    "CP2110 HID USB-to-UART Bridge"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidUartTest, GetStringRefusesBadRequestsAndCutsLongTexts) {
    AddChip({.path = std::string(400, 'p')});
    // The eight spare bytes stand behind the part the library may fill; prefilled with 'x', they
    // show a write past the end.
    char text[kHidUartDeviceStringLength + 8];
    std::fill(std::begin(text), std::end(text), 'x');
    EXPECT_EQ(HidUart_GetString(0, kVendorId, kProductId, nullptr, kHidUartGetPathString),
              kHidUartInvalidParameter);
    EXPECT_EQ(HidUart_GetString(0, kVendorId, kProductId, text, 99), kHidUartInvalidParameter);
    // Numbers start at 0, so with one chip plugged in, 1 is the first that does not exist.
    EXPECT_EQ(HidUart_GetString(1, kVendorId, kProductId, text, kHidUartGetPathString),
              kHidUartDeviceNotFound);
    ASSERT_EQ(HidUart_GetString(0, kVendorId, kProductId, text, kHidUartGetPathString),
              kHidUartSuccess);
    // One place is taken by the terminating null, so a cut text holds one character less than the
    // buffer length.
    EXPECT_EQ(std::string(text), std::string(kHidUartDeviceStringLength - 1, 'p'));
    EXPECT_EQ(text[kHidUartDeviceStringLength], 'x');  // nothing written past the buffer
}

// The chip comes up with its UART off, and opening turns it on for the chosen device while its
// neighbour stays as it was.
TEST_F(HidUartTest, OpenEnablesTheUartOfTheNumberedDevice) {
    AddChip();
    VirtualCp2110& second = AddChip();
    EXPECT_FALSE(second.UartEnabled());
    HidUartDevice device = OpenDevice(1);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(second.UartEnabled());
    EXPECT_FALSE(chips_[0]->UartEnabled());
    EXPECT_EQ(second.Device()->OpenHandleCount(), 1u);
}

TEST_F(HidUartTest, OpenFailures) {
    HidUartDevice device = nullptr;
    EXPECT_EQ(HidUart_Open(nullptr, 0, kVendorId, kProductId), kHidUartInvalidParameter);
    EXPECT_EQ(HidUart_Open(&device, 0, kVendorId, kProductId), kHidUartDeviceNotFound);

    AddChip();
    OpenDevice();
    // The handle from OpenDevice is still open, and a device takes one at a time. The refused call
    // leaves the output pointer null.
    EXPECT_EQ(HidUart_Open(&device, 0, kVendorId, kProductId), kHidUartDeviceAlreadyOpened);
    EXPECT_EQ(device, nullptr);
}

// The ids match, so the part number is what rules this device out. That has to happen before the
// UART is enabled, and the bus handle used to find out must be given back, hence the count of 0.
TEST_F(HidUartTest, OpenRefusesAnotherPartAndLeavesItClosed) {
    VirtualCp2110& other = AddChip({.partNumber = 0x0B});
    HidUartDevice device = nullptr;
    EXPECT_EQ(HidUart_Open(&device, 0, kVendorId, kProductId), kHidUartDeviceNotSupported);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(other.UartEnabled());
    EXPECT_EQ(other.Device()->OpenHandleCount(), 0u);
}

TEST_F(HidUartTest, Cp2114IsAccepted) {
    AddChip({.partNumber = kPartCp2114});
    EXPECT_NE(OpenDevice(), nullptr);
}

// What the console's backend does: read the configuration, write it back
// with only the baud rate replaced.
TEST_F(HidUartTest, BaudRateChangeKeepsTheCharacterFormat) {
    VirtualCp2110& chip = AddChip();
    HidUartDevice device = OpenDevice();
    // Every format field differs from what OpenAt9600 sets, so one that is lost or swapped on the
    // way through shows up in the comparison.
    ASSERT_EQ(HidUart_SetUartConfig(device, 115200, kHidUartSevenDataBits, kHidUartOddParity,
                                    kHidUartLongStopBit, kHidUartRtsCtsFlowControl),
              kHidUartSuccess);
    uint32_t baud = 0;
    uint8_t dataBits = 0, parity = 0, stopBits = 0, flow = 0;
    ASSERT_EQ(HidUart_GetUartConfig(device, &baud, &dataBits, &parity, &stopBits, &flow),
              kHidUartSuccess);
    EXPECT_EQ(baud, 115200u);
    ASSERT_EQ(HidUart_SetUartConfig(device, 9600, dataBits, parity, stopBits, flow),
              kHidUartSuccess);
    // UartConfig takes parity, flow control, data bits, stop bits, in that order, unlike the call
    // above, which starts with data bits and ends with flow control.
    const UartConfig expected{9600, kHidUartOddParity, kHidUartRtsCtsFlowControl,
                              kHidUartSevenDataBits, kHidUartLongStopBit};
    EXPECT_EQ(chip.Config(), expected);
}

// After the report id 0x50 come four bytes of baud rate, high byte first: 9600 is 0x2580, so 00 00
// 25 80. Then follow parity 2, flow control 1, data bits 3 and stop bits 1.
TEST(UartConfigReport, BaudRateIsBigEndianAndFieldsSitWhereTheChipWantsThem) {
    const UartConfig config{9600, kHidUartEvenParity, kHidUartRtsCtsFlowControl,
                            kHidUartEightDataBits, kHidUartLongStopBit};
    const auto report = EncodeUartConfig(config);
    EXPECT_EQ(Bytes(report.begin(), report.end()),
              (Bytes{0x50, 0x00, 0x00, 0x25, 0x80, 0x02, 0x01, 0x03, 0x01}));
    EXPECT_EQ(DecodeUartConfig(report), config);
    // Eight bytes are one short of the full nine-byte report, so decoding gives no value instead
    // of a partial configuration.
    EXPECT_FALSE(DecodeUartConfig(std::span(report).first(8)));
}

// The fields follow the argument order of HidUart_SetUartConfig, not the order in the report.
struct ConfigCase {
    const char* name;
    uint32_t baud;
    uint8_t dataBits, parity, stopBits, flow;
    bool valid;
};

class UartConfigLimits : public HidUartTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(UartConfigLimits, OnlyValidConfigurationsAreSent) {
    VirtualCp2110& chip = AddChip();
    HidUartDevice device = OpenDevice();
    const auto& c = GetParam();
    EXPECT_EQ(HidUart_SetUartConfig(device, c.baud, c.dataBits, c.parity, c.stopBits, c.flow),
              c.valid ? kHidUartSuccess : kHidUartInvalidParameter);
    // A refused configuration must not reach the chip, which therefore still shows its starting
    // rate of 115200.
    EXPECT_EQ(chip.Config().baudRate, c.valid ? c.baud : 115200u);
}

// Most limits are tested from both sides. Data bits are codes, 3 for eight bits and 1 for six, and
// the top rate depends on them: 1000000 baud with eight, 500000 with six. The highest codes taken
// are 4 for parity and 1 for both stop bits and flow control.
INSTANTIATE_TEST_SUITE_P(
    Table, UartConfigLimits,
    testing::Values(ConfigCase{"Slowest", 300, 3, 0, 0, 0, true},
                    ConfigCase{"TooSlow", 299, 3, 0, 0, 0, false},
                    ConfigCase{"Fastest", 1000000, 3, 0, 0, 0, true},
                    ConfigCase{"TooFast", 1000001, 3, 0, 0, 0, false},
                    ConfigCase{"FastestWithSixBits", 500000, 1, 0, 0, 0, true},
                    ConfigCase{"TooFastWithSixBits", 500001, 1, 0, 0, 0, false},
                    ConfigCase{"NineDataBits", 9600, 4, 0, 0, 0, false},
                    ConfigCase{"ParityFive", 9600, 3, 5, 0, 0, false},
                    ConfigCase{"SpaceParityLongStopRtsCts", 9600, 3, 4, 1, 1, true},
                    ConfigCase{"StopBitsTwo", 9600, 3, 0, 2, 0, false},
                    ConfigCase{"FlowTwo", 9600, 3, 0, 0, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidUartTest, WriteSplitsIntoReportsOfAtMost63Bytes) {
    AddChip();
    HidUartDevice device = OpenAt9600();
    Bytes data(200);
    // Multiplying by 7 gives 200 different byte values, so a lost, repeated or swapped byte cannot
    // go unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    uint32_t written = 0;
    ASSERT_EQ(HidUart_Write(device, data.data(), uint32_t(data.size()), &written), kHidUartSuccess);
    EXPECT_EQ(written, 200u);
    std::vector<size_t> sizes;
    for (const auto& chunk : meters_[0]->Chunks()) sizes.push_back(chunk.size());
    // The meter keeps one chunk per data report: 200 bytes make three full reports of 63 and one
    // of 11.
    EXPECT_EQ(sizes, (std::vector<size_t>{63, 63, 63, 11}));
    EXPECT_EQ(meters_[0]->Received(), data);

    // A null buffer is fine when the length is 0. The call succeeds without sending a report, so
    // the meter still counts four.
    ASSERT_EQ(HidUart_Write(device, nullptr, 0, &written), kHidUartSuccess);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(meters_[0]->Chunks().size(), 4u);
}

TEST_F(HidUartTest, WriteRefusesBadRequests) {
    AddChip();
    HidUartDevice device = OpenAt9600();
    uint8_t byte = 0;
    // Starts at 99 so that the check for 0 proves the refused call did set the count.
    uint32_t written = 99;
    EXPECT_EQ(HidUart_Write(device, nullptr, 1, &written), kHidUartInvalidParameter);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(HidUart_Write(device, &byte, 1, nullptr), kHidUartInvalidParameter);
    Bytes huge(kHidUartMaxWriteSize + 1);
    EXPECT_EQ(HidUart_Write(device, huge.data(), uint32_t(huge.size()), &written),
              kHidUartInvalidRequestLength);
    EXPECT_TRUE(meters_[0]->Chunks().empty());
}

TEST_F(HidUartTest, ReadDeliversExactlyWhatWasAskedAndKeepsTheRest) {
    AddChip();
    HidUartDevice device = OpenAt9600();
    const Bytes sent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint32_t count = 0;
    ASSERT_EQ(HidUart_Write(device, sent.data(), 10, &count), kHidUartSuccess);
    // The ten echoed bytes are fetched in two reads; the six left over by the first must be held
    // for the second, in order.
    Bytes first(4), second(6);
    ASSERT_EQ(HidUart_Read(device, first.data(), 4, &count), kHidUartSuccess);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(HidUart_Read(device, second.data(), 6, &count), kHidUartSuccess);
    EXPECT_EQ(count, 6u);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, sent);
}

TEST_F(HidUartTest, ReadTimeOutReportsThePartialCount) {
    AddChip();
    HidUartDevice device = OpenAt9600(50);
    // The filler 0xEE makes it visible where the read stopped writing.
    Bytes buffer(1024, 0xEE);
    uint32_t count = 99;
    EXPECT_EQ(HidUart_Read(device, buffer.data(), 1024, &count), kHidUartReadTimedOut);
    EXPECT_EQ(count, 0u);

    const Bytes sent = {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00};
    ASSERT_EQ(HidUart_Write(device, sent.data(), 8, &count), kHidUartSuccess);
    // Eight of 1024 bytes arrive before the time-out. The status is still the time-out, yet the
    // count and the data are valid, so a caller has to look at the count even when the status is
    // not success.
    EXPECT_EQ(HidUart_Read(device, buffer.data(), 1024, &count), kHidUartReadTimedOut);
    ASSERT_EQ(count, 8u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), sent);
    EXPECT_EQ(buffer[8], 0xEE);
}

TEST_F(HidUartTest, ReadRefusesBadRequests) {
    AddChip();
    HidUartDevice device = OpenAt9600();
    uint8_t buffer[4];
    uint32_t count = 99;
    EXPECT_EQ(HidUart_Read(device, nullptr, 4, &count), kHidUartInvalidParameter);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(HidUart_Read(device, buffer, 4, nullptr), kHidUartInvalidParameter);
    // Zero and one byte above the maximum are both errors of length, kept apart from the null
    // pointers above.
    EXPECT_EQ(HidUart_Read(device, buffer, 0, &count), kHidUartInvalidRequestLength);
    EXPECT_EQ(HidUart_Read(device, buffer, kHidUartMaxReadSize + 1, &count),
              kHidUartInvalidRequestLength);
}

// Setting the times on one handle must leave the other at its default of 1000 ms for both
// directions.
TEST_F(HidUartTest, TimeoutsArePerHandleAndDefaultTo1000) {
    AddChip();
    AddChip();
    HidUartDevice a = OpenDevice(0);
    HidUartDevice b = OpenDevice(1);
    uint32_t read = 0, write = 0;
    ASSERT_EQ(HidUart_SetTimeouts(a, 100, 200), kHidUartSuccess);
    ASSERT_EQ(HidUart_GetTimeouts(a, &read, &write), kHidUartSuccess);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(write, 200u);
    ASSERT_EQ(HidUart_GetTimeouts(b, &read, &write), kHidUartSuccess);
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(write, 1000u);
}

// A chip that no longer takes reports: the write gives up after the
// handle's write time-out with the time-out status.
TEST_F(HidUartTest, StalledChipTimesTheWriteOut) {
    VirtualCp2110& chip = AddChip();
    HidUartDevice device = OpenAt9600();
    // 100 bytes need two reports, 63 and 37. The stall already holds up the first, so nothing
    // counts as written.
    const Bytes frame(100, 0x42);
    uint32_t written = 99;
    chip.Device()->StallWrites(true);
    EXPECT_EQ(HidUart_Write(device, frame.data(), 100, &written), kHidUartWriteTimedOut);
    EXPECT_EQ(written, 0u);
    // The time-out must not spoil the handle: the same write goes through once the chip takes
    // reports again.
    chip.Device()->StallWrites(false);
    EXPECT_EQ(HidUart_Write(device, frame.data(), 100, &written), kHidUartSuccess);
    EXPECT_EQ(written, 100u);
}

TEST_F(HidUartTest, UnplugMidReadFailsEveryCallWithoutCrashing) {
    VirtualCp2110& chip = AddChip();
    HidUartDevice device = OpenAt9600(3'600'000);  // only the unplug can end the read
    auto reader = std::async(std::launch::async, [&] {
        Bytes buffer(1024);
        uint32_t count = 0;
        return HidUart_Read(device, buffer.data(), 1024, &count);
    });
    // Gives the reader time to be waiting inside the call when the chip goes away.
    std::this_thread::sleep_for(20ms);
    chip.Unplug();
    ASSERT_EQ(reader.wait_for(kGuard), std::future_status::ready);
    // Told apart from other read errors: the caller treats it as the removal.
    EXPECT_EQ(reader.get(), kHidUartDeviceNotFound);

    uint8_t byte = 0;
    uint32_t count = 0;
    uint32_t baud = 0;
    uint8_t dataBits, parity, stopBits, flow;
    // The handle outlives the device: calls that need the chip fail with an error of their own
    // kind, while cancelling and closing still succeed. After the close the handle is unknown, and
    // the same calls report an invalid device object.
    EXPECT_EQ(HidUart_Write(device, &byte, 1, &count), kHidUartWriteError);
    EXPECT_EQ(HidUart_GetUartConfig(device, &baud, &dataBits, &parity, &stopBits, &flow),
              kHidUartDeviceIoFailed);
    EXPECT_EQ(HidUart_SetUartConfig(device, 9600, 3, 0, 0, 0), kHidUartDeviceIoFailed);
    EXPECT_EQ(HidUart_CancelIo(device), kHidUartSuccess);
    EXPECT_EQ(HidUart_Close(device), kHidUartSuccess);
    Forget(device);
    EXPECT_EQ(HidUart_Close(device), kHidUartInvalidDeviceObject);
    EXPECT_EQ(HidUart_Write(device, &byte, 1, &count), kHidUartInvalidDeviceObject);
}

// A read that needs several reports sleeps through the first ones and
// ends as the report that completes it arrives, long before its time-out.
TEST_F(HidUartTest, AReadEndsWithTheReportThatCompletesIt) {
    // The read asks for 100 bytes. 63 + 37 meets that exactly; 40 + 40 + 40 passes it within the
    // third report, with 20 bytes to spare.
    const struct {
        const char* name;
        std::vector<size_t> reports;  // data bytes of each report, in order
    } cases[] = {
        {"full reports", {63, 37}},
        {"short reports", {40, 40, 40}},
    };
    for (const auto& c : cases) {
        AddChip();
        HidUartDevice device = OpenAt9600(3'600'000);
        auto read = std::async(std::launch::async, [&] {
            Bytes buffer(100);
            uint32_t count = 0;
            const HidUartStatus status = HidUart_Read(device, buffer.data(), 100, &count);
            // Cut to the reported count, so a read that ended early shows as a shorter result.
            return std::make_pair(status, Bytes(buffer.begin(), buffer.begin() + count));
        });
        std::this_thread::sleep_for(20ms);
        Bytes sent;
        for (const size_t length : c.reports) {
            // The braces make a vector with one element, the length, which leads the data in the
            // report. The report is then queued on the device directly, without passing through
            // the meter.
            Bytes report{static_cast<uint8_t>(length)};
            for (size_t i = 0; i < length; ++i) {
                // Each byte is its position in the whole stream, from 0 up to 119 at most, so a
                // gap between reports would show.
                report.push_back(static_cast<uint8_t>(sent.size()));
                sent.push_back(report.back());
            }
            ASSERT_TRUE(chips_.back()->Device()->QueueInput(report)) << c.name;
        }
        ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready) << c.name;
        const auto [status, got] = read.get();
        EXPECT_EQ(status, kHidUartSuccess) << c.name;
        EXPECT_EQ(got, Bytes(sent.begin(), sent.begin() + 100)) << c.name;
        HidUart_Close(device);
        Forget(device);
        // With this chip gone, the one added in the next round is again number 0, which OpenAt9600
        // opens.
        chips_.back()->Unplug();
    }
}

TEST_F(HidUartTest, CloseAndCancelEndAWaitingRead) {
    AddChip();
    HidUartDevice device = OpenAt9600(3'600'000);
    // Nothing is written to the meter, so no echo comes and the read can end just by cancel or
    // close.
    auto read = [&] {
        return std::async(std::launch::async, [&] {
            Bytes buffer(16);
            uint32_t count = 0;
            return HidUart_Read(device, buffer.data(), 16, &count);
        });
    };
    auto cancelled = read();
    std::this_thread::sleep_for(20ms);
    // Cancelling ends the waiting read but keeps the handle open, which the second read then uses.
    ASSERT_EQ(HidUart_CancelIo(device), kHidUartSuccess);
    ASSERT_EQ(cancelled.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), kHidUartReadError);

    auto closed = read();
    std::this_thread::sleep_for(20ms);
    // Closing from this thread must wake the read in the other one, and it returns the same status
    // as a cancelled read.
    ASSERT_EQ(HidUart_Close(device), kHidUartSuccess);
    Forget(device);
    ASSERT_EQ(closed.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(closed.get(), kHidUartReadError);
    EXPECT_EQ(chips_[0]->Device()->OpenHandleCount(), 0u);
}

TEST_F(HidUartTest, ReadAndWriteRunTogetherOnOneHandle) {
    AddChip();
    HidUartDevice device = OpenAt9600(2000);
    Bytes sent(500);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i);
    auto reader = std::async(std::launch::async, [&] {
        Bytes got(sent.size());
        uint32_t count = 0;
        HidUart_Read(device, got.data(), uint32_t(got.size()), &count);
        got.resize(count);
        return got;
    });
    // Ten writes of 50 bytes go out while a single read of 500 is pending on the handle. A write
    // that had to wait for the read would stall, as the read lives on the echo of these writes.
    for (size_t at = 0; at < sent.size(); at += 50) {
        uint32_t written = 0;
        ASSERT_EQ(HidUart_Write(device, sent.data() + at, 50, &written), kHidUartSuccess);
    }
    ASSERT_EQ(reader.wait_for(kGuard), std::future_status::ready);
    // The reader's status is not checked, since a short read is cut to its count and fails here.
    EXPECT_EQ(reader.get(), sent);
}

TEST_F(HidUartTest, UnknownDeviceObjectsAreRefused) {
    // No open ever returned this value, and it points at no object, so the library has to
    // recognise it as unknown without reading through it.
    const auto bogus = reinterpret_cast<HidUartDevice>(uintptr_t(0xDEAD));
    uint32_t value = 0;
    uint8_t byte = 0;
    EXPECT_EQ(HidUart_SetTimeouts(bogus, 1, 1), kHidUartInvalidDeviceObject);
    EXPECT_EQ(HidUart_Read(bogus, &byte, 1, &value), kHidUartInvalidDeviceObject);
    EXPECT_EQ(HidUart_CancelIo(bogus), kHidUartInvalidDeviceObject);
    EXPECT_EQ(HidUart_Close(nullptr), kHidUartInvalidDeviceObject);
}

}  // namespace
}  // namespace ohmwise::platform::cp2110
