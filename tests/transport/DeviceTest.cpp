/*
 * Exercises the device base through a fake backend: opening, chunk delivery, closing and hot-plug
 * reports. The tests install callbacks, open a record, then let the event loop run through
 * WaitUntil or ProcessFor, because a reader thread produces the chunks and the callbacks run on
 * the main thread. That is why the callbacks can write to plain locals without a lock. Where a
 * test expects that nothing happens, it keeps the loop running for a fixed time first, so that a
 * wrong delivery would have had its chance.
 */
#include "transport/Device.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/transport/TransportFixture.h"

namespace ohmwise::transport::testing {
namespace {

// The path is upper-cased because the device's listings and notices carry it that way: a record
// for vhid:cable-a has to match the removal of VHID:CABLE-A. Tests that pass only a path get the
// default IDs, even where their backend was built with 1 and 2.
THIDDeviceInfo Record(const std::string& path, uint16_t vid = 0x10C4, uint16_t pid = 0xEA80) {
    THIDDeviceInfo info;
    info.DevicePath = UpperCase(path);
    info.VendorID = vid;
    info.ProductID = pid;
    return info;
}

TEST(Device, ChunksArriveOnTheMainThreadInOrder) {
    FakeBackend device(0x10C4, 0xEA80);
    std::vector<uint8_t> received;
    bool allOnMain = true;
    const auto mainThread = QThread::currentThread();
    device.OnReadyRead = [&](const uint8_t* data, int32_t len) {
        // The flag can only fall: one chunk on a wrong thread keeps it false, whatever the later
        // chunks do.
        allOnMain = allOnMain && QThread::currentThread() == mainThread;
        received.insert(received.end(), data, data + len);
    };
    int opened = 0;
    device.OnOpened = [&](QObject* sender) {
        EXPECT_EQ(sender, &device);
        ++opened;
    };
    ASSERT_TRUE(device.Open(Record("/dev/hidraw0")));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(device.Actived());
    EXPECT_EQ(device.ActiveDevice().DevicePath, "/DEV/HIDRAW0");
    // 4096 is a lower bound. More chunks may be appended before the loop or Close returns, so the
    // check below runs to the vector's real size.
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= 4096; }));
    device.Close();
    EXPECT_TRUE(allOnMain);
    // The expected stream counts up by one per byte across chunk borders and wraps at 256: byte
    // 255 holds 255, byte 256 holds 0, byte 4095 holds 255 again. The assertion stops at the first
    // mismatch instead of reporting each byte after it.
    for (size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i], static_cast<uint8_t>(i)) << "chunk lost or reordered at " << i;
    }
    // Closing also clears the active record, so a stale path cannot pass for an open device.
    EXPECT_TRUE(device.ActiveDevice().DevicePath.empty());
}

// A second Open is refused, not treated as a switch: the caller has to close first, and the record
// of the first device stays in force.
TEST(Device, OpenWhileActiveChangesNothing) {
    FakeBackend device(1, 2);
    ASSERT_TRUE(device.Open(Record("a")));
    EXPECT_FALSE(device.Open(Record("b")));
    EXPECT_EQ(device.ActiveDevice().DevicePath, "A");
}

TEST(Device, WithoutAutoReadNothingIsDelivered) {
    FakeBackend device(1, 2);
    // Set before Open, so the setting is already in place when the device starts.
    device.SetAutoRead(false);
    int chunks = 0;
    device.OnReadyRead = [&](const uint8_t*, int32_t) { ++chunks; };
    ASSERT_TRUE(device.Open(Record("a")));
    ProcessFor(std::chrono::milliseconds(50));
    EXPECT_EQ(chunks, 0);
}

TEST(Device, SilentChipDeliversNothing) {
    FakeBackend device(1, 2);
    device.silent = true;
    device.readPause = std::chrono::microseconds(500);
    int chunks = 0;
    device.OnReadyRead = [&](const uint8_t*, int32_t) { ++chunks; };
    ASSERT_TRUE(device.Open(Record("a")));
    // 30 ms are 60 times the 500-microsecond pause, so the check does not rest on a single empty
    // read.
    ProcessFor(std::chrono::milliseconds(30));
    EXPECT_EQ(chunks, 0);
}

TEST(Device, ClosingWhileTheReaderDeliversNonStopNeverHangs) {
    // The delay below takes seven values, from 100 to 400 microseconds: round 6 sleeps 100 + 6 *
    // 50 = 400, round 7 starts again at 100. Close therefore meets the reader at different points
    // of its cycle.
    for (int round = 0; round < 200; ++round) {
        FakeBackend device(1, 2);
        int chunks = 0;
        device.OnReadyRead = [&](const uint8_t*, int32_t) { ++chunks; };
        int closed = 0;
        device.OnClosed = [&](QObject*) { ++closed; };
        ASSERT_TRUE(device.Open(Record("a")));
        // Let the reader get into a hand-over that the event loop has not
        // served yet, then close without returning to the loop.
        std::this_thread::sleep_for(std::chrono::microseconds(100 + round % 7 * 50));
        device.Close();
        EXPECT_FALSE(device.Actived());
        // OnClosed has run by the time Close returns; no turn of the event loop is needed in
        // between.
        EXPECT_EQ(closed, 1);
        device.Close();  // a second close does nothing
        EXPECT_EQ(closed, 1);
    }
}

// Close is called here from inside a hand-over, while the reader may still be waiting for that
// same call to return. A Close that insisted on the reader ending first would never finish.
TEST(Device, HandlerThatClosesItsOwnDeviceDoesNotDeadlock) {
    FakeBackend device(1, 2);
    int chunks = 0;
    device.OnReadyRead = [&](const uint8_t*, int32_t) {
        ++chunks;
        device.Close();
    };
    ASSERT_TRUE(device.Open(Record("a")));
    ASSERT_TRUE(WaitUntil([&] { return !device.Actived(); }));
    // Keeps the loop running after the close, so that a chunk still queued would be counted and
    // break the expected 1.
    ProcessFor(std::chrono::milliseconds(20));
    EXPECT_EQ(chunks, 1);
    // The device can be opened again afterwards.
    device.OnReadyRead = [&](const uint8_t*, int32_t) { ++chunks; };
    ASSERT_TRUE(device.Open(Record("a")));
    // The counter still stands at 1 from the first run, so passing 3 takes at least three chunks
    // from the reopened device.
    ASSERT_TRUE(WaitUntil([&] { return chunks > 3; }));
}

// OnOpened must wait until the configuration has succeeded; a listener never hears of a device
// whose Open then returns false.
TEST(Device, FailedConfigurationLeavesNothingRunning) {
    FakeBackend device(1, 2);
    device.configOk = false;
    int opened = 0;
    device.OnOpened = [&](QObject*) { ++opened; };
    EXPECT_FALSE(device.Open(Record("a")));
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(device.Actived());
}

// --- hot-plug --------------------------------------------------------------

class DeviceHotPlug : public ::testing::Test {
protected:
    // The fixture outlives the locals of a test body, so the devices are destroyed while the bus
    // still exists.
    VirtualBusScope scope;
};

TEST_F(DeviceHotPlug, RemovingTheOpenDeviceClosesItBeforeReportingTheRemoval) {
    auto cable = scope.Plug("vhid:cable-a", 0x10C4, 0xEA80);
    FakeBackend device(0x10C4, 0xEA80);
    std::vector<std::string> events;
    device.OnClosed = [&](QObject*) { events.push_back("closed"); };
    device.OnRemoved = [&](const THIDDeviceInfo& info) {
        events.push_back("removed " + info.DevicePath);
        EXPECT_EQ(info.VendorID, 0x10C4);
        EXPECT_EQ(info.ProductID, 0xEA80);
    };
    ASSERT_TRUE(device.Open(Record("vhid:cable-a")));
    cable->Unplug();
    // Waits for the number of events only. The two index checks below then establish the order,
    // and would fail if the removal were reported first.
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0], "closed");
    EXPECT_EQ(events[1], "removed VHID:CABLE-A");
    EXPECT_FALSE(device.Actived());
}

// Two cables with equal IDs differ only in their path, so the path must decide whether a removal
// concerns the open device. The IDs decide only whether it is reported at all.
TEST_F(DeviceHotPlug, RemovingAnotherCableWithTheSameIdsKeepsTheOpenOne) {
    auto a = scope.Plug("vhid:a", 0x10C4, 0xEA80);
    auto b = scope.Plug("vhid:b", 0x10C4, 0xEA80);
    auto other = scope.Plug("vhid:mouse", 0x046D, 0xC077);
    FakeBackend device(0x10C4, 0xEA80);
    std::vector<std::string> removed;
    int closed = 0;
    device.OnClosed = [&](QObject*) { ++closed; };
    device.OnRemoved = [&](const THIDDeviceInfo& info) { removed.push_back(info.DevicePath); };
    ASSERT_TRUE(device.Open(Record("vhid:a")));
    other->Unplug();  // other IDs: not this chip's business
    b->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !removed.empty(); }));
    // The awaited notice has arrived; this lets the remaining ones through, so that a wrongly
    // reported mouse would show up in the comparison below.
    scope.Bus().DrainNotices();
    ProcessFor(std::chrono::milliseconds(20));
    EXPECT_EQ(removed, std::vector<std::string>{"VHID:B"});
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(device.Actived());
}

TEST_F(DeviceHotPlug, ArrivalsOfThisChipAreReported) {
    FakeBackend device(0x10C4, 0xEA80);
    std::vector<THIDDeviceInfo> arrived;
    device.OnArrived = [&](const THIDDeviceInfo& info) { arrived.push_back(info); };
    // Plugged first, so a missing ID filter would put the stick at index 0.
    scope.Plug("vhid:stick", 0x0781, 0x5567);
    scope.Plug("vhid:new", 0x10C4, 0xEA80);
    ASSERT_TRUE(WaitUntil([&] { return !arrived.empty(); }));
    scope.Bus().DrainNotices();
    ProcessFor(std::chrono::milliseconds(20));
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].DevicePath, "VHID:NEW");
    EXPECT_EQ(arrived[0].Product, "Test cable");
    EXPECT_EQ(arrived[0].HardwareID, "HID\\VID_10C4&PID_EA80&REV_0100");
}

TEST_F(DeviceHotPlug, ListsOnlyThisChipsCables) {
    scope.Plug("vhid:one", 0x10C4, 0xEA80);
    scope.Plug("vhid:mouse", 0x046D, 0xC077);
    scope.Plug("vhid:two", 0x10C4, 0xEA80);
    FakeBackend device(0x10C4, 0xEA80);
    // Listing needs no open device; the backend's own IDs select the cables.
    const auto list = device.GetDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].DevicePath, "VHID:ONE");
    EXPECT_EQ(list[1].DevicePath, "VHID:TWO");
}

}  // namespace
}  // namespace ohmwise::transport::testing
