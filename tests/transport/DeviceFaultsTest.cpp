// The device layer under faults: closes from inside hand-overs and nested
// event loops, reads that say the device is gone, a device that is not yet
// configured, stalled writes, configurations that fail; and the selector
// making both backends without any setup.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/cp2110/Cp2110Reports.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/transport/TransportFixture.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

using sim::chips::VirtualBrisk;
using sim::chips::VirtualCp2110;

THIDDeviceInfo Record(const std::string& path) {
    THIDDeviceInfo info;
    info.DevicePath = UpperCase(path);
    info.VendorID = 1;
    info.ProductID = 2;
    return info;
}

// --- closing from inside hand-overs ----------------------------------------

// A handler that opens a modal dialog (a nested event loop) in which the
// device gets closed: the read thread's synchroniser must outlive the
// hand-over that is still on the stack underneath.
TEST(DeviceClose, InsideANestedEventLoopOfAHandlerFreesNothingUnderTheHandOver) {
    FakeBackend device(1, 2);
    int closed = 0;
    int chunks = 0;
    device.OnClosed = [&](QObject*) { ++closed; };
    device.OnReadyRead = [&](const uint8_t*, int32_t) {
        if (++chunks > 1) return;
        QEventLoop modal;
        QTimer::singleShot(0, [&] { device.Close(); });
        QTimer::singleShot(60, &modal, &QEventLoop::quit);
        modal.exec();
    };
    ASSERT_TRUE(device.Open(Record("a")));
    ASSERT_TRUE(WaitUntil([&] { return closed == 1; }));
    ProcessFor(std::chrono::milliseconds(100));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(device.Actived());
    // And it opens again.
    ASSERT_TRUE(device.Open(Record("a")));
    ASSERT_TRUE(WaitUntil([&] { return chunks > 3; }));
}

// Close waits for the read thread and serves its pending hand-over; the
// handler closes the device too. One close, one OnClosed.
TEST(DeviceClose, ACloseFromAHandOverServedInsideCloseFiresOnClosedOnce) {
    for (int round = 0; round < 20; ++round) {
        FakeBackend device(1, 2);
        int closed = 0;
        device.OnClosed = [&](QObject*) { ++closed; };
        device.OnReadyRead = [&](const uint8_t*, int32_t) { device.Close(); };
        ASSERT_TRUE(device.Open(Record("a")));
        ASSERT_TRUE(WaitUntil([&] { return device.reads.load() > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a hand-over waits now
        device.Close();
        ProcessFor(std::chrono::milliseconds(5));
        EXPECT_EQ(closed, 1) << "round " << round;
        EXPECT_EQ(device.chipCloses, 1) << "round " << round;
    }
}

// --- a read that says the device is gone -------------------------------------

// No notice comes (the hot-plug monitor could not start or lost it): the
// failing read closes the device and reports the removal, once.
TEST(DeviceGone, AReadThatFindsTheDeviceGoneIsItsRemovalOnce) {
    FakeBackend device(1, 2);
    std::vector<std::string> events;
    device.OnClosed = [&](QObject*) { events.push_back("closed"); };
    device.OnRemoved = [&](const THIDDeviceInfo& info) {
        events.push_back("removed " + info.DevicePath);
    };
    ASSERT_TRUE(device.Open(Record("vhid:nowhere")));
    device.gone = true;
    ASSERT_TRUE(WaitUntil([&] { return events.size() >= 2; }));
    ProcessFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events, (std::vector<std::string>{"closed", "removed VHID:NOWHERE"}));
    EXPECT_FALSE(device.Actived());
    const int reads = device.reads.load();
    ProcessFor(std::chrono::milliseconds(30));
    EXPECT_EQ(device.reads.load(), reads) << "the read thread must have ended";
}

// Both the notice and the failing read tell of the unplug of a real backend:
// whichever comes first reports it.
TEST(DeviceGone, TheNoticeAndTheFailingReadTogetherReportOneRemoval) {
    const struct {
        const char* chip;
        bool brisk;
    } cases[] = {{"CP2110", false}, {"Brisk", true}};
    for (const auto& c : cases) {
        VirtualBusScope scope;
        VirtualBrisk brisk(std::make_shared<sim::StandInMeter>(),
                           VirtualBrisk::Options{.path = "vhid:cable"});
        VirtualCp2110 cp2110(std::make_shared<sim::StandInMeter>(),
                             VirtualCp2110::Options{.path = "vhid:cable"});
        sim::chips::MeterPort* cable =
            c.brisk ? static_cast<sim::chips::MeterPort*>(&brisk) : &cp2110;
        ASSERT_TRUE(cable->Plug(scope.Bus()));
        TDeviceSelector selector;
        std::vector<std::string> events;
        selector.OnClosed = [&](QObject*) { events.push_back("closed"); };
        selector.OnRemoved = [&](const THIDDeviceInfo&) { events.push_back("removed"); };
        ASSERT_TRUE(selector.Open()) << c.chip;
        cable->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return events.size() >= 2; })) << c.chip;
        scope.Bus().DrainNotices();
        ProcessFor(std::chrono::milliseconds(50));
        EXPECT_EQ(events, (std::vector<std::string>{"closed", "removed"})) << c.chip;
    }
}

// --- the reader before the device is active ------------------------------------

class SlowToConfigure : public FakeBackend {
public:
    using FakeBackend::FakeBackend;
    bool SetPortConfig(uint32_t, uint32_t, uint32_t) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }
    std::atomic<long> attempts{0};

protected:
    bool ChipOpen() const override {
        ++const_cast<SlowToConfigure*>(this)->attempts;
        return FakeBackend::ChipOpen();
    }
};

// While the port is configured (0.7 s and more for a Brisk cable) the read
// thread has nothing to read: it waits between attempts instead of spinning.
TEST(DeviceReader, WaitsWhileTheDeviceIsNotYetActive) {
    SlowToConfigure device(1, 2);
    device.silent = true;
    ASSERT_TRUE(device.Open(Record("a")));
    // 300 ms at one attempt per pause; a spinning loop makes millions.
    EXPECT_LT(device.attempts.load(), 300);
    EXPECT_GT(device.attempts.load(), 0);
}

// --- the selector's own backends, stalled writes, failed configurations ------

class RealCables : public ::testing::Test {
protected:
    std::unique_ptr<VirtualBrisk> PlugBrisk(VirtualBrisk::Options options = {}) {
        options.path = "vhid:brisk";
        auto chip = std::make_unique<VirtualBrisk>(std::make_shared<sim::StandInMeter>(), options);
        EXPECT_TRUE(chip->Plug(scope.Bus()));
        return chip;
    }
    std::unique_ptr<VirtualCp2110> PlugCp2110() {
        auto chip = std::make_unique<VirtualCp2110>(std::make_shared<sim::StandInMeter>(),
                                                    VirtualCp2110::Options{.path = "vhid:cp2110"});
        EXPECT_TRUE(chip->Plug(scope.Bus()));
        return chip;
    }

    VirtualBusScope scope;
    TDeviceSelector selector;  // no factory: the console's own backends
};

TEST_F(RealCables, ASelectorWithoutSetupOpensEitherChip) {
    {
        auto brisk = PlugBrisk();
        ASSERT_TRUE(selector.Open());
        EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMBrisk);
        EXPECT_NE(dynamic_cast<TBrisk*>(selector.Device()), nullptr);
        selector.Close();
    }
    auto cp2110 = PlugCp2110();
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMCP2110);
    EXPECT_NE(dynamic_cast<TCP2110*>(selector.Device()), nullptr);
}

// A chip that stops taking reports: each write gives up after the write
// time-out instead of holding the window for the kernel's USB time-out.
TEST_F(RealCables, AStalledChipFailsTheWriteWithinItsTimeOut) {
    selector.FWriteTimeout = 30;
    const std::vector<uint8_t> frame(40, 0x55);
    for (bool brisk : {false, true}) {
        std::unique_ptr<VirtualBrisk> briskCable;
        std::unique_ptr<VirtualCp2110> cp2110Cable;
        sim::chips::MeterPort* cable = nullptr;
        if (brisk) {
            briskCable = PlugBrisk();
            cable = briskCable.get();
        } else {
            cp2110Cable = PlugCp2110();
            cable = cp2110Cable.get();
        }
        ASSERT_TRUE(selector.Open()) << brisk;
        ASSERT_TRUE(selector.Write(frame.data(), 40)) << brisk;
        cable->Device()->StallWrites(true);
        EXPECT_FALSE(selector.Write(frame.data(), 40)) << brisk;
        EXPECT_TRUE(selector.Actived()) << brisk;
        cable->Device()->StallWrites(false);
        EXPECT_TRUE(selector.Write(frame.data(), 40)) << brisk;
        selector.Close();
        cable->Unplug();
    }
}

TEST_F(RealCables, ABriskCableOpensAlthoughItsConfigurationCannotBeRead) {
    VirtualBrisk::Options options;
    // The chip refuses the command that selects a part of its block.
    options.outputFilter = [](std::span<const uint8_t> report) {
        return !(report.size() > 1 && report[1] == 0xA0);
    };
    auto chip = PlugBrisk(options);
    const auto before = chip->Config();
    int opened = 0;
    selector.OnOpened = [&](QObject*) { ++opened; };
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(selector.Actived());
    EXPECT_EQ(chip->Config(), before) << "a block that was not read is not written";
}

// A CP2110 that opens but refuses its UART configuration report.
class NoUartConfig : public hid::VirtualDeviceBehaviour {
public:
    hid::IoResult GetFeature(std::span<uint8_t> report) override {
        if (report[0] != platform::cp2110::kVersionReport || report.size() < 3) {
            return hid::IoResult::Fail(hid::HidError::NotSupported);
        }
        report[1] = platform::cp2110::kPartCp2110;
        report[2] = 1;
        return hid::IoResult::Done(3);
    }
    hid::IoResult SetFeature(std::span<const uint8_t> report) override {
        if (report[0] == platform::cp2110::kUartEnableReport)
            return hid::IoResult::Done(report.size());
        return hid::IoResult::Fail(hid::HidError::NotSupported);
    }
};

TEST_F(RealCables, ACp2110WhoseConfigurationFailsIsReleasedWithoutAnEvent) {
    hid::VirtualDeviceSpec spec;
    spec.path = "vhid:stubborn";
    spec.vendorId = platform::cp2110::kVendorId;
    spec.productId = platform::cp2110::kProductId;
    spec.reportDescriptor = VirtualCp2110::ReportDescriptor();
    auto device = scope.Bus().Plug(spec, std::make_shared<NoUartConfig>());
    ASSERT_NE(device, nullptr);
    int events = 0;
    selector.OnOpened = [&](QObject*) { ++events; };
    selector.OnClosed = [&](QObject*) { ++events; };
    EXPECT_FALSE(selector.Open());
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(selector.Actived());
    EXPECT_EQ(selector.Device(), nullptr);
    EXPECT_EQ(device->OpenHandleCount(), 0u) << "the handle must be given back";
    // Nothing is left that keeps the chip: another program may open it.
    const int handle = scope.Bus().Open("vhid:stubborn", hid::OpenMode::Exclusive);
    EXPECT_GE(handle, 0);
    scope.Bus().Close(handle);
}

}  // namespace
}  // namespace ohmwise::transport::testing
