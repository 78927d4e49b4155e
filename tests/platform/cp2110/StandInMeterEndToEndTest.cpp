#include <gtest/gtest.h>

#include "platform/cp2110/HidUart.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"

namespace ohmwise::platform::cp2110 {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kStartStream = {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00};

// Whether `bytes` hold a live-reading frame: AB CD, a length, command 02.
bool HasLiveReading(const Bytes& bytes) {
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] == 0xAB && bytes[i + 1] == 0xCD && bytes[i + 4] == 0x02) return true;
    }
    return false;
}

// The console's way in: a CP2110 cable with the stand-in meter behind it,
// on the process's bus, with the chip pumping on its own thread.
class StandInMeterEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_shared<hid::VirtualHidBus>();
        previous_ = hid::InstallBus(bus_);
        chip_ = std::make_unique<sim::chips::VirtualCp2110>(std::make_shared<sim::StandInMeter>());
        ASSERT_TRUE(chip_->Plug(*bus_));
        ASSERT_EQ(HidUart_Open(&device_, 0, kVendorId, kProductId), kHidUartSuccess);
        ASSERT_EQ(HidUart_SetTimeouts(device_, 100, 100), kHidUartSuccess);
    }
    void TearDown() override {
        if (device_) HidUart_Close(device_);
        chip_.reset();
        hid::InstallBus(previous_);
    }

    // Sends the start-stream frame and collects what comes back for up to
    // `reads` read time-outs, stopping at the first live reading.
    Bytes StartStreamAndListen(int reads) {
        uint32_t count = 0;
        EXPECT_EQ(HidUart_Write(device_, kStartStream.data(), 8, &count), kHidUartSuccess);
        Bytes received;
        for (int i = 0; i < reads && !HasLiveReading(received); ++i) {
            uint8_t buffer[1024];
            const auto status = HidUart_Read(device_, buffer, sizeof buffer, &count);
            EXPECT_TRUE(status == kHidUartSuccess || status == kHidUartReadTimedOut) << status;
            received.insert(received.end(), buffer, buffer + count);
        }
        return received;
    }

    std::shared_ptr<hid::VirtualHidBus> bus_;
    std::shared_ptr<hid::HidBus> previous_;
    std::unique_ptr<sim::chips::VirtualCp2110> chip_;
    HidUartDevice device_ = nullptr;
};

TEST_F(StandInMeterEndToEnd, At9600TheMeterStreamsLiveReadings) {
    uint32_t baud = 0;
    uint8_t dataBits, parity, stopBits, flow;
    ASSERT_EQ(HidUart_GetUartConfig(device_, &baud, &dataBits, &parity, &stopBits, &flow),
              kHidUartSuccess);
    ASSERT_EQ(HidUart_SetUartConfig(device_, 9600, dataBits, parity, stopBits, flow),
              kHidUartSuccess);
    EXPECT_TRUE(HasLiveReading(StartStreamAndListen(50)));
}

TEST_F(StandInMeterEndToEnd, AtThePowerOnRateTheMeterHearsOnlyNoise) {
    EXPECT_FALSE(HasLiveReading(StartStreamAndListen(5)));
}

}  // namespace
}  // namespace ohmwise::platform::cp2110
