/*
 * Tests the virtual HID bus from both ends, then the composite that joins several buses and the
 * bus installed for the whole process. A test plugs in a device, opens it by path and compares
 * what the host calls return with what the device's behaviour recorded. Input goes the other way:
 * QueueInput puts a report on every handle open at that moment, and Read takes it off one of them.
 * Calls that block run on a second thread while the test body does what should end them. Notices
 * arrive on a thread of the bus, so DrainNotices comes before a look at the collected entries.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "platform/hid/CompositeHidBus.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::platform::hid {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A hang guard for reads that must be woken: they wait far longer than any
// test runs, so only a wake-up can end them.
constexpr auto kForever = std::chrono::hours(1);
// How long a test gives a blocked call to come back after its wake-up. It is far shorter than
// kForever, so a missed wake-up shows as a failed assertion rather than as a read that simply
// timed out.
constexpr auto kWakeGuard = std::chrono::seconds(20);

// Two numbered input reports (1: 3 bytes, 2: 7 bytes), output 1: 4 bytes,
// feature 5: 2 bytes.
Bytes SmallDescriptor() {
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,  //
            0x85, 0x01, 0x95, 0x03, 0x81, 0x02,                    // input 1
            0x85, 0x02, 0x95, 0x07, 0x81, 0x02,                    // input 2
            0x85, 0x01, 0x95, 0x04, 0x91, 0x02,                    // output 1
            0x85, 0x05, 0x95, 0x02, 0xB1, 0x02,                    // feature 5
            0xC0};
}

// With the default empty path the bus picks one itself; tests then ask the device for it with
// Path().
VirtualDeviceSpec Spec(uint16_t vid = 0x1234, uint16_t pid = 0x5678, std::string path = "") {
    VirtualDeviceSpec spec;
    spec.path = std::move(path);
    spec.vendorId = vid;
    spec.productId = pid;
    spec.version = 0x0201;
    spec.manufacturer = "Maker";
    spec.product = "Gadget";
    spec.serialNumber = "SN42";
    spec.indexedString1 = "Maker";
    spec.physName = "bench-1";
    spec.reportDescriptor = SmallDescriptor();
    return spec;
}

// Records what the host sent and answers feature/input requests from a store.
class Recorder : public VirtualDeviceBehaviour {
public:
    // Written and control-channel output reports go to separate lists, so a test can tell which of
    // the two host calls was used.
    IoResult Output(std::span<const uint8_t> r) override { return Keep(&outputs, r); }
    IoResult SetOutputReport(std::span<const uint8_t> r) override {
        return Keep(&controlOutputs, r);
    }
    // Keeps only the latest report, with its number in byte 0, for GetFeature to compare against.
    IoResult SetFeature(std::span<const uint8_t> r) override {
        std::lock_guard lock(mutex);
        feature.assign(r.begin(), r.end());
        return IoResult::Done(r.size());
    }
    IoResult GetFeature(std::span<uint8_t> r) override {
        std::lock_guard lock(mutex);
        // Byte 0 of the caller's buffer says which report is wanted. Before the first SetFeature,
        // or for another number than the stored one, the request is refused.
        if (feature.empty() || feature[0] != r[0]) return IoResult::Fail(HidError::NotSupported);
        // Copies what fits, so a short buffer gets the start of the report and the count says how
        // much that was.
        const size_t n = std::min(r.size(), feature.size());
        std::copy_n(feature.begin(), n, r.begin());
        return IoResult::Done(n);
    }
    IoResult GetInputReport(std::span<uint8_t> r) override {
        // Repeats the number asked for in front of fixed data: a request for report 2 gets 02 AA
        // BB CC.
        const Bytes answer = {r[0], 0xAA, 0xBB, 0xCC};
        const size_t n = std::min(r.size(), answer.size());
        std::copy_n(answer.begin(), n, r.begin());
        return IoResult::Done(n);
    }

    // Public because tests lock it to look at the lists. It must not be held while a request is
    // sent to the bus: the methods above take the same mutex, and the request would not finish.
    std::mutex mutex;
    std::vector<Bytes> outputs, controlOutputs;
    Bytes feature;

private:
    IoResult Keep(std::vector<Bytes>* list, std::span<const uint8_t> r) {
        std::lock_guard lock(mutex);
        list->emplace_back(r.begin(), r.end());
        return IoResult::Done(r.size());
    }
};

class VirtualBusTest : public testing::Test {
protected:
    // Reads one report and cuts the result to its real length, so it compares directly with the
    // bytes queued. 64 bytes are more than the longest report here, and a failed read gives an
    // empty vector with the reason in `error`. With the default wait of 0 it takes only what is
    // already queued.
    Bytes ReadOne(int handle, std::chrono::milliseconds timeout = 0ms, HidError* error = nullptr) {
        Bytes report(64);
        const auto result = bus.Read(handle, report, timeout);
        if (error) *error = result.error;
        report.resize(result.count);
        return report;
    }

    VirtualHidBus bus;
};

TEST_F(VirtualBusTest, EnumerationCarriesIdentityAndCapabilities) {
    auto first = bus.Plug(Spec(0x10C4, 0xEA80), nullptr);
    auto second = bus.Plug(Spec(0xABCD, 0x0001, "custom/path"), nullptr);
    // Devices are listed in the order they were plugged in, which the indices below depend on.
    const auto list = bus.Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, first->Path());
    EXPECT_EQ(list[1].path, "custom/path");
    EXPECT_NE(list[0].path, list[1].path);
    EXPECT_EQ(list[0].vendorId, 0x10C4);
    EXPECT_EQ(list[0].productId, 0xEA80);
    // The three numbers appear as four upper-case hex digits each; the version 0x0201 from Spec
    // becomes 0201.
    EXPECT_EQ(list[0].hardwareId, "HID\\VID_10C4&PID_EA80&REV_0201");
    EXPECT_EQ(list[0].manufacturer, "Maker");
    EXPECT_EQ(list[0].serialNumber, "SN42");
    EXPECT_EQ(list[0].physName, "bench-1");
    // Lengths count the report number and follow the longest report of each kind: inputs have 3
    // and 7 bytes of data, so 1 + 7 = 8; the output has 1 + 4 = 5 and the feature report 1 + 2 =
    // 3.
    EXPECT_EQ(list[0].inputReportLength, 8);
    EXPECT_EQ(list[0].outputReportLength, 5);
    EXPECT_EQ(list[0].featureReportLength, 3);
    EXPECT_TRUE(list[0].numberedReports);
}

TEST_F(VirtualBusTest, DuplicatePathIsRefused) {
    // The returned pointer is dropped at once, yet the device stays plugged in: the path is still
    // taken on the next line.
    ASSERT_TRUE(bus.Plug(Spec(1, 1, "dev/a"), nullptr));
    // Paths are compared without regard to case, so DEV/A collides with dev/a. A refused Plug
    // returns null and leaves the list as it was.
    EXPECT_EQ(bus.Plug(Spec(2, 2, "DEV/A"), nullptr), nullptr);
    EXPECT_EQ(bus.Enumerate().size(), 1u);
}

TEST_F(VirtualBusTest, OpensUpperCasedPathAndRefusesUnknownOnes) {
    auto device = bus.Plug(Spec(1, 1, "vhid:cable-a"), nullptr);
    const int handle = bus.Open("VHID:CABLE-A");
    EXPECT_GE(handle, 0);
    DeviceInfo info;
    ASSERT_EQ(bus.GetInfo(handle, &info), HidError::None);
    // The info keeps the spelling the device was plugged in with, not the one used to open it.
    EXPECT_EQ(info.path, "vhid:cable-a");

    HidError error = HidError::None;
    EXPECT_EQ(bus.Open("vhid:cable-b", OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::NotFound);
}

TEST_F(VirtualBusTest, HandlesAreRealDescriptorsThatNeverCollide) {
    auto device = bus.Plug(Spec(), nullptr);
    const int a = bus.Open(device->Path());
    const int b = bus.Open(device->Path());
    // A file opened after the two handles: as long as the bus holds real descriptors, the system
    // cannot give out their numbers again.
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_NE(a, b);
    EXPECT_NE(a, file);
    EXPECT_NE(b, file);
    // F_GETFD fails with -1 on a number that is not an open descriptor.
    EXPECT_NE(::fcntl(a, F_GETFD), -1);  // held open by the bus for the handle
    ::close(file);
}

TEST_F(VirtualBusTest, TimedReadWithoutInputTimesOut) {
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    HidError error = HidError::None;
    EXPECT_TRUE(ReadOne(handle, 30ms, &error).empty());
    EXPECT_EQ(error, HidError::TimedOut);
    // A wait of 0 is a plain look at the queue, and an empty one is reported as TimedOut, not as a
    // success with no bytes.
    EXPECT_TRUE(ReadOne(handle, 0ms, &error).empty());
    EXPECT_EQ(error, HidError::TimedOut);
}

TEST_F(VirtualBusTest, QueuedInputArrivesInOrderOnEveryOpenHandle) {
    auto device = bus.Plug(Spec(), nullptr);
    // An empty report has no byte for the report number and is refused.
    ASSERT_FALSE(device->QueueInput(Bytes{}));
    device->QueueInput(Bytes{0x01, 9, 9, 9});  // nobody has it open: lost
    const int a = bus.Open(device->Path());
    const int b = bus.Open(device->Path());
    // Each handle has a queue of its own: reading both reports from `a` takes nothing away from
    // `b`.
    ASSERT_TRUE(device->QueueInput(Bytes{0x01, 1, 2, 3}));
    ASSERT_TRUE(device->QueueInput(Bytes{0x02, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ReadOne(a), (Bytes{0x01, 1, 2, 3}));
    EXPECT_EQ(ReadOne(a), (Bytes{0x02, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ReadOne(b), (Bytes{0x01, 1, 2, 3}));
    EXPECT_EQ(ReadOne(b), (Bytes{0x02, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(VirtualBusTest, ShortBufferCutsTheReport) {
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    device->QueueInput(Bytes{0x02, 4, 5, 6, 7, 8, 9, 10});
    Bytes report(3);
    const auto result = bus.Read(handle, report, 0ms);
    ASSERT_TRUE(result.ok());
    // The count is what was copied, not the 8 bytes of the whole report, and the read still
    // succeeds. A caller cannot tell from the result that the report was cut.
    EXPECT_EQ(result.count, 3u);
    EXPECT_EQ(report, (Bytes{0x02, 4, 5}));
}

TEST(VirtualBusLimit, FullQueueDropsNewReports) {
    VirtualHidBus bus(VirtualHidBus::Options{.inputQueueLimit = 2});
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    // Three reports for a queue of two. The third is dropped and counted; the reads below get 1
    // and 2, so the oldest reports are kept and the newest is lost.
    for (uint8_t i = 1; i <= 3; ++i) device->QueueInput(Bytes{0x01, i, i, i});
    EXPECT_EQ(device->DroppedInputs(), 1u);
    Bytes report(8);
    ASSERT_TRUE(bus.Read(handle, report, 0ms).ok());
    EXPECT_EQ(report[1], 1);
    ASSERT_TRUE(bus.Read(handle, report, 0ms).ok());
    EXPECT_EQ(report[1], 2);
    EXPECT_EQ(bus.Read(handle, report, 0ms).error, HidError::TimedOut);
}

TEST_F(VirtualBusTest, RequestsReachTheBehaviour) {
    auto recorder = std::make_shared<Recorder>();
    auto device = bus.Plug(Spec(), recorder);
    const int handle = bus.Open(device->Path());

    EXPECT_TRUE(bus.Write(handle, Bytes{0x01, 1, 2, 3, 4}, 100ms).ok());
    // Shorter than the five bytes the descriptor allows and still accepted; the device gets the
    // two bytes as they are, without padding.
    EXPECT_TRUE(bus.SetOutputReport(handle, Bytes{0x01, 5}).ok());
    EXPECT_TRUE(bus.SetFeature(handle, Bytes{0x05, 0x11, 0x22}).ok());
    // Byte 0 names the report wanted, and the zeros after it are overwritten by the answer.
    Bytes feature = {0x05, 0, 0};
    const auto got = bus.GetFeature(handle, feature);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.count, 3u);
    EXPECT_EQ(feature, (Bytes{0x05, 0x11, 0x22}));
    Bytes input = {0x02, 0, 0, 0};
    ASSERT_TRUE(bus.GetInputReport(handle, input).ok());
    EXPECT_EQ(input, (Bytes{0x02, 0xAA, 0xBB, 0xCC}));

    // Taken only now that the last request is done, since the recorder's methods need the same
    // mutex.
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->outputs, (std::vector<Bytes>{{0x01, 1, 2, 3, 4}}));
    EXPECT_EQ(recorder->controlOutputs, (std::vector<Bytes>{{0x01, 5}}));
}

TEST_F(VirtualBusTest, ReportsLongerThanTheDescriptorAllowsAreRefused) {
    auto recorder = std::make_shared<Recorder>();
    auto device = bus.Plug(Spec(), recorder);
    const int handle = bus.Open(device->Path());
    // Six bytes of value 1: report number 1 and five bytes of data, one more than the output
    // report has.
    EXPECT_EQ(bus.Write(handle, Bytes(6, 1), 100ms).error, HidError::InvalidArgument);
    EXPECT_EQ(bus.Write(handle, Bytes{}, 100ms).error, HidError::InvalidArgument);
    // Four bytes of value 5: feature report 5 with three bytes of data where two are allowed.
    EXPECT_EQ(bus.SetFeature(handle, Bytes(4, 5)).error, HidError::InvalidArgument);
    std::lock_guard lock(recorder->mutex);
    // The bus refuses these reports by itself; the behaviour is not asked.
    EXPECT_TRUE(recorder->outputs.empty());
}

TEST_F(VirtualBusTest, DeviceWithoutBehaviourAnswersNotSupported) {
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    Bytes feature = {0x05, 0, 0};
    // The device is plugged in and open, so the error is about the request and not about the
    // handle.
    EXPECT_EQ(bus.Write(handle, Bytes{0x01, 1}, 10ms).error, HidError::NotSupported);
    EXPECT_EQ(bus.GetFeature(handle, feature).error, HidError::NotSupported);
}

// One row of the table: what the device demands, how each of the two callers opens it, and whether
// the second open succeeds beside the first.
struct ExclusiveCase {
    const char* name;
    bool deviceExclusive;
    OpenMode first, second;
    bool secondOpens;
};

class ExclusiveOpen : public testing::TestWithParam<ExclusiveCase> {};

TEST_P(ExclusiveOpen, FollowsDeviceAndCaller) {
    const auto& c = GetParam();
    VirtualHidBus bus;
    auto spec = Spec();
    // Set on the spec before Plug, so the demand comes from the device and applies however the
    // callers ask.
    spec.exclusive = c.deviceExclusive;
    auto device = bus.Plug(spec, nullptr);
    const int first = bus.Open(device->Path(), c.first);
    ASSERT_GE(first, 0);
    HidError error = HidError::None;
    const int second = bus.Open(device->Path(), c.second, &error);
    EXPECT_EQ(second >= 0, c.secondOpens);
    // Rows that expect a refusal also show that it lasts only as long as the first handle does.
    if (!c.secondOpens) {
        EXPECT_EQ(error, HidError::Busy);
        bus.Close(first);  // once the holder lets go, it opens
        EXPECT_GE(bus.Open(device->Path(), c.second), 0);
    }
}

// Exclusive use wins from whichever side it comes: the first caller, the second, or the device, as
// in the last row where both callers ask for shared use. The function at the end turns each row's
// name into the name of its test.
INSTANTIATE_TEST_SUITE_P(
    Table, ExclusiveOpen,
    testing::Values(
        ExclusiveCase{"SharedBesideShared", false, OpenMode::Shared, OpenMode::Shared, true},
        ExclusiveCase{"ExclusiveBesideShared", false, OpenMode::Shared, OpenMode::Exclusive, false},
        ExclusiveCase{"SharedBesideExclusive", false, OpenMode::Exclusive, OpenMode::Shared, false},
        ExclusiveCase{"DeviceDemandsExclusive", true, OpenMode::Shared, OpenMode::Shared, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualBusTest, UnplugFailsHandlesAndWakesABlockedReader) {
    auto recorder = std::make_shared<Recorder>();
    auto device = bus.Plug(Spec(), recorder);
    const int handle = bus.Open(device->Path());
    // Reads with an hour's patience on another thread, so only the unplug can make it return
    // within the guard.
    auto reader = std::async(std::launch::async, [&] {
        Bytes report(8);
        return bus.Read(handle, report, kForever).error;
    });
    std::this_thread::sleep_for(20ms);  // let it wait (it is woken either way)
    device->Unplug();
    ASSERT_EQ(reader.wait_for(kWakeGuard), std::future_status::ready);
    EXPECT_EQ(reader.get(), HidError::Gone);

    Bytes feature = {0x05, 0, 0};
    // The handle stays known after the device has gone and answers Gone until it is closed. Only a
    // second Close finds it unknown.
    EXPECT_EQ(bus.Write(handle, Bytes{0x01, 1}, 10ms).error, HidError::Gone);
    EXPECT_EQ(bus.GetFeature(handle, feature).error, HidError::Gone);
    EXPECT_FALSE(device->QueueInput(Bytes{0x01, 1, 2, 3}));
    EXPECT_TRUE(bus.Enumerate().empty());
    HidError error = HidError::None;
    // The device object still exists, and so does its path, but the bus no longer finds it there.
    EXPECT_EQ(bus.Open(device->Path(), OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::NotFound);
    EXPECT_EQ(bus.Close(handle), HidError::None);
    EXPECT_EQ(bus.Close(handle), HidError::InvalidHandle);
}

// A stalled device holds each write for the caller's time-out; lifting the
// stall or pulling the device lets a write that waits go on at once.
TEST_F(VirtualBusTest, StalledWritesTimeOutAndWakeWhenTheStallEnds) {
    // The write is tried three times: once with a short time-out that runs out, then twice with a
    // long one that the release must cut short.
    auto recorder = std::make_shared<Recorder>();
    auto device = bus.Plug(Spec(), recorder);
    const int handle = bus.Open(device->Path());
    device->StallWrites(true);
    EXPECT_EQ(bus.Write(handle, Bytes{0x01, 1}, 20ms).error, HidError::TimedOut);
    {
        std::lock_guard lock(recorder->mutex);
        EXPECT_TRUE(recorder->outputs.empty()) << "a timed-out report never reaches the device";
    }
    // The order matters: pulling the device is final, so that case has to come last.
    const struct {
        const char* name;
        std::function<void()> release;
        HidError expected;
    } cases[] = {
        {"stall lifted", [&] { device->StallWrites(false); }, HidError::None},
        {"device pulled", [&] { device->Unplug(); }, HidError::Gone},
    };
    for (const auto& c : cases) {
        // Needed in each round, as the first release lifts the stall.
        device->StallWrites(true);
        auto writer = std::async(std::launch::async, [&] {
            return bus.Write(handle, Bytes{0x01, 2}, kForever).error;
        });
        // Gives the write time to block. One that starts late gets the same result, since the
        // stall is then lifted or the device gone before it begins.
        std::this_thread::sleep_for(20ms);
        c.release();
        ASSERT_EQ(writer.wait_for(kWakeGuard), std::future_status::ready) << c.name;
        EXPECT_EQ(writer.get(), c.expected) << c.name;
    }
    bus.Close(handle);
}

TEST_F(VirtualBusTest, CloseWakesAReaderOnThatHandle) {
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    auto reader = std::async(std::launch::async, [&] {
        Bytes report(8);
        return bus.Read(handle, report, kForever).error;
    });
    // The outcome does not depend on this pause: a read that starts after the close finds the
    // handle unknown and fails with the same error.
    std::this_thread::sleep_for(20ms);
    bus.Close(handle);
    ASSERT_EQ(reader.wait_for(kWakeGuard), std::future_status::ready);
    EXPECT_EQ(reader.get(), HidError::InvalidHandle);
}

TEST_F(VirtualBusTest, CancelEndsTheWaitingReadOnly) {
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    auto reader = std::async(std::launch::async, [&] {
        Bytes report(8);
        return bus.Read(handle, report, kForever).error;
    });
    // Unlike a close, a cancel leaves no trace for a read that starts later, which is why the loop
    // below repeats it.
    std::this_thread::sleep_for(20ms);
    // Cancel until the reader has gone: it may not have been waiting yet.
    while (reader.wait_for(5ms) != std::future_status::ready) bus.CancelIo(handle);
    EXPECT_EQ(reader.get(), HidError::Cancelled);
    // The handle outlives the cancel: the next report is queued and read as usual.
    device->QueueInput(Bytes{0x01, 1, 2, 3});
    EXPECT_EQ(ReadOne(handle, 100ms), (Bytes{0x01, 1, 2, 3}));
}

// A reader that needs several reports sleeps until that many are queued;
// a plain read waiting beside it still takes the first report that comes.
TEST_F(VirtualBusTest, AwaitingSeveralReportsReturnsOnceThatManyWait) {
    auto device = bus.Plug(Spec(), nullptr);
    // Two handles on one device, so each waiter has its own queue and the same three reports serve
    // both checks.
    const int batchHandle = bus.Open(device->Path());
    const int plainHandle = bus.Open(device->Path());
    auto batch =
        std::async(std::launch::async, [&] { return bus.AwaitInput(batchHandle, 3, kForever); });
    auto plain = std::async(std::launch::async, [&] {
        Bytes report(8);
        return bus.Read(plainHandle, report, kForever).error;
    });
    std::this_thread::sleep_for(20ms);
    // One report is enough for the plain read but only the first of three for the batch. Both are
    // woken by the same queue call, yet one must return and the other go back to sleep.
    device->QueueInput(Bytes{0x01, 1, 2, 3});
    ASSERT_EQ(plain.wait_for(kWakeGuard), std::future_status::ready);
    EXPECT_EQ(plain.get(), HidError::None);
    device->QueueInput(Bytes{0x01, 4, 5, 6});
    // Shows that nothing happens, so it has to sit out its time: 50 ms in which the batch must
    // stay asleep.
    EXPECT_NE(batch.wait_for(50ms), std::future_status::ready) << "two of three reports";
    device->QueueInput(Bytes{0x01, 7, 8, 9});
    ASSERT_EQ(batch.wait_for(kWakeGuard), std::future_status::ready);
    EXPECT_EQ(batch.get(), HidError::None);
    for (const Bytes& expected : {Bytes{0x01, 1, 2, 3}, Bytes{0x01, 4, 5, 6}, Bytes{0x01, 7, 8, 9}})
        EXPECT_EQ(ReadOne(batchHandle), expected) << "the wait takes no report";
    // The three reads above emptied the queue, so even a wait for one report runs out.
    EXPECT_EQ(bus.AwaitInput(batchHandle, 1, 10ms), HidError::TimedOut);
    device->QueueInput(Bytes{0x01, 1, 1, 1});
    EXPECT_EQ(bus.AwaitInput(batchHandle, 2, 10ms), HidError::TimedOut) << "one of two";
    // The report queued for the check above is still there, and a wait of 0 finds it at once.
    EXPECT_EQ(bus.AwaitInput(batchHandle, 1, 0ms), HidError::None);
    EXPECT_EQ(bus.AwaitInput(-1, 1, 0ms), HidError::InvalidHandle);
}

TEST_F(VirtualBusTest, WhatEndsAReadEndsAWaitForSeveralReports) {
    const struct {
        const char* name;
        std::function<void(VirtualDevice&, int)> end;
        HidError expected;
    } cases[] = {
        {"unplugged", [](VirtualDevice& device, int) { device.Unplug(); }, HidError::Gone},
        {"closed", [this](VirtualDevice&, int handle) { bus.Close(handle); },
         HidError::InvalidHandle},
        {"cancelled", [this](VirtualDevice&, int handle) { bus.CancelIo(handle); },
         HidError::Cancelled},
    };
    // Each round plugs in a device under the case's own name, as the first two cases end either
    // the device or its handle.
    for (const auto& c : cases) {
        auto device = bus.Plug(Spec(0x1234, 0x5678, c.name), nullptr);
        const int handle = bus.Open(device->Path());
        auto waiter =
            std::async(std::launch::async, [&] { return bus.AwaitInput(handle, 5, kForever); });
        std::this_thread::sleep_for(20ms);
        // One report out of five: the waiter may wake and look, but it must go back to waiting, so
        // the end comes from the case and not from the count.
        device->QueueInput(Bytes{0x01, 1, 2, 3});
        // A cancel reaches only a wait under way: repeat until it has ended.
        do {
            // Repeating is harmless for the other two cases: a second Unplug does nothing, and a
            // second Close just reports an unknown handle.
            c.end(*device, handle);
        } while (waiter.wait_for(5ms) != std::future_status::ready);
        EXPECT_EQ(waiter.get(), c.expected) << c.name;
        device->Unplug();
        bus.Close(handle);
    }
}

// A full queue takes no more reports, so a wait for more than it holds
// ends when it is full.
TEST(VirtualBusLimit, AWaitForMoreThanTheQueueHoldsEndsWhenItIsFull) {
    VirtualHidBus bus(VirtualHidBus::Options{.inputQueueLimit = 2});
    auto device = bus.Plug(Spec(), nullptr);
    const int handle = bus.Open(device->Path());
    // Asks for 10 reports where only 2 can ever wait. Without the rule that a full queue ends the
    // wait, this would sleep for the whole hour.
    auto waiter =
        std::async(std::launch::async, [&] { return bus.AwaitInput(handle, 10, kForever); });
    std::this_thread::sleep_for(20ms);
    device->QueueInput(Bytes{0x01, 1, 2, 3});
    device->QueueInput(Bytes{0x01, 4, 5, 6});
    ASSERT_EQ(waiter.wait_for(kWakeGuard), std::future_status::ready);
    // Success here does not mean that 10 reports are waiting: a caller has to read until the queue
    // is empty and not rely on the number it asked for.
    EXPECT_EQ(waiter.get(), HidError::None);
}

TEST_F(VirtualBusTest, UnknownHandlesFailCleanly) {
    Bytes report(8);
    DeviceInfo info;
    // -1 is what a failed Open returns, 0 is usually a valid descriptor of the process but not one
    // the bus gave out, and 99999 is simply unused. Being an open descriptor is not enough to be a
    // handle.
    for (int handle : {-1, 0, 99999}) {
        EXPECT_EQ(bus.Read(handle, report, 10ms).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.Write(handle, report, 10ms).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.GetFeature(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.SetFeature(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.GetInputReport(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.SetOutputReport(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.CancelIo(handle), HidError::InvalidHandle);
        EXPECT_EQ(bus.GetInfo(handle, &info), HidError::InvalidHandle);
        EXPECT_EQ(bus.Close(handle), HidError::InvalidHandle);
    }
}

// Collects notices for a test to look at.
struct NoticeLog {
    // Runs on the thread that delivers notices while the test body calls Take, hence the lock.
    void Add(DeviceEvent event, const DeviceInfo& info) {
        std::lock_guard lock(mutex);
        entries.emplace_back(event, info);
    }
    std::vector<std::pair<DeviceEvent, DeviceInfo>> Take() {
        std::lock_guard lock(mutex);
        // The entries are moved out before the lock is released, so no notice can be added
        // halfway.
        return std::move(entries);
    }
    std::mutex mutex;
    std::vector<std::pair<DeviceEvent, DeviceInfo>> entries;
};

TEST_F(VirtualBusTest, NoticesCarryTheIdentityAlsoOnRemoval) {
    // Declared before the subscription so that it is destroyed after it: the listener writes to
    // the log through a reference.
    NoticeLog log;
    auto subscription =
        bus.Subscribe([&](DeviceEvent e, const DeviceInfo& info) { log.Add(e, info); });
    auto device = bus.Plug(Spec(0x10C4, 0xEA80), nullptr);
    device->Unplug();
    device->Unplug();  // only one removal
    // Notices are delivered by another thread. Without this the log could be read before the
    // removal is in it.
    bus.DrainNotices();
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, DeviceEvent::Arrived);
    EXPECT_EQ(entries[1].first, DeviceEvent::Removed);
    EXPECT_EQ(entries[1].second.path, device->Path());
    EXPECT_EQ(entries[1].second.vendorId, 0x10C4);
    EXPECT_EQ(entries[1].second.productId, 0xEA80);
    // The removal carries the full information from the arrival, although the device can no longer
    // be looked up on the bus by then.
    EXPECT_EQ(entries[1].second, entries[0].second);
}

TEST_F(VirtualBusTest, EndedSubscriptionHearsNothing) {
    NoticeLog log;
    auto subscription =
        bus.Subscribe([&](DeviceEvent e, const DeviceInfo& info) { log.Add(e, info); });
    // Ends the subscription before the plug, so the arrival finds no listener.
    subscription.Reset();
    bus.Plug(Spec(), nullptr);
    bus.DrainNotices();
    EXPECT_TRUE(log.Take().empty());
}

// A removal still on its way when a new listener subscribes (a cable pulled
// and plugged again under the same path before the notice is out) must not
// reach that listener: it would close the new device.
TEST_F(VirtualBusTest, ALateSubscriberHearsNothingPostedBeforeIt) {
    std::promise<void> inFirstCall;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    auto holder = bus.Subscribe([&](DeviceEvent, const DeviceInfo&) {
        // std::exchange returns the old value, so only the first notice goes on. Later ones must
        // return here: a second set_value on the promise would throw.
        if (!std::exchange(first, false)) return;
        inFirstCall.set_value();
        released.wait();
    });
    auto device = bus.Plug(Spec(0x10C4, 0xEA80), nullptr);
    inFirstCall.get_future().wait();  // the notice thread is held in the arrival
    device->Unplug();                 // the removal waits in the queue

    NoticeLog log;
    // At this point the first arrival is being delivered and the removal is queued. Both were
    // posted before this subscription, so neither may reach it.
    auto late = bus.Subscribe([&](DeviceEvent e, const DeviceInfo& info) { log.Add(e, info); });
    // Works under the same identity because the first device is already unplugged. Its arrival is
    // posted after the late subscription and is the one notice that must be heard.
    auto again = bus.Plug(Spec(0x10C4, 0xEA80), nullptr);
    // Has to come before DrainNotices, which would otherwise wait for a listener that is itself
    // waiting for this signal.
    release.set_value();
    bus.DrainNotices();
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, DeviceEvent::Arrived);
}

TEST_F(VirtualBusTest, ListenerMayEndItsOwnSubscription) {
    NoticeLog log;
    Subscription subscription;
    // Guards `subscription`, which is assigned on this thread and reset by the listener on the
    // notice thread. The listener cannot touch it before the assignment is complete.
    std::mutex mutex;
    {
        std::lock_guard lock(mutex);
        subscription = bus.Subscribe([&](DeviceEvent e, const DeviceInfo& info) {
            log.Add(e, info);
            std::lock_guard lock(mutex);
            // Ends the subscription from inside its own call. That must not wait for the running
            // call to finish, as it would be waiting for itself.
            subscription.Reset();
        });
    }
    bus.Plug(Spec(1, 1), nullptr);
    bus.Plug(Spec(2, 2), nullptr);
    bus.DrainNotices();
    // The second arrival finds the subscription ended, so only the first is in the log.
    EXPECT_EQ(log.Take().size(), 1u);
}

// The notice thread outlives the bus it belonged to when a listener drops
// the last reference to that bus.
TEST(VirtualBusLifetime, ListenerMayDropTheLastReferenceToTheBus) {
    auto bus = std::make_shared<VirtualHidBus>();
    std::promise<void> plugged, dropped;
    auto subscription =
        bus->Subscribe([&, ready = plugged.get_future().share()](DeviceEvent, const DeviceInfo&) {
            // Holds the listener until Plug has returned on the test's thread; `bus` would
            // otherwise be reset while that thread still uses it.
            ready.wait();  // nobody else is inside the bus any more
            bus.reset();
            dropped.set_value();
        });
    auto device = bus->Plug(Spec(), nullptr);
    // From here on the test leaves `bus` alone: the listener resets it on the notice thread, so
    // the bus is destroyed from within one of its own notices.
    plugged.set_value();
    ASSERT_EQ(dropped.get_future().wait_for(kWakeGuard), std::future_status::ready);
    // A device may outlive its bus; its calls then fail instead of reaching for it.
    EXPECT_FALSE(device->QueueInput(Bytes{0x01, 1, 2, 3}));  // no bus, no handles
}

TEST(CompositeBus, ShowsBothBusesAndRoutesEachHandle) {
    auto left = std::make_shared<VirtualHidBus>();
    auto right = std::make_shared<VirtualHidBus>();
    auto a = left->Plug(Spec(1, 1, "left/a"), std::make_shared<Recorder>());
    auto bRecorder = std::make_shared<Recorder>();
    auto b = right->Plug(Spec(2, 2, "right/b"), bRecorder);
    // The order of the buses decides the order of the joined list: the devices of `left` come
    // first.
    CompositeHidBus bus({left, right});

    const auto list = bus.Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "left/a");
    EXPECT_EQ(list[1].path, "right/b");

    // Found on the second bus although the case differs. The calls below use the composite's
    // handle and must end at that bus's device.
    const int handle = bus.Open("RIGHT/B");
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(bus.Write(handle, Bytes{0x01, 7}, 10ms).ok());
    {
        std::lock_guard lock(bRecorder->mutex);
        EXPECT_EQ(bRecorder->outputs.size(), 1u);
    }
    b->QueueInput(Bytes{0x01, 1, 2, 3});
    Bytes report(8);
    EXPECT_TRUE(bus.Read(handle, report, 100ms).ok());
    EXPECT_EQ(bus.Close(handle), HidError::None);
    EXPECT_EQ(bus.Write(handle, Bytes{0x01, 7}, 10ms).error, HidError::InvalidHandle);
    // Closing the composite's handle also has to close the one it holds on the right bus, or the
    // device would stay in use.
    EXPECT_EQ(b->OpenHandleCount(), 0u);

    HidError error = HidError::None;
    EXPECT_EQ(bus.Open("nowhere", OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::NotFound);
}

TEST(CompositeBus, BusyDeviceIsNotSoughtElsewhere) {
    auto left = std::make_shared<VirtualHidBus>();
    auto right = std::make_shared<VirtualHidBus>();
    auto spec = Spec(1, 1, "same");
    spec.exclusive = true;
    auto a = left->Plug(spec, nullptr);
    auto b = right->Plug(Spec(2, 2, "same"), nullptr);
    CompositeHidBus bus({left, right});
    // Takes the device of the left bus, the first in order, which allows a single handle.
    ASSERT_GE(bus.Open("same"), 0);
    HidError error = HidError::None;
    // The right bus has a free device under the same path, but Busy ends the search. Only a path
    // not found on one bus is looked for on the next; otherwise the caller would silently get a
    // different device.
    EXPECT_EQ(bus.Open("same", OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::Busy);
    EXPECT_EQ(b->OpenHandleCount(), 0u);
}

TEST(CompositeBus, NoticesOfEveryBusReachTheListener) {
    auto left = std::make_shared<VirtualHidBus>();
    auto right = std::make_shared<VirtualHidBus>();
    CompositeHidBus bus({left, right});
    NoticeLog log;
    auto subscription =
        bus.Subscribe([&](DeviceEvent e, const DeviceInfo& info) { log.Add(e, info); });
    left->Plug(Spec(1, 1), nullptr);
    // Plugged in and pulled at once, which makes two notices; with the one from the left bus that
    // is three.
    right->Plug(Spec(2, 2), nullptr)->Unplug();
    // Each bus delivers its own notices, so both have to be drained. Only the total is checked,
    // not the order between the two buses.
    left->DrainNotices();
    right->DrainNotices();
    EXPECT_EQ(log.Take().size(), 3u);
}

TEST(ProcessBus, InstalledBusIsTheOneEveryoneSees) {
    auto virtualBus = std::make_shared<VirtualHidBus>();
    // The former bus is kept so that it can be put back at the end: the installed bus is shared by
    // the whole process, and later tests would otherwise see this one.
    auto previous = InstallBus(virtualBus);
    EXPECT_EQ(Bus(), virtualBus);
    virtualBus->Plug(Spec(), nullptr);
    EXPECT_EQ(Bus()->Enumerate().size(), 1u);
    InstallBus(previous);
    EXPECT_NE(Bus(), virtualBus);
}

}  // namespace
}  // namespace ohmwise::platform::hid
