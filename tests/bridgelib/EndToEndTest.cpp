// The library, the virtual chip and the stand-in meter together, the way the
// console's backend uses them: set the chip's baud rate through the
// configuration block, start the stream, read live readings back.

#include <cstring>

#include "bridgelib/BriskDLL.h"
#include "bridgelib/Library.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

const Bytes kStartStream = {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00};

// Whether `bytes` hold a live-reading frame: AB CD, a length, command 02.
bool HasLiveReading(const Bytes& bytes) {
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] == 0xAB && bytes[i + 1] == 0xCD && bytes[i + 4] == 0x02) return true;
    }
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_shared<hid::VirtualHidBus>();
        previous_ = hid::InstallBus(bus_);
        chip_ = std::make_unique<VirtualBrisk>(std::make_shared<sim::StandInMeter>());
        ASSERT_TRUE(chip_->Plug(*bus_));
        handle_ = BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId);
        ASSERT_NE(handle_, BRISK_INVALID_HANDLE);
        ASSERT_EQ(BriskSetTimeOut(handle_, 100, 100), 1);
    }
    void TearDown() override {
        if (handle_ != BRISK_INVALID_HANDLE) {
            EXPECT_EQ(BriskCloseDevice(handle_), 1);
        }
        chip_.reset();
        hid::InstallBus(previous_);
    }

    void SetBaudRate(uint32_t baud) {
        BriskConfigBlock block;
        ASSERT_EQ(BriskGetCFG(handle_, &block), 1);
        for (int i = 0; i < 4; ++i) block.bytes[6 + i] = uint8_t(baud >> (24 - 8 * i));
        ASSERT_EQ(BriskSetCFG(handle_, block), 1);
    }

    // Sends the start-stream frame and collects what comes back for up to
    // `reads` reads, stopping at the first live reading.
    Bytes StartStreamAndListen(int reads) {
        EventFd event;
        EXPECT_EQ(
            BriskWriteData(handle_, kStartStream.data(), uint32_t(kStartStream.size()), event.fd()),
            1);
        Bytes received;
        for (int i = 0; i < reads && !HasLiveReading(received); ++i) {
            uint8_t buffer[BRISK_MAX_REPORT_DATA];
            uint32_t count = 0;
            EXPECT_EQ(BriskReadData(handle_, buffer, &count, event.fd()), 1);
            received.insert(received.end(), buffer, buffer + count);
        }
        return received;
    }

    std::shared_ptr<hid::VirtualHidBus> bus_;
    std::shared_ptr<hid::HidBus> previous_;
    std::unique_ptr<VirtualBrisk> chip_;
    BriskHandle handle_ = BRISK_INVALID_HANDLE;
};

TEST_F(EndToEnd, At9600TheMeterStreamsLiveReadings) {
    SetBaudRate(9600);
    ASSERT_EQ(chip_->BaudRate(), 9600u);
    EXPECT_TRUE(HasLiveReading(StartStreamAndListen(50)));
}

TEST_F(EndToEnd, AtTheFactoryRateTheMeterHearsOnlyNoise) {
    EXPECT_FALSE(HasLiveReading(StartStreamAndListen(5)));
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
