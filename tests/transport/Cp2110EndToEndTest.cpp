// The CP2110 backend on the virtual bus, with the virtual chip and the
// stand-in meter at the far end: real threads, a Qt event loop, the receive
// path of the console.
#include <gtest/gtest.h>

#include "link/LinkFrame.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/session/ReceiveFixture.h"
#include "tests/transport/TransportFixture.h"
#include "transport/CP2110.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

using sim::chips::VirtualCp2110;

// Wires the selector to the receive path as the console would. Chunks from the cable go into core
// as they arrive, and frames are counted only when a test calls the tick, so chunks and liveFrames
// advance separately.
class Cp2110EndToEnd : public ::testing::Test {
protected:
    Cp2110EndToEnd() {
        selector.OnOpened = [this](QObject*) { events.push_back("opened"); };
        selector.OnClosed = [this](QObject*) { events.push_back("closed"); };
        selector.OnRemoved = [this](const THIDDeviceInfo&) { events.push_back("removed"); };
        selector.OnReadyRead = [this](const uint8_t* data, int32_t len) {
            // One chunk delivered on another thread turns the flag false for the rest of the test,
            // as later good chunks cannot set it back.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            ++chunks;
            core.Receive(data, len);
        };
        core.SetHandler(2, [this] { ++liveFrames; });
        // Stands in for the dialog: dialogAnswer is an index into the list of the model asked for.
        // With two cables 0 and 1 pick one, while -1 or 2 returns no path, as if nothing had been
        // chosen.
        selector.SetSelectDialogRunner([this](TDeviceSelector& s, const TDeviceChoice& choice) {
            ++dialogs;
            lastChoice = choice;
            auto list = s.GetDevices(static_cast<TDeviceModel>(choice.ModelIndex));
            if (dialogAnswer < 0 || dialogAnswer >= static_cast<int>(list.size())) {
                return std::optional<std::string>();
            }
            return std::optional<std::string>(list[static_cast<size_t>(dialogAnswer)].DevicePath);
        });
    }
    // Closing here, in the destructor's body, lets OnClosed run while events still exists; the
    // members declared after selector are destroyed before it.
    ~Cp2110EndToEnd() override { selector.Close(); }

    std::unique_ptr<VirtualCp2110> Cable(const std::string& path,
                                         sim::StandInMeterOptions meter = {}) {
        VirtualCp2110::Options options;
        options.path = path;
        auto chip =
            std::make_unique<VirtualCp2110>(std::make_shared<sim::StandInMeter>(meter), options);
        // ASSERT_TRUE needs a function that returns void, so a failed plug is only recorded here
        // and the caller still gets its chip.
        EXPECT_TRUE(chip->Plug(scope.Bus()));
        return chip;
    }

    // Writes the start-stream command and waits for live readings to be
    // taken out of the queue by the frame tick.
    bool StreamAndDecode(int frames) {
        const auto start = link::BuildFrame({0x0A, 0x01});
        if (!selector.Write(start.data(), static_cast<int32_t>(start.size()))) return false;
        // The target counts from the frames already seen, so the helper works again after a
        // reconnect: with 3 counted and 2 asked for, it waits for 5.
        const int target = liveFrames + frames;
        return WaitUntil([&] {
            core.pump.tmr1Timer();
            return liveFrames >= target;
        });
    }

    // Declared first and so destroyed last: the bus outlives the selector that has devices open on
    // it.
    VirtualBusScope scope;
    TDeviceSelector selector;
    link::testing::ReceiveRig core;
    std::vector<std::string> events;
    int chunks = 0;
    int liveFrames = 0;
    bool onMainThread = true;
    int dialogs = 0;
    int dialogAnswer = 0;
    TDeviceChoice lastChoice;
};

TEST_F(Cp2110EndToEnd, TheOnlyCableOpensAtNineThousandSixHundredAndStreams) {
    auto chip = Cable("vhid:cp2110-a");
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(events, std::vector<std::string>{"opened"});
    EXPECT_TRUE(chip->UartEnabled());
    EXPECT_EQ(chip->Config().baudRate, 9600u);

    ASSERT_TRUE(StreamAndDecode(5));
    EXPECT_TRUE(onMainThread);
    // onMainThread starts out true and would stay so if nothing arrived; this shows that the check
    // above really ran.
    EXPECT_GT(chunks, 0);
}

TEST_F(Cp2110EndToEnd, OnlyTheBaudRateOfTheChipsConfigurationChanges) {
    auto chip = Cable("vhid:cp2110-a");
    // Give the chip a character format of its own before the console opens it.
    HidUartDevice handle = nullptr;
    ASSERT_EQ(HidUart_Open(&handle, 0, 0x10C4, 0xEA80), kHidUartSuccess);
    // None of these may be lost when the console opens the chip, except 19200, which must give way
    // to 9600. A backend that wrote a whole configuration of its own would fail here.
    ASSERT_EQ(HidUart_SetUartConfig(handle, 19200, kHidUartSevenDataBits, kHidUartOddParity,
                                    kHidUartLongStopBit, kHidUartRtsCtsFlowControl),
              kHidUartSuccess);
    HidUart_Close(handle);

    ASSERT_TRUE(selector.Open());
    const auto config = chip->Config();
    EXPECT_EQ(config.baudRate, 9600u);
    EXPECT_EQ(config.dataBits, kHidUartSevenDataBits);
    EXPECT_EQ(config.parity, kHidUartOddParity);
    EXPECT_EQ(config.stopBits, kHidUartLongStopBit);
    EXPECT_EQ(config.flowControl, kHidUartRtsCtsFlowControl);
}

TEST_F(Cp2110EndToEnd, TwoCablesAskAndTheChosenOneOpens) {
    auto a = Cable("vhid:cp2110-a");
    auto b = Cable("vhid:cp2110-b");
    // Picks the second entry, so a selector that simply took the first cable would open the wrong
    // path.
    dialogAnswer = 1;
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(lastChoice.ModelEnabled);
    EXPECT_EQ(lastChoice.ModelIndex, 1);
    // The cable was plugged in with a lower-case path; the selector reports it in upper case.
    EXPECT_EQ(selector.ActiveDevice().DevicePath, "VHID:CP2110-B");
    EXPECT_EQ(b->Config().baudRate, 9600u);
    EXPECT_NE(a->Config().baudRate, 9600u);
    ASSERT_TRUE(StreamAndDecode(2));
}

TEST_F(Cp2110EndToEnd, PullingTheCableClosesThenReportsAndReconnectingWorks) {
    auto chip = Cable("vhid:cp2110-a");
    ASSERT_TRUE(selector.Open());
    ASSERT_TRUE(StreamAndDecode(2));
    chip->Unplug();
    // Opened is already in the list, so three entries mean that both closed and removed have come.
    // The order is checked afterwards.
    ASSERT_TRUE(WaitUntil([&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "closed", "removed"}));
    EXPECT_FALSE(selector.Actived());
    const uint8_t byte = 0;
    EXPECT_FALSE(selector.Write(&byte, 1));

    // The same chip and the same selector are used again, which shows that the removal left
    // neither of them unusable.
    ASSERT_TRUE(chip->Plug(scope.Bus()));
    ASSERT_TRUE(selector.Open());
    ASSERT_TRUE(StreamAndDecode(2));
}

TEST_F(Cp2110EndToEnd, OpeningAPathThatVanishedFails) {
    auto chip = Cable("vhid:cp2110-a");
    const auto list = selector.GetDevices(TDeviceModel::DMCP2110);
    ASSERT_EQ(list.size(), 1u);
    chip->Unplug();
    // The record was good when it was listed but is stale now. The open must fail without firing
    // any callback, as nothing was opened that could be closed.
    EXPECT_FALSE(selector.Open(list[0]));
    EXPECT_TRUE(events.empty());
}

TEST_F(Cp2110EndToEnd, WriteFailsCleanlyOnceTheCableIsGone) {
    auto chip = Cable("vhid:cp2110-a");
    ASSERT_TRUE(selector.Open());
    chip->Unplug();
    // Before the removal notice has closed the backend, writes fail quietly.
    const auto frame = link::BuildFrame({0x0A, 0x01});
    EXPECT_FALSE(selector.Write(frame.data(), static_cast<int32_t>(frame.size())));
    ASSERT_TRUE(WaitUntil([&] { return !selector.Actived(); }));
}

TEST_F(Cp2110EndToEnd, AFloodingMeterNeitherHangsNorLosesTheQueueLimit) {
    sim::StandInMeterOptions meter;
    meter.streamPeriod = std::chrono::milliseconds(1);
    meter.streamBurstLimit = 100;
    auto chip = Cable("vhid:cp2110-a", meter);
    ASSERT_TRUE(selector.Open());
    const auto start = link::BuildFrame({0x0A, 0x01});
    ASSERT_TRUE(selector.Write(start.data(), static_cast<int32_t>(start.size())));
    // The main thread ticks slower than the meter sends: chunks are refused
    // while the queue is over its limit, and the queue stays bounded.
    int maxQueue = 0;
    WaitUntil(
        [&] {
            core.pump.tmr1Timer();
            maxQueue = std::max(maxQueue, core.assembler.FReciveSL.Count());
            return chunks > 20;
        },
        std::chrono::seconds(10));
    EXPECT_GT(chunks, 20);
    // A chunk that arrives just below the limit is still taken whole, so the queue may overshoot;
    // the 1024 leaves room for that.
    EXPECT_LE(maxQueue, link::FrameAssembler::kQueueLimit + 1024);
    // The meter was not told to stop, so the close has to work without a stop command.
    selector.Close();
    EXPECT_FALSE(selector.Actived());
}

TEST_F(Cp2110EndToEnd, TwoHundredOpenCloseCycles) {
    auto chip = Cable("vhid:cp2110-a");
    int opened = 0, closed = 0;
    selector.OnOpened = [&](QObject*) { ++opened; };
    selector.OnClosed = [&](QObject*) { ++closed; };
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(selector.Open()) << "cycle " << i;
        selector.Close();
    }
    EXPECT_EQ(opened, 200);
    EXPECT_EQ(closed, 200);
    // A handle lost in each cycle would leave 200 open here, even though both event counts were
    // right.
    EXPECT_EQ(chip->Device()->OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace ohmwise::transport::testing
