// The Brisk backend through the library, on the virtual bus with the virtual
// Brisk chip and the stand-in meter; and the choice between both chips.
#include <gtest/gtest.h>

#include <mutex>

#include "link/LinkFrame.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/session/ReceiveFixture.h"
#include "tests/transport/TransportFixture.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

using sim::chips::VirtualBrisk;

// Plugs virtual cables into a bus of its own and drives the real selector against them. Bytes the
// selector reads go into the receive core, which counts the frames put together again, while the
// chip's output filter records how the selector cut up what it wrote. A test plugs its cables
// first and opens the selector afterwards. When the choice between cables is put to the runner, it
// notes the choice and what was on offer, then returns the answer the test stored beforehand.
class BriskEndToEnd : public ::testing::Test {
protected:
    BriskEndToEnd() {
        selector.OnOpened = [this](QObject*) { ++opened; };
        selector.OnReadyRead = [this](const uint8_t* data, int32_t len) {
            core.Receive(data, len);
        };
        core.SetHandler(2, [this] { ++liveFrames; });
        selector.SetSelectDialogRunner([this](TDeviceSelector& s, const TDeviceChoice& choice) {
            choices.push_back(choice);
            offered[0] = s.GetDevices(TDeviceModel::DMBrisk);
            offered[1] = s.GetDevices(TDeviceModel::DMCP2110);
            return answer;
        });
    }
    // Closes while the counters and the core that the callbacks use still exist; members are
    // destroyed in reverse order, so the core goes before the selector.
    ~BriskEndToEnd() override { selector.Close(); }

    std::unique_ptr<VirtualBrisk> BriskCable(const std::string& path) {
        VirtualBrisk::Options options;
        options.path = path;
        options.outputFilter = [this](std::span<const uint8_t> report) {
            // Data reports carry their byte count in byte 1; commands are A0..A3.
            if (report.size() > 1 && report[1] < 0xA0) {
                std::lock_guard lock(mutex);
                pieces.push_back(report[1]);
            }
            return true;
        };
        auto chip = std::make_unique<VirtualBrisk>(std::make_shared<sim::StandInMeter>(), options);
        // A fatal assertion cannot be used in a function that returns a value, so a failed plug is
        // reported here and the test still gets its chip.
        EXPECT_TRUE(chip->Plug(scope.Bus()));
        return chip;
    }

    std::vector<uint8_t> Pieces() {
        std::lock_guard lock(mutex);
        return pieces;
    }

    // Declared first and so destroyed last: the bus scope outlives the selector.
    VirtualBusScope scope;
    TDeviceSelector selector;
    link::testing::ReceiveRig core;
    int opened = 0;
    int liveFrames = 0;
    std::vector<TDeviceChoice> choices;
    std::vector<THIDDeviceInfo> offered[2];
    // Empty until a test sets it, which must happen before Open().
    std::optional<std::string> answer;
    std::mutex mutex;
    std::vector<uint8_t> pieces;
};

TEST_F(BriskEndToEnd, TheOnlyBriskCableOpensAtNineThousandSixHundredAndStreams) {
    auto chip = BriskCable("vhid:brisk");
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMBrisk);
    const auto block = chip->Config();
    EXPECT_EQ((std::vector<uint8_t>(block.begin() + 6, block.begin() + 10)),
              (std::vector<uint8_t>{0x00, 0x00, 0x25, 0x80}));  // 9600, most significant first

    const auto start = link::BuildFrame({0x0A, 0x01});
    ASSERT_TRUE(selector.Write(start.data(), static_cast<int32_t>(start.size())));
    // The meter's frames arrive in report-sized pieces and are put together
    // again by the receive queue.
    ASSERT_TRUE(WaitUntil([&] {
        // The test steps the receive timer by hand at each poll; three frames show that the
        // reassembly keeps working past the first one.
        core.pump.tmr1Timer();
        return liveFrames >= 3;
    }));
}

TEST_F(BriskEndToEnd, OnlyTheBaudRateBytesOfTheBlockChange) {
    auto chip = BriskCable("vhid:brisk");
    const auto before = chip->Config();
    // Set before Open(), since opening is what writes the block. 115200 is 0x0001C200, hence the
    // bytes 00 01 C2 00.
    selector.FBaudrate = 115200;
    ASSERT_TRUE(selector.Open());
    auto after = chip->Config();
    EXPECT_EQ((std::vector<uint8_t>(after.begin() + 6, after.begin() + 10)),
              (std::vector<uint8_t>{0x00, 0x01, 0xC2, 0x00}));
    // With the four old rate bytes put back, comparing the whole blocks proves that no other byte
    // moved.
    std::copy(before.begin() + 6, before.begin() + 10, after.begin() + 6);
    EXPECT_EQ(after, before);
}

TEST_F(BriskEndToEnd, WritesGoOutInPiecesOfAtMostThirtyOneBytes) {
    auto chip = BriskCable("vhid:brisk");
    ASSERT_TRUE(selector.Open());
    const struct {
        int length;
        std::vector<uint8_t> pieces;
    } cases[] = {
        {70, {31, 31, 8}},
        {31, {31}},
        {32, {31, 1}},
        {0, {}},
    };
    for (const auto& c : cases) {
        {
            // Drops what opening or the previous case recorded. The lock has a scope of its own
            // because the output filter takes the same mutex during Write().
            std::lock_guard lock(mutex);
            pieces.clear();
        }
        const std::vector<uint8_t> data(static_cast<size_t>(c.length), 0x77);
        // 70 bytes go out as 31 + 31 + 8, and 32 leave a last piece of one byte. An empty write
        // succeeds without sending a data report.
        EXPECT_TRUE(selector.Write(data.data(), c.length));
        EXPECT_EQ(Pieces(), c.pieces) << c.length << " bytes";
    }
}

TEST_F(BriskEndToEnd, ABriskAndACp2110CableAreBothOffered) {
    auto brisk = BriskCable("vhid:brisk");
    sim::chips::VirtualCp2110::Options options;
    options.path = "vhid:cp2110";
    sim::chips::VirtualCp2110 cp(std::make_shared<sim::StandInMeter>(), options);
    ASSERT_TRUE(cp.Plug(scope.Bus()));

    // Listed paths are in upper case although the cable was plugged in as "vhid:cp2110", so the
    // answer is too.
    answer = "VHID:CP2110";
    ASSERT_TRUE(selector.Open());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(choices[0].ModelEnabled);
    EXPECT_EQ(choices[0].ModelIndex, 0);
    // One entry in each list: neither cable also shows up under the other model.
    ASSERT_EQ(offered[0].size(), 1u);
    EXPECT_EQ(offered[0][0].DevicePath, "VHID:BRISK");
    ASSERT_EQ(offered[1].size(), 1u);
    EXPECT_EQ(offered[1][0].DevicePath, "VHID:CP2110");
    EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMCP2110);
}

TEST_F(BriskEndToEnd, AnyInterfaceWithTheChipsFeatureReportIsListed) {
    // Another vendor's interface with a 65-byte feature report is a Brisk
    // cable as far as listing goes.
    hid::VirtualDeviceSpec spec;
    spec.path = "vhid:other";
    spec.vendorId = 0x0483;
    spec.productId = 0x5750;
    spec.reportDescriptor = VirtualBrisk::ReportDescriptor();
    scope.Bus().Plug(spec, nullptr);
    const auto list = selector.GetDevices(TDeviceModel::DMBrisk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].DevicePath, "VHID:OTHER");
}

TEST_F(BriskEndToEnd, RepeatedCyclesReleaseTheHandleAndPullingTheCableClosesIt) {
    // Every open rewrites the chip's block (at least 0.7 s of pauses), so the
    // 200-cycle run lives with the library's own tests; here enough cycles to
    // show that each close gives the library handle back.
    constexpr int kCycles = 12;
    auto chip = BriskCable("vhid:brisk");
    int closed = 0;
    selector.OnClosed = [&](QObject*) { ++closed; };
    // At 0.7 s or more for each open, twelve cycles take at least 8.4 s.
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(selector.Open(selector.GetDevices(TDeviceModel::DMBrisk).at(0))) << i;
        selector.Close();
    }
    EXPECT_EQ(closed, kCycles);
    // Asked of the device itself, so a handle left open would show even if the selector had
    // reported each close.
    EXPECT_EQ(chip->Device()->OpenHandleCount(), 0u);

    ASSERT_TRUE(selector.Open());
    // Close() is not called here: the thirteenth OnClosed has to come from the selector noticing
    // the loss, which may take a while, hence the wait.
    chip->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return closed == kCycles + 1; }));
    EXPECT_FALSE(selector.Actived());
}

}  // namespace
}  // namespace ohmwise::transport::testing
